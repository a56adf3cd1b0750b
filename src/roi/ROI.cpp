#include "roi/ROI.h"

#include "roi/PixelMembership.h"
#include "roi/Sampling.h"
#include "roi/Shift.h"
#include "stats/Rounding.h"
#include "stats/TableRows.h"

#include <algorithm>
#include <cmath>

namespace {

QPointF truncated(QPointF p)
{
    return QPointF(std::trunc(p.x()), std::trunc(p.y()));
}

} // namespace

// ---------------------------------------------------------------------- ROI

const ROI::Values &ROI::getPixelsAt(int i) const
{
    static const Values none;
    if (i < 0 || static_cast<std::size_t>(i) >= pixels.size())
        return none;
    return pixels[static_cast<std::size_t>(i)];
}

bool ROI::liesOn(double cols, double rows) const
{
    return core::inside(std::min(x[0], x[1]), std::max(x[0], x[1]), std::min(y[0], y[1]),
                        std::max(y[0], y[1]), cols, rows);
}

void ROI::shiftOriginal(int dx, int dy)
{
    updateNeeded = true;
    x[0] += dx;
    x[1] += dx;
    y[0] += dy;
    y[1] += dy;
    for (QPointF &p : originalCoord)
        p = truncated(p) + QPointF(dx, dy);
    realCorners = false;
}

// ---------------------------------------------------------------------- rectangle

RectROI::RectROI(const QRectF &sceneRect, QPointF c0, QPointF c1, bool real) : rect(sceneRect)
{
    originalCoord = {c0, c1};
    realCorners = real;
    width = std::abs(c0.x() - c1.x());
    height = std::abs(c0.y() - c1.y());
    area = width * height;
    x = {c0.x(), c1.x()};
    y = {c0.y(), c1.y()};
    realBounds = realCorners;
}

std::unique_ptr<ROI> RectROI::copy(int) const
{
    return std::make_unique<RectROI>(rect, originalCoord[0], originalCoord[1], realCorners);
}

QPolygonF RectROI::outlineAt(int ratio) const
{
    return QPolygonF(
        QVector<QPointF>{truncated(originalCoord[0] * ratio), truncated(originalCoord[1] * ratio)});
}

void RectROI::setOutline(const QPolygonF &outline) noexcept
{
    rect = QRectF(outline[0], outline[1]);
}

namespace {

/// The region the corners of a scene rectangle give: at one decimal, then to the nearest whole pixel.
ROI::Region regionOfCorners(QPointF a, QPointF b, int ratio)
{
    auto corner = [ratio](double v) {
        return static_cast<int>(core::roundHalfEven(core::sceneToOriginal(v, ratio)));
    };
    return ROI::Region{corner(a.x()), corner(a.y()), corner(b.x()), corner(b.y())};
}

} // namespace

std::optional<ROI::Region> RectROI::regionOf(const QPolygonF &outline, int ratio) const
{
    const QRectF r(outline[0], outline[1]);
    return regionOfCorners(r.topLeft(), r.bottomRight(), ratio);
}

void RectROI::shift(int dx, int dy, int ratio, int)
{
    // The outline keeps its whole-pixel size.
    rect = QRectF(rect.topLeft() + QPointF(dx * ratio, dy * ratio),
                  QSizeF(static_cast<int>(rect.width()), static_cast<int>(rect.height())));
    if (dx != 0)
        shiftOriginal(dx, 0);
    if (dy != 0)
        shiftOriginal(0, dy);
}

void RectROI::sample(const core::ImageStack &stack, int ratio)
{
    const Region region = regionOfCorners(rect.topLeft(), rect.bottomRight(), ratio);
    std::vector<Values> sampled = core::sampleRect(stack, region[0], region[1], region[2], region[3]);
    pixels = std::move(sampled);
    sampledRect = region;
    updateNeeded = false;
}

ROI::Region RectROI::cornerRegion() const
{
    auto whole = [](double v) { return static_cast<int>(core::roundHalfEven(v)); };
    return Region{whole(originalCoord[0].x()), whole(originalCoord[0].y()), whole(originalCoord[1].x()),
                  whole(originalCoord[1].y())};
}

std::vector<ROI::Values> RectROI::shapeSamples(const core::ImageStack &stack) const
{
    const Region region = cornerRegion();
    return core::sampleRect(stack, region[0], region[1], region[2], region[3]);
}

// ---------------------------------------------------------------------- polygon

PolyROI::PolyROI(const QPolygonF &scenePolygon, int ratio) : poly(scenePolygon)
{
    computeFromScene(ratio);
}

std::unique_ptr<ROI> PolyROI::copy(int ratio) const
{
    QPolygonF polygon;
    polygon.reserve(poly.size());
    for (const QPointF &v : poly)
        polygon << truncated(v);
    return std::make_unique<PolyROI>(polygon, ratio);
}

QPolygonF PolyROI::outlineAt(int ratio) const
{
    // The original vertices are whole numbers: drawn at any ratio, they give themselves back.
    QPolygonF polygon;
    polygon.reserve(originalCoord.size());
    for (const QPointF &v : originalCoord)
        polygon << truncated(v * ratio);
    return polygon;
}

void PolyROI::computeFromScene(int ratio)
{
    originalCoord.clear();
    originalCoord.reserve(poly.size());
    const double inv = 1.0 / ratio;
    for (const QPointF &v : qAsConst(poly))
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
    computePixels();
    height = y[1] - y[0];
    width = x[1] - x[0];
    area = static_cast<double>(pixelSet.size());
}

void PolyROI::computePixels()
{
    pixelSet = core::polygonPixels(QPolygonF(originalCoord));
}

void PolyROI::shift(int dx, int dy, int ratio, int threads)
{
    poly = core::shiftVertices(poly, dx * ratio, dy * ratio, threads);
    if (dx != 0)
        shiftOriginal(dx, 0);
    if (dy != 0)
        shiftOriginal(0, dy);
    computePixels();
}

void PolyROI::sample(const core::ImageStack &stack, int)
{
    pixels = core::samplePoints(stack, pixelSet);
    updateNeeded = false;
}

std::vector<ROI::Values> PolyROI::shapeSamples(const core::ImageStack &stack) const
{
    return core::samplePoints(stack, pixelSet);
}
