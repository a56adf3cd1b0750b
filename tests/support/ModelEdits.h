#pragma once
// Edits of a measurement model as the commands make them, for tests that build a model's ROIs and lines
// without clicks: each helper applies one edit and answers what the model then holds.

#include "model/MeasurementModel.h"

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QVector>
#include <memory>

namespace harness {

/// Appends `roi` and answers it as the model holds it.
inline const ROI &addRoi(MeasurementModel &m, std::unique_ptr<ROI> roi)
{
    m.apply(core::Edit::addRoi(std::move(roi)));
    return m.roiAt(m.roiCount() - 1);
}

/// Appends the ROI of `kind` drawn with the given scene points.
inline const ROI &addDrawn(MeasurementModel &m, ROIType kind, const QPolygonF &scenePoints)
{
    return addRoi(m, m.drawnRoi(kind, scenePoints));
}

/// Appends the rectangle with scene corners a (top-left) and b.
inline const RectROI &addRectangle(MeasurementModel &m, QPointF a, QPointF b)
{
    return static_cast<const RectROI &>(addDrawn(m, ROIType::Rectangle, QPolygonF(QVector<QPointF>{a, b})));
}

/// Appends the polygon with scene vertices `scenePolygon`.
inline const PolyROI &addPolygon(MeasurementModel &m, const QPolygonF &scenePolygon)
{
    return static_cast<const PolyROI &>(addDrawn(m, ROIType::Polygon, scenePolygon));
}

/// Appends the rectangle with original corners c0 and c1 held as real numbers, placed as an ROI file's.
inline const RectROI &addFileRectangle(MeasurementModel &m, QPointF c0, QPointF c1)
{
    const int r = m.ratio();
    return static_cast<const RectROI &>(
        addRoi(m, std::make_unique<RectROI>(QRectF(c0 * r, c1 * r), c0, c1, true)));
}

/// Appends the polygon with whole-number original vertices if it is at least w x h scene pixels; null
/// (and nothing added) when it is smaller.
inline const PolyROI *addOriginalPolygon(MeasurementModel &m, const QVector<QPoint> &vertices, int w = 0,
                                         int h = 0)
{
    std::unique_ptr<ROI> p = m.originalPolygon(vertices, w, h);
    if (!p)
        return nullptr;
    return &static_cast<const PolyROI &>(addRoi(m, std::move(p)));
}

inline void deleteRoi(MeasurementModel &m, int k)
{
    m.apply(core::Edit::deleteRoi(k));
}

/// Shifts ROI k; the model then holds the moved ROI in its place.
inline const ROI &shiftRoi(MeasurementModel &m, int k, int dx, int dy, int threads = 1)
{
    m.apply(core::Edit::replaceRoi(k, m.shiftedRoi(k, dx, dy, threads)));
    return m.roiAt(k);
}

/// Appends a copy of ROI k.
inline const ROI &copyRoi(MeasurementModel &m, int k)
{
    return addRoi(m, m.copiedRoi(k));
}

/// Draws every ROI anew at the current ratio, as the spot detection does.
inline void redrawRois(MeasurementModel &m)
{
    m.apply(core::Edit::redrawRois());
}

inline void clearRois(MeasurementModel &m)
{
    m.apply(core::Edit(core::Edit::RemoveRois{0, m.roiCount()}));
}

/// Appends the line between two scene points, sampled.
inline const CrossSection &addLine(MeasurementModel &m, QPointF first, QPointF second)
{
    m.apply(core::Edit::addLine(m.drawnLine(first, second)));
    return m.lineAt(m.lineCount() - 1);
}

inline void clearLines(MeasurementModel &m)
{
    m.apply(core::Edit(core::Edit::RemoveLines{0, m.lineCount()}));
}

inline void setBackgroundText(MeasurementModel &m, const QString &text)
{
    m.apply(core::Edit::setBackground(text));
}

} // namespace harness
