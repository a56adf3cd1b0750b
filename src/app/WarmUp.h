#pragma once

class QObject;
class QWidget;

namespace shell {

/// @brief Pays the program's one-time costs while it waits for the user's first command, so that the first
/// load of a camera frame is about as quick as the ones after it:
/// the heap memory the first pictures are drawn into (48 MB) is faulted in and handed back to the
/// allocator, which keeps it (only after reuseFreedMemory()), a piece per turn of the event loop.
/// Starts once `window` (shown already) has first been exposed and painted, so that the window appears as
/// soon as before; a load given on the command line has ended by then. A command that comes before it is done
/// runs at once. Nothing the user sees changes. The steps not yet done end with `context`.
void warmUpWhenIdle(QWidget &window, QObject *context);

} // namespace shell
