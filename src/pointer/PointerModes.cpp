/*
 * Decides what a press means in each pointer mode: the clicks are appended to the PointerModes
 * passed in, and the returned struct says what to draw, build or announce. A press with the mode
 * off, or beyond the image's size in the two modes that check it, changes nothing. Only add mode
 * clears its clicks and disarms itself; the other two leave that to the caller.
 */
#include "pointer/PointerModes.h"

#include <cmath>

namespace core {

namespace {
bool onImage(QPointF p, double width, double height)
{
    return p.x() <= width && p.y() <= height;
}
} // namespace

bool closesPolygon(double xFirst, double yFirst, double xLast, double yLast)
{
    return std::abs(xLast - xFirst) < 10 && std::abs(yLast - yFirst) < 10;
}

BackgroundPress pressBackground(PointerModes &m, QPointF p, double width, double height)
{
    BackgroundPress r;
    if (!m.setbackground || !onImage(p, width, height))
        return r;
    m.backgroundCoord.push_back(p.x());
    m.backgroundCoord.push_back(p.y());
    r.marker = true;
    r.complete = m.backgroundCoord.size() == 4;
    return r;
}

AddPress pressAdd(PointerModes &m, QPointF p, double width, double height)
{
    AddPress r;
    if (!m.add || !onImage(p, width, height))
        return r;
    m.coord.push_back(p.x());
    m.coord.push_back(p.y());
    r.marker = true;
    const auto &c = m.coord;
    switch (m.kind) {
    case ROIType::Rectangle:
        if (c.size() != 4)
            break;
        if (c[0] < c[2] && c[1] < c[3]) {
            r.working = true;
            r.shape = ROIType::Rectangle;
            r.points = QPolygonF(QVector<QPointF>{QPointF(c[0], c[1]), QPointF(c[2], c[3])});
        } else if (c[0] > c[2] && c[1] > c[3]) {
            r.shape = ROIType::Rectangle;
            r.points = QPolygonF(QVector<QPointF>{QPointF(c[2], c[3]), QPointF(c[0], c[1])});
        }
        // The second click ends the attempt even without a shape: (10, 40) then (30, 20) runs
        // along the other diagonal and builds nothing.
        r.finished = true;
        break;
    case ROIType::Polygon:
        // Three clicks are the least, so a second click near the first does not close the polygon.
        // The closing click stays in as the last vertex.
        if (c.size() <= 4 || !closesPolygon(c[0], c[1], c[c.size() - 2], c[c.size() - 1]))
            break;
        r.working = true;
        r.shape = ROIType::Polygon;
        for (std::size_t i = 0; i + 1 < c.size(); i += 2)
            r.points << QPointF(std::trunc(c[i]), std::trunc(c[i + 1]));
        r.finished = true;
        break;
    }
    if (r.finished) {
        m.coord.clear();
        m.add = false;
    }
    return r;
}

CrossPress pressCross(PointerModes &m, QPointF p)
{
    CrossPress r;
    if (!m.crossSec)
        return r;
    m.cross.push_back(p.x());
    m.cross.push_back(p.y());
    r.marker = true;
    if (m.cross.size() == 4) {
        r.complete = true;
        r.p1 = QPointF(m.cross[0], m.cross[1]);
        r.p2 = QPointF(m.cross[2], m.cross[3]);
    }
    return r;
}

} // namespace core
