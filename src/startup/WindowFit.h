#pragma once

#include <QSize>

namespace core {

/// How the main window meets the screen it opens on.
struct WindowFit {
    /// The fixed layout is larger than the screen: show it inside a scroll area.
    bool scroll = false;
    /// The window's size: the layout's own size when it fits, else no larger than the screen.
    QSize size;
};

/// @brief Fits a window of `window` size (its fixed layout) to the `available` part of the screen. When
/// the screen is at least as large in both directions, or its size is unknown (empty), nothing changes.
/// Otherwise the window scrolls and takes the smaller of the two sizes in each direction.
WindowFit fitWindow(const QSize &window, const QSize &available);

} // namespace core
