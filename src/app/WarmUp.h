#pragma once

class QObject;
class QWidget;

namespace shell {

/// @brief Pays the program's one-time costs while it waits for the user's first command, so that the first
/// load of a camera frame is about as quick as the ones after it:
/// - the heap memory the first pictures are drawn into (48 MB) is faulted in and handed back to the
///   allocator, which keeps it (only after reuseFreedMemory()), a piece per turn of the event loop;
/// - then the fit of the full 2048 x 2048 camera frame (core::layerFit) is made on a worker of the pool.
/// Starts once `window` (shown already) has first been exposed and painted, so that the window appears as
/// soon as before; a load given on the command line has ended by then. A command that comes before the
/// steps are done runs at once; one that needs the fit while it is being made waits for it instead of
/// making it. Nothing the user sees changes. The steps not yet done end with `context`.
void warmUpWhenIdle(QWidget &window, QObject *context);

} // namespace shell
