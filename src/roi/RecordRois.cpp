/*
 * Converts between a drawn ROI and its plain record. A record keeps original coordinates, so the
 * zoom ratio is applied only when an ROI is made from one.
 */
#include "roi/RecordRois.h"

namespace core {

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
        // A record with too few points yields the default point 0,0 here instead of an access out
        // of range.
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
    // A line is no ROI, so callers must expect null.
    case RoiRecordKind::Line:
        break;
    }
    return nullptr;
}

} // namespace core
