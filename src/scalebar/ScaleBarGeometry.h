#pragma once

#include "scalebar/ScaleMode.h"

#include <optional>

namespace core {

/// @brief Layout of a drawn scale bar in the scale view's scene (screen pixels).
struct ScaleBarLayout {
    double x1 = 0;    ///< left end of the bar
    double x2 = 0;    ///< right end of the bar
    double y = 0;     ///< height of the bar; ticks run from y - 2 to y + 2
    double textX = 0; ///< top-left corner of the text
    double textY = 0;
};

/// @brief Bar length in screen pixels: calibration (px per µm at zoom 1) x length (µm) x zoom ratio.
inline double scaleBarLength(double pxPerMicron, int lengthMicron, int ratio)
{
    return pxPerMicron * lengthMicron * ratio;
}

/// @brief Places a bar of length L next to an image displayed `shownWidth` pixels wide; `textWidth` is
/// the text's width cut to a whole number. Nothing when L exceeds `limitWidth`, the zoom-1 image width.
std::optional<ScaleBarLayout> layoutScaleBar(ScaleMode mode, double L, double shownWidth, double limitWidth,
                                             int textWidth);

/// @brief The y of the scale view in its page: under the shown image (at most under the image view) for
/// the bottom positions, in the strip above the image view for the top ones.
int scaleViewY(ScaleMode mode, int originalHeight, int ratio, int viewTop, int viewHeight);

} // namespace core
