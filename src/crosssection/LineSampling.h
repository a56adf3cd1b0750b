#pragma once

// Positions sampled along a cross-section line. A position is (x = column, y = row) in original
// pixels; the same positions serve every layer, so a profile is samplePoints(stack, positions).
// Positions outside the layer are skipped: a line that reaches beyond the image samples only the part
// that lies on it.

#include <QPoint>
#include <QPointF>

#include <vector>

namespace core {

/// @brief Sample positions of a line just drawn between two scene points at zoom `ratio`, in sampling
/// order. A line that is vertical or horizontal in original coordinates (one decimal) reads the
/// column or row between its rounded end points, top to bottom or left to right, the far end
/// excluded; any other line reads every scene point of its item's bounding-rectangle scan that the
/// item (pen one unit wide) contains, column by column, each converted to the nearest original pixel,
/// so that at a ratio above 1 one pixel may be read several times.
std::vector<QPoint> crossSectionPositions(QPointF scene1, QPointF scene2, int ratio, int layerCols,
                                          int layerRows);

/// @brief Sample positions of a line rebuilt from its whole-number original end points after a change
/// of zoom. Vertical and horizontal lines read their column or row as a new line does (far end
/// excluded); any other line reads the points of its bounding-rectangle scan, in original pixels,
/// that the line item with the default pen contains.
std::vector<QPoint> redrawPositions(QPoint o1, QPoint o2, int layerCols, int layerRows);

/// @brief The sample numbers of a profile of `positions` samples: 0, 1, 2, ...
std::vector<int> profileAxis(std::size_t positions);

} // namespace core
