#pragma once

class QObject;
class QWidget;

namespace shell {

/// @brief Pays the program's one-time costs while it waits for the user's first command, so that the first
/// load of a camera frame is about as quick as the ones after it. On one worker of the pool, one after the
/// other:
/// - the heap memory the first pictures are drawn into is faulted in and handed back to the allocator,
///   which keeps it (only after reuseFreedMemory(); 48 MB);
/// - the fit of the full 2048 x 2048 camera frame (core::layerFit) is made.
/// Starts from the event loop once `window` (shown already) has first been exposed and painted, so that
/// the window appears as soon as before; a load given on the command line has ended by then. A command
/// that comes before the steps are done goes on at once; one that needs the fit while it is being made
/// waits for it instead of making it. Nothing the user sees changes. `context` ends the steps not yet
/// started when it is destroyed.
void warmUpWhenIdle(QWidget &window, QObject *context);

/// @brief The warm-up steps at once: the memory (when the allocator keeps it) and the fit are started on
/// the worker pool and this returns without waiting for them.
void warmUp();

} // namespace shell
