#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QMainWindow;
class QScrollArea;
class Tarvex;

namespace shell {

/// @brief Tells the C library's allocator to keep freed blocks of up to 32 MB (samples, profiles, export
/// chunks) for reuse and to return free memory to the system only beyond 64 MB, so that repeated commands
/// do not fault the same memory in again. Every thread keeps a heap of its own (one heap for all was
/// weighed and removed: docs/internals.md). Layer values of 2 MB and more, and the values of stacks, are
/// mapped on their own (core::LayerValues, core::LayerArena). Affects this process only: main() calls it
/// once, before anything else is allocated.
void reuseFreedMemory();
/// @brief Whether reuseFreedMemory() has set the allocator in this process.
bool keepsFreedMemory();

/// @brief The program's start between the application object and the event loop: builds the controller
/// on `window`, fits the window to the `available` screen size (fitToScreen), shows it, titles it "Tarvex",
/// has the one-time costs of a first load paid once it is up (warmUpWhenIdle) and, when a file is given,
/// loads it as if it had been chosen in the load dialog, with the same messages on failure; a file that
/// does not load also gives one line on standard error, "tarvex: cannot open FILE: REASON". With
/// `allFrames` every load of the run reads every frame of an SPE file and every page of a TIFF file.
/// Returns the controller, which the window owns.
Tarvex *startUp(QMainWindow &window, const std::optional<QString> &file, const QSize &available,
                bool allFrames = false);
/// @brief The same on the available part of the primary screen.
Tarvex *startUp(QMainWindow &window, const std::optional<QString> &file = std::nullopt,
                bool allFrames = false);

/// @brief On a screen whose available size is smaller than the window, shows the window's fixed layout
/// inside a scroll area and makes the window fit the screen (maximised, and no larger than `available`).
/// Every widget keeps its place relative to its parent, and the layout keeps the size it has in the full
/// window. On a large enough screen nothing changes. Call it once, before the window is shown. Returns the
/// scroll area, or nullptr when the window fits as it is.
QScrollArea *fitToScreen(QMainWindow &window, const QSize &available);

} // namespace shell
