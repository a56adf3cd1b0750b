#pragma once

#include "crosssection/CrossSection.h"
#include "roi/ROI.h"
#include "scene/Communicate.h"
#include "scene/PointerModes.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <memory>
#include <vector>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

/// The image scene: shows the current layer, holds the per-layer picture stores, turns presses into
/// background points, ROIs and cross-section lines, and keeps the shapes it made.
///
/// The stores hold every picture at zoom ratio 1. The layer item draws its picture through a scale
/// transform of the display ratio with nearest-neighbour sampling, so every image pixel shows as an exact
/// ratio x ratio square and no enlarged picture is ever made.
class GraphicsSceneV : public QGraphicsScene {
    Q_OBJECT
public:
    /// The three picture stores.
    enum class Store { Color, Gray, Threshold };

    explicit GraphicsSceneV(QObject *parent = nullptr);
    ~GraphicsSceneV() override;

    /// The scene's signal hub.
    Communicate *c() const { return hub; }
    /// The zoom ratio with which the scene converts between scene and original coordinates.
    int getScale() const { return scale; }

    // ------------------------------------------------------------------ pointer modes
    /// Arms add mode for the given kind at zoom ratio `ratio`; background-point mode is disarmed and its
    /// clicks forgotten. Pending add-mode clicks and all markers stay.
    void armRoi(ROIType kind, int ratio);
    /// A new kind was chosen: add mode ends, its clicks are forgotten and every marker goes.
    void chooseRoiKind(ROIType kind);
    /// Arms background-point mode; add mode is disarmed and its clicks forgotten.
    void armBackground();
    /// Background-point mode ends: its clicks are forgotten and every marker goes.
    void finishBackground();
    /// Arms cross-section mode.
    void armLine();
    /// Cross-section mode ends and its clicks are forgotten.
    void finishLine();
    /// Forgets the pending clicks of every mode with their markers; armed modes stay armed.
    void discardPendingClicks();
    /// The modes and their pending clicks (scene coordinates).
    const core::PointerModes &modes() const { return pointer; }
    /// The markers of all pending clicks.
    const QList<QGraphicsRectItem *> &markers() const { return points; }
    const QPen &getPen() const { return pen; }
    const QBrush &getBrush() const { return brush; }

    /// One press at scene position p, as the mouse handler passes it on.
    void press(QPointF p);
    /// One pointer move at scene position p.
    void move(QPointF p);

    // ------------------------------------------------------------------ pictures
    /// Replaces the colour and grey stores (zoom-1 pictures, index = layer).
    void setPictures(std::vector<QImage> colors, std::vector<QImage> grays);
    /// Appends a zoom-1 picture to the colour or grey store; `n` names the store and is always 0.
    void addPixColorAt(const QImage &picture, int n = 0);
    void addPixGrayAt(const QImage &picture, int n = 0);
    /// Replaces the threshold store.
    void setPixThresh(std::vector<QImage> pictures);
    void appendPixThresh(const QImage &picture);
    /// Empties all three stores.
    void clearPixmaps();
    /// Picture i of a store at zoom ratio 1; a null picture for an index out of range.
    const QImage &pictureAt(Store store, int i) const;
    int pictureCount(Store store) const;
    QPixmap getPixColorAt(int i) const { return QPixmap::fromImage(pictureAt(Store::Color, i)); }
    QPixmap getPixGrayAt(int i) const { return QPixmap::fromImage(pictureAt(Store::Gray, i)); }
    QPixmap getPixThreshAt(int i) const { return QPixmap::fromImage(pictureAt(Store::Threshold, i)); }

    int getOrigWidth() const { return originalWidth; }
    int getOrigHeight() const { return originalHeight; }
    void setOrigWidth(int w) { originalWidth = w; }
    void setOrigHeight(int h) { originalHeight = h; }

    /// Puts the two base items (an empty text item, then the layer item) into an empty scene.
    void addBaseItems(const QPixmap &picture);
    /// The item that shows the current layer; null before an image is shown.
    QGraphicsPixmapItem *layerItem() const { return pixmapItem; }
    /// Shows picture i of a store in the layer item.
    /// false, leaving the picture shown, when there is no memory for it.
    bool showPicture(Store store, int i);
    /// Shows the image at a display ratio: the layer item's transform and the scene rectangle
    /// (0, 0, W x ratio, H x ratio), W x H being the original size.
    void setDisplayRatio(int ratio);
    /// Removes every item, with the markers, the ROIs and the cross sections; the stores stay.
    void removeEverything();

    // ------------------------------------------------------------------ ROIs
    int roiCount() const { return static_cast<int>(roi.size()); }
    const ROI &roiAt(int k) const { return *roi[static_cast<std::size_t>(k)]; }
    ROI &roiAt(int k) { return *roi[static_cast<std::size_t>(k)]; }
    /// Removes ROI k with its outline; the later ROIs move up by one index.
    void deleteRoi(int k);
    /// Removes every ROI with its outline.
    void clearRois();
    /// Moves ROI k by whole original pixels, its outline with it. Polygons with many vertices are moved
    /// on a pool of `threads` worker threads and assembled in vertex order.
    void shiftRoi(int k, int dx, int dy, int threads);
    /// Appends a copy of ROI k (same original shape) drawn at the current scale.
    void copyRoi(int k);
    /// Adds a rectangle ROI from two scene points (first taken as top-left) and announces it.
    RectROI *addRectangle(QPointF coords1, QPointF coords2);
    /// Adds a polygon ROI from whole-number original vertices if its scene bounding box is at least
    /// w x h, empties the add-mode clicks and announces it (also when nothing was added).
    PolyROI *addPoly(const QVector<QPoint> &coords, int w, int h);
    /// Removes the outline item of an ROI from the scene; the list is not changed.
    void removeROI(const ROI &r);
    /// removeROI for every ROI; the list is not changed.
    void deleteAllROI();

    // ------------------------------------------------------------------ cross sections
    int lineCount() const { return static_cast<int>(crossSections.size()); }
    const CrossSection &lineAt(int k) const { return *crossSections[static_cast<std::size_t>(k)]; }
    CrossSection &lineAt(int k) { return *crossSections[static_cast<std::size_t>(k)]; }
    CrossSection *getLatestLine() const
    {
        return crossSections.empty() ? nullptr : crossSections.back().get();
    }
    /// Removes line k with its item; the later lines move up by one index.
    void deleteLine(int k);
    /// Removes every line with its item.
    void clearLines();
    /// Removes the line item of every cross section; the list is not changed.
    void removeAllCrossSec();

    /// Removes every marker item and empties the marker list.
    void deletePoints();
    /// Empties the add-mode clicks.
    void clearCoord() { pointer.coord.clear(); }

    /// Rebuilds every ROI from its original coordinates at zoom ratio `ratio`.
    void redrawROI(int ratio);
    /// Rebuilds every cross-section line at the current scale, then announces the redraw.
    void redrawCrossSec();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    /// The second press of a double click counts as a press of its own.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void addMarker(QPointF p);
    QGraphicsRectItem *addRectItem(const QRectF &r);
    QGraphicsPolygonItem *addPolyItem(const QPolygonF &p);
    /// Appends a rectangle ROI drawn as `sceneRect` whose original corners are c0 (top-left) and c1.
    RectROI *appendRectRoi(const QRectF &sceneRect, QPointF c0, QPointF c1, bool realCorners);
    /// Appends a polygon ROI drawn as `sceneOutline` at zoom ratio `ratio`.
    PolyROI *appendPolyRoi(const QPolygonF &sceneOutline, int ratio);
    /// Appends a new ROI for every ROI of `old`, drawn at zoom ratio `ratio`.
    void rebuildRois(const std::vector<std::unique_ptr<ROI>> &old, int ratio);
    std::vector<QImage> &storeOf(Store store);
    const std::vector<QImage> &storeOf(Store store) const;

    Communicate *const hub;
    int scale = 1;
    core::PointerModes pointer;
    QList<QGraphicsRectItem *> points;
    std::vector<std::unique_ptr<ROI>> roi;                    // index = ROI ID
    std::vector<std::unique_ptr<CrossSection>> crossSections; // index = line ID
    QPen pen{QColor(Qt::red)};
    QBrush brush;

    std::vector<QImage> pixColor;
    std::vector<QImage> pixGray;
    std::vector<QImage> pixThresh;
    int originalWidth = 0;
    int originalHeight = 0;
    QGraphicsPixmapItem *pixmapItem = nullptr;
};
