/*
 * Names the record kinds and checks whether a shape's points suit a layer. The upper limit depends
 * on whether a point marks the edge of the pixels covered or a pixel itself.
 */
#include "roi/RoiRecord.h"

#include <algorithm>

namespace core {

const char *recordKindName(RoiRecordKind kind)
{
    switch (kind) {
    case RoiRecordKind::Rectangle:
        return "Rectangle";
    case RoiRecordKind::Polygon:
        return "Polygon";
    case RoiRecordKind::Line:
        return "Line";
    }
    // Reached only by a value outside the enum.
    return "Rectangle";
}

bool fitsLayer(const RoiRecord &record, int columns, int rows)
{
    const QVector<QPointF> &p = record.points;
    switch (record.kind) {
    case RoiRecordKind::Rectangle:
        // The strict comparisons between the corners refuse empty and reversed rectangles: 2,2 -
        // 2,5 has no columns.
        return p.size() == 2 && 0 <= p[0].x() && p[0].x() < p[1].x() && p[1].x() <= columns &&
               0 <= p[0].y() && p[0].y() < p[1].y() && p[1].y() <= rows;
    case RoiRecordKind::Polygon:
        return !p.isEmpty() && std::all_of(p.begin(), p.end(), [&](const QPointF &v) {
            return 0 <= v.x() && v.x() <= columns && 0 <= v.y() && v.y() <= rows;
        });
    case RoiRecordKind::Line:
        return p.size() == 2 && std::all_of(p.begin(), p.end(), [&](const QPointF &v) {
                   // An end point is itself a pixel, so x = columns is already outside.
                   return 0 <= v.x() && v.x() < columns && 0 <= v.y() && v.y() < rows;
               });
    }
    return false;
}

} // namespace core
