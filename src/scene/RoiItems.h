#pragma once

#include "roi/RoiType.h"

#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>

class ROI;
class CrossSection;

/// The graphics item of an ROI: it draws the ROI's outline in scene coordinates and follows its changes.
class RoiItem {
public:
    virtual ~RoiItem() = default;
    /// The item as the scene holds it.
    virtual QGraphicsItem *graphicsItem() = 0;
    /// The kind of ROI the item draws.
    virtual ROIType kind() const = 0;
    /// Takes the outline of `roi` (scene coordinates), an ROI of the kind the item was made for.
    virtual void follow(const ROI &roi) = 0;
};

/// A rectangle ROI drawn as a rectangle item.
class RectRoiItem : public QGraphicsRectItem, public RoiItem {
public:
    QGraphicsItem *graphicsItem() override { return this; }
    ROIType kind() const override { return ROIType::Rectangle; }
    void follow(const ROI &roi) override;
};

/// A polygon ROI drawn as a polygon item.
class PolyRoiItem : public QGraphicsPolygonItem, public RoiItem {
public:
    QGraphicsItem *graphicsItem() override { return this; }
    ROIType kind() const override { return ROIType::Polygon; }
    void follow(const ROI &roi) override;
};

/// The item of ROI `roi`, drawn with `pen` and `brush` and holding its outline; the caller adds it to a
/// scene, which then owns it.
RoiItem *makeRoiItem(const ROI &roi, const QPen &pen, const QBrush &brush);
