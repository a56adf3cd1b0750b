#pragma once

#include "pointer/PointerModes.h"
#include "roi/RoiType.h"
#include "scene/Communicate.h"
#include "scene/PictureScene.h"

#include <QBrush>
#include <QList>
#include <QPen>
#include <QPolygonF>
#include <vector>

class QGraphicsLineItem;
class QGraphicsRectItem;
class MeasurementModel;
class RoiItem;

/// The image scene: shows the current layer, turns presses into gestures (background points, ROIs and
/// cross-section lines) that it reports through its hub, and draws one item for every ROI and line of
/// the measurement model it shows.
///
/// The scene owns no ROI, line or sample: it makes an item when the model adds an object, moves it when
/// the object moves or the zoom changes, and deletes it when the object goes.
class GraphicsSceneV : public PictureScene {
    Q_OBJECT
public:
    explicit GraphicsSceneV(QObject *parent = nullptr);
    ~GraphicsSceneV() override;

    /// The scene's signal hub.
    Communicate *c() const { return hub; }
    /// Shows the ROIs and lines of `model`; the scene follows its changes from now on.
    void setModel(const MeasurementModel *model);
    const MeasurementModel *model() const { return m_model; }
    /// The zoom ratio with which the scene converts between scene and original coordinates: the model's.
    int getScale() const;

    // ------------------------------------------------------------------ pointer modes
    /// Arms add mode for the given kind; background-point mode is disarmed and its clicks forgotten.
    /// Pending add-mode clicks and all markers stay.
    void armRoi(ROIType kind);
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

    /// Removes every marker item and empties the marker list.
    void deletePoints();
    /// Empties the add-mode clicks.
    void clearCoord() { pointer.coord.clear(); }

    // ------------------------------------------------------------------ items
    /// Removes every item, with the markers and the items of the ROIs and lines; the stores stay.
    void removeEverything();
    /// The item of ROI k; null when the scene holds none (after removeEverything).
    QGraphicsItem *roiItem(int k) const;
    /// The item of line k; null when the scene holds none.
    QGraphicsLineItem *lineItem(int k) const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    /// The second press of a double click counts as a press of its own.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void addMarker(QPointF p);
    void roiAdded(int k);
    void roiRemoved(int k);
    void roiMoved(int k);
    void roisRedrawn();
    void lineAdded(int k);
    void lineRemoved(int k);
    void linesRedrawn();
    /// Deletes the items of every ROI and line.
    void dropShapeItems();
    /// Items anew for every ROI and line of the model.
    void rebuildShapeItems();

    Communicate *const hub;
    const MeasurementModel *m_model = nullptr;
    core::PointerModes pointer;
    QList<QGraphicsRectItem *> points;
    std::vector<RoiItem *> roiItems;            // index = ROI ID
    std::vector<QGraphicsLineItem *> lineItems; // index = line ID
    QPen pen{QColor(Qt::red)};
    QBrush brush;
};
