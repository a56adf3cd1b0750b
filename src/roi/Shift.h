#pragma once

#include <QPolygonF>

namespace core {

/// @brief Whether an ROI with bounds x0..x1, y0..y1 (original pixels) stays on a layer of cols x rows
/// after moving by d along x (alongX) or y: afterwards x0 >= 0, x1 < cols, y0 >= 0 and y1 < rows.
inline bool validShift(double x0, double x1, double y0, double y1, int d, bool alongX, int cols, int rows)
{
    if (alongX) {
        x0 += d;
        x1 += d;
    } else {
        y0 += d;
        y1 += d;
    }
    return x0 >= 0 && x1 < cols && y0 >= 0 && y1 < rows;
}

/// @brief The polygon with every vertex moved by (dx, dy) and truncated toward zero to whole numbers, in
/// the same vertex order (scene units). Large polygons are moved in at most `threads` blocks of vertices on
/// the global thread pool; the result does not depend on the order in which the blocks finish.
QPolygonF shiftVertices(const QPolygonF &polygon, int dx, int dy, int threads);

} // namespace core
