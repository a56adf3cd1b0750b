#include "roi/RoiRecord.h"

#include "image/OnLayer.h"
#include "roi/ROI.h"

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
    return "Rectangle";
}

bool fitsLayer(const RoiRecord &record, int columns, int rows)
{
    const QVector<QPointF> &p = record.points;
    switch (record.kind) {
    case RoiRecordKind::Rectangle:
        return p.size() == 2 && 0 <= p[0].x() && p[0].x() < p[1].x() && p[1].x() <= columns && 0 <= p[0].y() &&
               p[0].y() < p[1].y() && p[1].y() <= rows;
    case RoiRecordKind::Polygon:
        return !p.isEmpty() && std::all_of(p.begin(), p.end(), [&](const QPointF &v) {
            return 0 <= v.x() && v.x() <= columns && 0 <= v.y() && v.y() <= rows;
        });
    case RoiRecordKind::Line:
        return p.size() == 2 && std::all_of(p.begin(), p.end(), [&](const QPointF &v) {
                   return 0 <= v.x() && v.x() < columns && 0 <= v.y() && v.y() < rows;
               });
    }
    return false;
}

RoiRecord recordOf(const ROI &roi, const QString &name)
{
    RoiRecord r;
    r.kind = roi.kind() == ROIType::Polygon ? RoiRecordKind::Polygon : RoiRecordKind::Rectangle;
    r.name = name;
    r.points = roi.filePoints();
    r.realCorners = r.kind == RoiRecordKind::Rectangle && roi.hasRealCorners();
    return r;
}

std::unique_ptr<ROI> makeRoi(const RoiRecord &record, int ratio)
{
    switch (record.kind) {
    case RoiRecordKind::Rectangle: {
        const QPointF c0 = record.points.value(0);
        const QPointF c1 = record.points.value(1);
        return std::make_unique<RectROI>(QRectF(c0 * ratio, c1 * ratio), c0, c1, record.realCorners);
    }
    case RoiRecordKind::Polygon: {
        QPolygonF polygon;
        polygon.reserve(record.points.size());
        for (const QPointF &v : record.points)
            polygon << v * ratio;
        return std::make_unique<PolyROI>(polygon, ratio);
    }
    case RoiRecordKind::Line:
        break;
    }
    return nullptr;
}

} // namespace core
