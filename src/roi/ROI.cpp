#include "roi/ROI.h"

#include "roi/PixelMembership.h"
#include "roi/Shift.h"

#include <algorithm>
#include <cmath>

const ROI::Values &ROI::getPixelsAt(int i) const
{
    static const Values none;
    if (i < 0 || static_cast<std::size_t>(i) >= pixels.size())
        return none;
    return pixels[static_cast<std::size_t>(i)];
}

void ROI::shiftX(int offset)
{
    updateNeeded = true;
    x[0] += offset;
    x[1] += offset;
    QVector<QPointF> moved;
    moved.reserve(originalCoord.size());
    for (const QPointF &p : originalCoord)
        moved << QPointF(std::trunc(p.x()) + offset, std::trunc(p.y()));
    originalCoord = moved;
    realCorners = false;
}

void ROI::shiftY(int offset)
{
    updateNeeded = true;
    y[0] += offset;
    y[1] += offset;
    QVector<QPointF> moved;
    moved.reserve(originalCoord.size());
    for (const QPointF &p : originalCoord)
        moved << QPointF(std::trunc(p.x()), std::trunc(p.y()) + offset);
    originalCoord = moved;
    realCorners = false;
}

void ROI::shift(int dx, int dy, int ratio, int threads)
{
    moveItem(dx * ratio, dy * ratio, threads);
    if (dx != 0)
        shiftX(dx);
    if (dy != 0)
        shiftY(dy);
}

RectROI::RectROI(QGraphicsRectItem *item) : rect(item)
{
    RoiType = ROIType::Rectangle;
    const QRectF r = item->rect();
    x = {r.topLeft().x(), r.bottomRight().x()};
    y = {r.topLeft().y(), r.bottomRight().y()};
    width = std::abs(x[0] - x[1]);
    height = std::abs(y[0] - y[1]);
    area = width * height;
}

QPointF RectROI::getTopLeft() const
{
    return rect->rect().topLeft();
}
QPointF RectROI::getBottomRight() const
{
    return rect->rect().bottomRight();
}
int RectROI::getSceneWidth() const
{
    return static_cast<int>(rect->rect().width());
}
int RectROI::getSceneHeight() const
{
    return static_cast<int>(rect->rect().height());
}
void RectROI::setRect(const QRectF &r)
{
    rect->setRect(r);
}

void RectROI::moveItem(int dx, int dy, int)
{
    const QPointF topLeft = getTopLeft() + QPointF(dx, dy);
    setRect(QRectF(topLeft, QSizeF(getSceneWidth(), getSceneHeight())));
}

void RectROI::adjustAfterSetOriginal()
{
    if (originalCoord.size() < 2)
        return;
    const QPointF c0 = originalCoord[0];
    const QPointF c1 = originalCoord[1];
    width = std::abs(c0.x() - c1.x());
    height = std::abs(c0.y() - c1.y());
    area = width * height;
    x = {c0.x(), c1.x()};
    y = {c0.y(), c1.y()};
    realBounds = realCorners;
}

PolyROI::PolyROI(QGraphicsPolygonItem *item, int scale) : poly(item)
{
    RoiType = ROIType::Polygon;
    computeFromScene(scale);
}

void PolyROI::computeFromScene(int scale)
{
    originalCoord.clear();
    const double inv = 1.0 / scale;
    for (const QPointF &v : poly->polygon())
        originalCoord << QPointF(std::trunc(v.x() * inv), std::trunc(v.y() * inv));
    if (!originalCoord.isEmpty()) {
        double x0 = originalCoord[0].x(), x1 = x0, y0 = originalCoord[0].y(), y1 = y0;
        for (const QPointF &p : qAsConst(originalCoord)) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        x = {x0, x1};
        y = {y0, y1};
    } else {
        x = {0, 0};
        y = {0, 0};
    }
    rebuildOriginalPoly();
    height = y[1] - y[0];
    width = x[1] - x[0];
    area = static_cast<double>(pixelSet.size());
}

void PolyROI::adjustAfterSet()
{
    x = {std::min(x[0], x[1]), std::max(x[0], x[1])};
    y = {std::min(y[0], y[1]), std::max(y[0], y[1])};
    width = x[1] - x[0];
    height = y[1] - y[0];
}

void PolyROI::rebuildOriginalPoly()
{
    const QPolygonF polygon(originalCoord);
    originalPoly = std::make_unique<QGraphicsPolygonItem>(polygon);
    pixelSet = core::polygonPixels(polygon);
}

void PolyROI::setAfterCopy(int scale)
{
    computeFromScene(scale);
}

void PolyROI::shiftX(int offset)
{
    ROI::shiftX(offset);
    rebuildOriginalPoly();
}

void PolyROI::shiftY(int offset)
{
    ROI::shiftY(offset);
    rebuildOriginalPoly();
}

void PolyROI::moveItem(int dx, int dy, int threads)
{
    poly->setPolygon(core::shiftVertices(poly->polygon(), dx, dy, threads));
}
