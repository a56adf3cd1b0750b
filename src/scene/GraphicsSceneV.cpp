#include "scene/GraphicsSceneV.h"

#include "stats/Rounding.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <cmath>

GraphicsSceneV::GraphicsSceneV(QObject *parent) : QGraphicsScene(parent), hub(new Communicate(this)) {}

GraphicsSceneV::~GraphicsSceneV()
{
    // The records refer to items the scene owns; drop them before the items go.
    roi.clear();
    crossSections.clear();
}

// ---------------------------------------------------------------------- pointer modes

void GraphicsSceneV::armRoi(ROIType kind, int ratio)
{
    pointer.add = true;
    scale = ratio;
    pointer.setbackground = false;
    pointer.backgroundCoord.clear();
    pointer.rect = kind == ROIType::Rectangle;
}

void GraphicsSceneV::chooseRoiKind(ROIType kind)
{
    pointer.add = false;
    pointer.rect = kind == ROIType::Rectangle;
    clearCoord();
    deletePoints();
}

void GraphicsSceneV::armBackground()
{
    pointer.setbackground = true;
    pointer.add = false;
    clearCoord();
}

void GraphicsSceneV::finishBackground()
{
    pointer.setbackground = false;
    pointer.backgroundCoord.clear();
    deletePoints();
}

void GraphicsSceneV::armLine()
{
    pointer.crossSec = true;
}

void GraphicsSceneV::finishLine()
{
    pointer.cross.clear();
    pointer.crossSec = false;
}

void GraphicsSceneV::discardPendingClicks()
{
    pointer.coord.clear();
    pointer.backgroundCoord.clear();
    pointer.cross.clear();
    deletePoints();
}

void GraphicsSceneV::addMarker(QPointF p)
{
    points << addRect(p.x(), p.y(), 1, 1, pen, brush);
}

void GraphicsSceneV::deletePoints()
{
    for (QGraphicsRectItem *m : qAsConst(points)) {
        removeItem(m);
        delete m;
    }
    points.clear();
}

void GraphicsSceneV::press(QPointF p)
{
    const QRectF bounds = sceneRect();
    const double w = bounds.width();
    const double h = bounds.height();

    const core::BackgroundPress bg = core::pressBackground(pointer, p, w, h);
    if (bg.marker)
        addMarker(p);
    if (bg.complete) {
        const auto &b = pointer.backgroundCoord;
        emit hub->setBackground(QPointF(b[0], b[1]), QPointF(b[2], b[3]));
    }

    const core::AddPress ap = core::pressAdd(pointer, p, w, h);
    if (ap.marker)
        addMarker(p);
    if (ap.finished) {
        if (ap.working)
            emit hub->setWorking();
        if (ap.shape == core::AddPress::Shape::Rectangle) {
            const QPointF c0(core::sceneToOriginalTrunc(ap.topLeft.x(), scale),
                             core::sceneToOriginalTrunc(ap.topLeft.y(), scale));
            const QPointF c1(core::sceneToOriginalTrunc(ap.bottomRight.x(), scale),
                             core::sceneToOriginalTrunc(ap.bottomRight.y(), scale));
            appendRectRoi(QRectF(ap.topLeft, ap.bottomRight), c0, c1, false);
        } else if (ap.shape == core::AddPress::Shape::Polygon) {
            appendPolyRoi(ap.polygon, scale);
        }
        deletePoints();
        emit hub->createROI();
        emit hub->setIdle();
    }

    const core::CrossPress cp = core::pressCross(pointer, p);
    if (cp.marker)
        addMarker(p);
    if (cp.complete) {
        crossSections.push_back(std::make_unique<CrossSection>(addLine(QLineF(cp.p1, cp.p2), pen), scale));
        deletePoints();
        emit hub->crossSection(cp.p1, cp.p2);
    }
}

void GraphicsSceneV::move(QPointF p)
{
    if (p.x() <= double(originalWidth) * scale && p.y() <= double(originalHeight) * scale)
        emit hub->mouseMove(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

void GraphicsSceneV::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    press(event->scenePos());
}

// Qt hands the second press of a double click to this handler instead of mousePressEvent, and its own
// version would not reach press(): route it there so that a double click is two presses at one place.
void GraphicsSceneV::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    press(event->scenePos());
}

void GraphicsSceneV::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    move(event->scenePos());
}

// ---------------------------------------------------------------------- pictures

std::vector<QImage> &GraphicsSceneV::storeOf(Store store)
{
    switch (store) {
    case Store::Gray:
        return pixGray;
    case Store::Threshold:
        return pixThresh;
    case Store::Color:
        break;
    }
    return pixColor;
}

const std::vector<QImage> &GraphicsSceneV::storeOf(Store store) const
{
    return const_cast<GraphicsSceneV *>(this)->storeOf(store);
}

void GraphicsSceneV::setPictures(std::vector<QImage> colors, std::vector<QImage> grays)
{
    pixColor = std::move(colors);
    pixGray = std::move(grays);
}

void GraphicsSceneV::addPixColorAt(const QImage &picture, int)
{
    pixColor.push_back(picture);
}

void GraphicsSceneV::addPixGrayAt(const QImage &picture, int)
{
    pixGray.push_back(picture);
}

void GraphicsSceneV::setPixThresh(std::vector<QImage> pictures)
{
    pixThresh = std::move(pictures);
}

void GraphicsSceneV::appendPixThresh(const QImage &picture)
{
    pixThresh.push_back(picture);
}

void GraphicsSceneV::clearPixmaps()
{
    pixColor.clear();
    pixGray.clear();
    pixThresh.clear();
}

const QImage &GraphicsSceneV::pictureAt(Store store, int i) const
{
    static const QImage none;
    const auto &pictures = storeOf(store);
    if (i < 0 || static_cast<std::size_t>(i) >= pictures.size())
        return none;
    return pictures[static_cast<std::size_t>(i)];
}

int GraphicsSceneV::pictureCount(Store store) const
{
    return static_cast<int>(storeOf(store).size());
}

void GraphicsSceneV::addBaseItems(const QPixmap &picture)
{
    addSimpleText(QString());
    pixmapItem = addPixmap(picture);
    pixmapItem->setTransformationMode(Qt::FastTransformation);
}

bool GraphicsSceneV::showPicture(Store store, int i)
{
    if (!pixmapItem)
        return true;
    const QImage &picture = pictureAt(store, i);
    QPixmap shown = QPixmap::fromImage(picture);
    // Qt answers a picture it has no memory for with an empty one: the picture shown stays.
    if (shown.isNull() && !picture.isNull())
        return false;
    pixmapItem->setPixmap(shown);
    return true;
}

void GraphicsSceneV::setDisplayRatio(int ratio)
{
    if (pixmapItem)
        pixmapItem->setTransform(QTransform::fromScale(ratio, ratio));
    setSceneRect(0, 0, double(originalWidth) * ratio, double(originalHeight) * ratio);
}

void GraphicsSceneV::removeEverything()
{
    roi.clear();
    crossSections.clear();
    points.clear();
    pixmapItem = nullptr;
    clear();
}

// ---------------------------------------------------------------------- ROIs

QGraphicsRectItem *GraphicsSceneV::addRectItem(const QRectF &r)
{
    return addRect(r, pen, brush);
}

QGraphicsPolygonItem *GraphicsSceneV::addPolyItem(const QPolygonF &p)
{
    return addPolygon(p, pen, brush);
}

RectROI *GraphicsSceneV::appendRectRoi(const QRectF &sceneRect, QPointF c0, QPointF c1, bool realCorners)
{
    auto r = std::make_unique<RectROI>(addRectItem(sceneRect));
    r->setOriginalCoord({c0, c1});
    r->setRealCorners(realCorners);
    r->adjustAfterSetOriginal();
    roi.push_back(std::move(r));
    return static_cast<RectROI *>(roi.back().get());
}

PolyROI *GraphicsSceneV::appendPolyRoi(const QPolygonF &sceneOutline, int ratio)
{
    QGraphicsPolygonItem *item = addPolyItem(sceneOutline);
    try {
        roi.push_back(std::make_unique<PolyROI>(item, ratio));
    } catch (...) {
        // The pixels of a large polygon may not fit: no outline stays without its ROI.
        removeItem(item);
        delete item;
        throw;
    }
    return static_cast<PolyROI *>(roi.back().get());
}

void GraphicsSceneV::removeROI(const ROI &r)
{
    QGraphicsItem *item = r.item();
    if (item && item->scene() == this) {
        removeItem(item);
        delete item;
    }
}

void GraphicsSceneV::deleteAllROI()
{
    for (const auto &r : roi)
        removeROI(*r);
}

void GraphicsSceneV::deleteRoi(int k)
{
    removeROI(roiAt(k));
    roi.erase(roi.begin() + k);
}

void GraphicsSceneV::clearRois()
{
    deleteAllROI();
    roi.clear();
}

void GraphicsSceneV::shiftRoi(int k, int dx, int dy, int threads)
{
    roiAt(k).shift(dx, dy, scale, threads);
}

void GraphicsSceneV::copyRoi(int k)
{
    const ROI &source = roiAt(k);
    if (source.getType() == ROIType::Rectangle) {
        const auto &src = static_cast<const RectROI &>(source);
        const auto &oc = src.getOriginalCoord();
        appendRectRoi(src.getRect()->rect(), oc[0], oc[1], src.hasRealCorners());
    } else {
        const auto &src = static_cast<const PolyROI &>(source);
        QPolygonF polygon;
        for (const QPointF &v : src.getPoly()->polygon())
            polygon << QPointF(std::trunc(v.x()), std::trunc(v.y()));
        appendPolyRoi(polygon, scale);
    }
}

RectROI *GraphicsSceneV::addRectangle(QPointF coords1, QPointF coords2)
{
    roi.push_back(std::make_unique<RectROI>(addRectItem(QRectF(coords1, coords2))));
    auto *r = static_cast<RectROI *>(roi.back().get());
    emit hub->createROI();
    return r;
}

PolyROI *GraphicsSceneV::addPoly(const QVector<QPoint> &coords, int w, int h)
{
    QPolygonF polygon;
    polygon.reserve(coords.size());
    for (const QPoint &v : coords)
        polygon << QPointF(double(v.x()) * scale, double(v.y()) * scale);
    PolyROI *added = nullptr;
    const QRectF box = polygon.boundingRect();
    if (box.width() >= w && box.height() >= h) {
        added = appendPolyRoi(polygon, scale);
    }
    clearCoord();
    emit hub->createROI();
    return added;
}

void GraphicsSceneV::redrawROI(int ratio)
{
    const int oldScale = scale;
    scale = ratio;
    std::vector<std::unique_ptr<ROI>> old;
    old.swap(roi);
    try {
        roi.reserve(old.size());
        rebuildRois(old, ratio);
    } catch (...) {
        // A redraw that fails leaves the ROIs drawn before.
        deleteAllROI();
        roi.swap(old);
        scale = oldScale;
        throw;
    }
    for (const auto &r : old)
        removeROI(*r);
}

void GraphicsSceneV::rebuildRois(const std::vector<std::unique_ptr<ROI>> &old, int ratio)
{
    for (const auto &r : old) {
        const QVector<QPointF> &oc = r->getOriginalCoord();
        if (r->getType() == ROIType::Rectangle) {
            const QPointF c0(std::trunc(oc[0].x() * ratio), std::trunc(oc[0].y() * ratio));
            const QPointF c1(std::trunc(oc[1].x() * ratio), std::trunc(oc[1].y() * ratio));
            appendRectRoi(QRectF(c0, c1), oc[0], oc[1], r->hasRealCorners());
        } else {
            QPolygonF polygon;
            polygon.reserve(oc.size());
            for (const QPointF &v : oc)
                polygon << QPointF(std::trunc(v.x() * ratio), std::trunc(v.y() * ratio));
            appendPolyRoi(polygon, ratio);
        }
    }
}

// ---------------------------------------------------------------------- cross sections

void GraphicsSceneV::deleteLine(int k)
{
    QGraphicsLineItem *line = lineAt(k).getLine();
    if (line && line->scene() == this) {
        removeItem(line);
        delete line;
    }
    crossSections.erase(crossSections.begin() + k);
}

void GraphicsSceneV::clearLines()
{
    removeAllCrossSec();
    crossSections.clear();
}

void GraphicsSceneV::removeAllCrossSec()
{
    for (const auto &cs : crossSections) {
        QGraphicsLineItem *l = cs->getLine();
        if (l && l->scene() == this) {
            removeItem(l);
            delete l;
        }
    }
}

void GraphicsSceneV::redrawCrossSec()
{
    std::vector<std::unique_ptr<CrossSection>> rebuilt;
    rebuilt.reserve(crossSections.size());
    rebuilt.swap(crossSections);
    try {
        for (const auto &old : rebuilt) {
            const QVector<QPoint> &oc = old->getOriginalCoord();
            const QLineF l(double(oc[0].x()) * scale, double(oc[0].y()) * scale, double(oc[1].x()) * scale,
                           double(oc[1].y()) * scale);
            crossSections.push_back(std::make_unique<CrossSection>(addLine(l, pen), scale));
        }
        emit hub->crossSectionRedraw();
    } catch (...) {
        // A redraw that fails, also in the profiles read for it, leaves the lines drawn before.
        removeAllCrossSec();
        crossSections.swap(rebuilt);
        throw;
    }
    rebuilt.swap(crossSections);
    removeAllCrossSec();
    rebuilt.swap(crossSections);
}
