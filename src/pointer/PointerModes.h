#pragma once

#include "roi/RoiType.h"

#include <QPointF>
#include <QPolygonF>
#include <optional>
#include <vector>

namespace core {

/// @brief The three pointer modes of the image scene and their pending clicks (scene coordinates).
struct PointerModes {
    bool add = false;                    ///< add mode armed: the next clicks build an ROI
    ROIType kind = ROIType::Rectangle;   ///< the kind add mode builds
    std::vector<double> coord;           ///< add-mode clicks, x and y in turn
    bool setbackground = false;          ///< background-point mode armed
    std::vector<double> backgroundCoord; ///< background clicks, x and y in turn
    bool crossSec = false;               ///< cross-section mode armed
    std::vector<double> cross;           ///< cross-section clicks, x and y in turn
};

/// @brief What a press means for background-point mode.
struct BackgroundPress {
    bool marker = false;   ///< a marker goes at the press position
    bool complete = false; ///< two points collected: announce them
};

/// @brief What a press means for add mode.
struct AddPress {
    bool marker = false;          ///< a marker goes at the press position
    bool finished = false;        ///< the attempt ended: markers go, clicks are forgotten, the mode ends
    bool working = false;         ///< announce work before the shape is built
    std::optional<ROIType> shape; ///< the kind of the shape to build, if any
    /// The shape's scene points: a rectangle's top-left and bottom-right corners; a polygon's vertices in
    /// click order, truncated to whole scene units.
    QPolygonF points;
};

/// @brief What a press means for cross-section mode.
struct CrossPress {
    bool marker = false;
    bool complete = false; ///< two points collected: draw the line from p1 to p2
    QPointF p1;
    QPointF p2;
};

/// @brief Background-point mode: a press at scene position p on an image of scene size width x height.
BackgroundPress pressBackground(PointerModes &m, QPointF p, double width, double height);

/// @brief Add mode: a press at scene position p; the mode state is updated (clicks appended, or cleared
/// with the mode disarmed when the attempt ends).
AddPress pressAdd(PointerModes &m, QPointF p, double width, double height);

/// @brief Cross-section mode: a press anywhere. The clicks stay in the list; the handler clears them.
CrossPress pressCross(PointerModes &m, QPointF p);

/// @brief Closing rule of a polygon: the last click lies less than 10 scene units from the first in x and y.
bool closesPolygon(double xFirst, double yFirst, double xLast, double yLast);

} // namespace core
