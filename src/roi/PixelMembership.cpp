#include "roi/PixelMembership.h"

#include "base/Rounding.h"

#include <QPainterPathStroker>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace core {

namespace {

/// A non-horizontal edge of the shape, oriented downwards (y1 < y2), as the ray cast sees it.
struct Edge {
    double x1;
    double y1;
    double slope;          // (x2 - x1) / (y2 - y1), the same quotient the point test forms
    int dir;               // +1 for an edge drawn downwards, -1 for one drawn upwards
    std::int64_t rowBegin; // first whole row y with y >= y1
    std::int64_t rowEnd;   // first whole row y with y >= y2
};

/// An edge that crosses the current row, and where. The edge is held by value: the scan walks the
/// crossings of every row in x order, and a copy beside each keeps that walk in contiguous memory.
struct Crossing {
    double x;
    const Edge *edge;
};

bool crossesLeftOf(const Crossing &a, const Crossing &b)
{
    return a.x < b.x;
}

/// Sorts crossings by x that were sorted on the row before. Edges cross each other rarely, so every
/// crossing is near its place and a pass of insertion sort does; where many have swapped places, a full
/// sort takes over. Crossings at one x may end up in any order: they open no run between them.
void resort(std::vector<Crossing> &c)
{
    const std::size_t budget = 4 * c.size() + 64;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < c.size(); ++i) {
        const Crossing item = c[i];
        std::size_t j = i;
        while (j > 0 && item.x < c[j - 1].x) {
            c[j] = c[j - 1];
            --j;
            if (++moves > budget) {
                c[j] = item;
                std::sort(c.begin(), c.end(), crossesLeftOf);
                return;
            }
        }
        c[j] = item;
    }
}

/// A run of inside points on one row: columns xa .. xb - 1.
struct Run {
    int y;
    int xa;
    int xb;
};

/// A half-open range [lo, hi) of whole numbers.
struct IntRange {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
};

/// Rounds up and clamps into [lo, hi], so that huge or infinite values cannot overflow.
std::int64_t ceilClamped(double v, std::int64_t lo, std::int64_t hi)
{
    // The same as clamping std::ceil(v), for whole-number bounds, without a call to ceil: the scan asks
    // this twice per crossing. Between the bounds v fits in 64 bits and truncates toward zero.
    if (!(v > static_cast<double>(lo)))
        return lo;
    if (!(v < static_cast<double>(hi)))
        return hi;
    const auto t = static_cast<std::int64_t>(v);
    return static_cast<double>(t) < v ? t + 1 : t;
}

std::int64_t floorClamped(double v, std::int64_t lo, std::int64_t hi)
{
    const double f = std::floor(v);
    if (!(f > static_cast<double>(lo)))
        return lo;
    if (!(f < static_cast<double>(hi)))
        return hi;
    return static_cast<std::int64_t>(f);
}

/// The whole numbers v with a <= v <= b, intersected with [lo, hi).
IntRange closedRange(double a, double b, std::int64_t lo, std::int64_t hi)
{
    IntRange r;
    r.lo = ceilClamped(a, lo, hi);
    r.hi = floorClamped(b, lo - 1, hi - 1) + 1;
    if (r.hi < r.lo)
        r.hi = r.lo;
    return r;
}

/// The edges of all subpaths, each subpath closed implicitly, in the way the point test walks them.
/// Curve elements add no edge; the rows their control points reach are reported in `exactRows`
/// (closed ranges) so that those rows are decided point by point.
void collectEdges(const QPainterPath &shape, std::int64_t rowLo, std::int64_t rowHi, std::vector<Edge> &edges,
                  std::vector<std::pair<std::int64_t, std::int64_t>> &exactRows)
{
    auto addEdge = [&](const QPointF &p1, const QPointF &p2) {
        double x1 = p1.x();
        double y1 = p1.y();
        double x2 = p2.x();
        double y2 = p2.y();
        int dir = 1;
        if (qFuzzyCompare(y1, y2))
            return; // a horizontal edge never crosses the ray
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dir = -1;
        }
        Edge e{
            x1, y1, (x2 - x1) / (y2 - y1), dir, ceilClamped(y1, rowLo, rowHi), ceilClamped(y2, rowLo, rowHi)};
        if (e.rowBegin < e.rowEnd)
            edges.push_back(e);
    };

    QPointF lastPt;
    QPointF lastStart;
    const int n = shape.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element &e = shape.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (i > 0)
                addEdge(lastPt, lastStart);
            lastStart = lastPt = QPointF(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            addEdge(lastPt, QPointF(e.x, e.y));
            lastPt = QPointF(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= n)
                return;
            const QPainterPath::Element &c2 = shape.elementAt(i + 1);
            const QPainterPath::Element &ep = shape.elementAt(i + 2);
            const double ymin = std::min({lastPt.y(), e.y, c2.y, ep.y});
            const double ymax = std::max({lastPt.y(), e.y, c2.y, ep.y});
            exactRows.emplace_back(floorClamped(ymin, rowLo, rowHi) - 1, ceilClamped(ymax, rowLo, rowHi) + 1);
            lastPt = QPointF(ep.x, ep.y);
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    if (lastPt != lastStart)
        addEdge(lastPt, lastStart);
}

} // namespace

QPainterPath itemShape(const QPainterPath &path, const QPen &pen)
{
    if (path == QPainterPath() || pen == QPen(Qt::NoPen))
        return path;
    // A stroker given width 0 would fall back to width 1; a hair-thin stroke stands for a cosmetic pen.
    const qreal hairline = qreal(0.00000001);
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.capStyle());
    stroker.setWidth(pen.widthF() <= 0.0 ? hairline : pen.widthF());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    QPainterPath shape = stroker.createStroke(path);
    shape.addPath(path);
    return shape;
}

QPainterPath polygonItemShape(const QPolygonF &poly, const QPen &pen)
{
    QPainterPath path;
    path.addPolygon(poly);
    return itemShape(path, pen);
}

QPainterPath lineItemShape(const QLineF &line, const QPen &pen)
{
    QPainterPath path;
    if (line == QLineF())
        return path;
    path.moveTo(line.p1());
    path.lineTo(line.p2());
    return itemShape(path, pen);
}

QRectF lineItemBoundingRect(const QLineF &line, const QPen &pen)
{
    if (pen.widthF() == 0.0) {
        const qreal lx = std::min(line.x1(), line.x2());
        const qreal rx = std::max(line.x1(), line.x2());
        const qreal ty = std::min(line.y1(), line.y2());
        const qreal by = std::max(line.y1(), line.y2());
        return QRectF(lx, ty, rx - lx, by - ty);
    }
    return lineItemShape(line, pen).controlPointRect();
}

std::vector<QPoint> scanShape(const QPainterPath &shape, int x0, int x1, int y0, int y1)
{
    if (x1 <= x0 || y1 <= y0 || shape.isEmpty())
        return {};

    // Nothing outside the control-point rectangle is inside; a rectangle without width or height
    // holds nothing. Its edges are formed from position and size, as the rectangle test does.
    const QRectF cp = shape.controlPointRect();
    double left = cp.x();
    double right = cp.x();
    (cp.width() < 0 ? left : right) += cp.width();
    double top = cp.y();
    double bottom = cp.y();
    (cp.height() < 0 ? top : bottom) += cp.height();
    if (left == right || top == bottom)
        return {};
    const IntRange cols = closedRange(left, right, x0, x1);
    const IntRange rows = closedRange(top, bottom, y0, y1);
    if (cols.lo >= cols.hi || rows.lo >= rows.hi)
        return {};

    std::vector<Edge> edges;
    std::vector<std::pair<std::int64_t, std::int64_t>> exactRows;
    collectEdges(shape, rows.lo, rows.hi, edges, exactRows);
    std::sort(edges.begin(), edges.end(),
              [](const Edge &a, const Edge &b) { return a.rowBegin < b.rowBegin; });
    const bool winding = shape.fillRule() == Qt::WindingFill;
    auto inside = [winding](int w) { return winding ? w != 0 : (w % 2) != 0; };
    auto isExactRow = [&exactRows](std::int64_t y) {
        return std::any_of(
            exactRows.begin(), exactRows.end(),
            [y](const std::pair<std::int64_t, std::int64_t> &r) { return y >= r.first && y <= r.second; });
    };

    std::vector<Run> runs;
    // The edges that cross the current row, kept sorted by where they cross it from row to row.
    std::vector<Crossing> crossings;
    std::vector<Crossing> entering;
    std::vector<Crossing> merged;
    std::size_t next = 0;
    auto addRun = [&runs](int y, std::int64_t xa, std::int64_t xb) {
        if (xa >= xb)
            return;
        if (!runs.empty() && runs.back().y == y && runs.back().xb == xa)
            runs.back().xb = static_cast<int>(xb);
        else
            runs.push_back({y, static_cast<int>(xa), static_cast<int>(xb)});
    };

    for (std::int64_t row = rows.lo; row < rows.hi; ++row) {
        const int y = static_cast<int>(row);
        const double yd = static_cast<double>(row);
        // Edges that ended drop out; the others move to this row. Every crossing is formed afresh, with
        // the same quotient the point test forms.
        std::size_t kept = 0;
        for (const Crossing &c : crossings) {
            const Edge *e = c.edge;
            if (e->rowEnd > row)
                crossings[kept++] = {e->x1 + e->slope * (yd - e->y1), e};
        }
        crossings.resize(kept);
        resort(crossings);
        entering.clear();
        while (next < edges.size() && edges[next].rowBegin <= row) {
            const Edge &e = edges[next++];
            if (e.rowEnd > row)
                entering.push_back({e.x1 + e.slope * (yd - e.y1), &e});
        }
        if (!entering.empty()) {
            std::sort(entering.begin(), entering.end(), crossesLeftOf);
            merged.resize(crossings.size() + entering.size());
            std::merge(crossings.begin(), crossings.end(), entering.begin(), entering.end(), merged.begin(),
                       crossesLeftOf);
            crossings.swap(merged);
        }

        if (!exactRows.empty() && isExactRow(row)) {
            // A curve reaches this row: let the path decide every point.
            for (std::int64_t x = cols.lo; x < cols.hi; ++x) {
                if (shape.contains(QPointF(static_cast<double>(x), yd)))
                    addRun(y, x, x + 1);
            }
            continue;
        }

        // Point x sees every crossing at or left of it: between crossings k and k + 1 the winding
        // number is the sum of the first k + 1 directions, for the whole x from ceil(c_k) up to ceil(c_k+1).
        int w = 0;
        for (std::size_t k = 0; k < crossings.size(); ++k) {
            w += crossings[k].edge->dir;
            if (!inside(w))
                continue;
            const std::int64_t xa = ceilClamped(crossings[k].x, cols.lo, cols.hi);
            const std::int64_t xb =
                k + 1 < crossings.size() ? ceilClamped(crossings[k + 1].x, cols.lo, cols.hi) : cols.hi;
            addRun(y, xa, xb);
        }
    }

    // Runs are in row order; place them column by column, which keeps each column's rows ascending.
    const std::size_t width = static_cast<std::size_t>(cols.hi - cols.lo);
    std::vector<std::int64_t> offset(width + 1, 0);
    for (const Run &r : runs) {
        offset[static_cast<std::size_t>(r.xa - cols.lo)] += 1;
        offset[static_cast<std::size_t>(r.xb - cols.lo)] -= 1;
    }
    std::int64_t cover = 0;
    std::int64_t total = 0;
    for (std::size_t c = 0; c < width; ++c) {
        cover += offset[c];
        offset[c] = total;
        total += cover;
    }
    std::vector<QPoint> points(static_cast<std::size_t>(total));
    for (const Run &r : runs) {
        for (int x = r.xa; x < r.xb; ++x)
            points[static_cast<std::size_t>(offset[static_cast<std::size_t>(x - cols.lo)]++)] =
                QPoint(x, r.y);
    }
    return points;
}

std::vector<QPoint> polygonPixels(const QPolygonF &poly)
{
    if (poly.isEmpty())
        return {};
    const QRectF bounds = poly.boundingRect();
    return scanShape(polygonItemShape(poly), core::truncClamped<int>(bounds.left()),
                     core::truncClamped<int>(bounds.right()), core::truncClamped<int>(bounds.top()),
                     core::truncClamped<int>(bounds.bottom()));
}

std::int64_t polygonArea(const QPolygonF &poly)
{
    return static_cast<std::int64_t>(polygonPixels(poly).size());
}

std::vector<QPoint> lineScanPoints(const QLineF &line, qreal penWidth)
{
    QPen pen;
    pen.setWidthF(penWidth);
    const QRectF bounds = lineItemBoundingRect(line, pen);
    return scanShape(lineItemShape(line, pen), core::truncClamped<int>(bounds.left()),
                     core::truncClamped<int>(bounds.right()), core::truncClamped<int>(bounds.top()),
                     core::truncClamped<int>(bounds.bottom()));
}

} // namespace core
