#pragma once

#include "scalebar/ScaleMode.h"
#include "scene/Communicate.h"

#include <QGraphicsScene>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QVector>

class QGraphicsItem;

/// The scale-bar scene: a calibrated bar with its text, shown in the narrow view next to the image.
class GraphicsSceneScale : public QGraphicsScene {
    Q_OBJECT
public:
    explicit GraphicsSceneScale(QObject *parent = nullptr);

    Communicate *c() const { return hub; }

    void setScaleMode(int mode);
    void setScale(double s) { scale = s; }
    void setScaleLen(int len) { scaleLength = len; }
    void setRatio(int r) { ratio = r; }
    void setImageCoords(const QVector<QPointF> &coords) { imageCoords = coords; }
    /// Sets the scene rectangle to the zoom-1 image; its width limits the bar's length.
    void setImageRect(const QRectF &r);

    double getScale() const { return scale; }
    int getScaleLen() const { return scaleLength; }
    int getRatio() const { return ratio; }
    ScaleMode getScaleMode() const { return scaleMode; }
    const QVector<QPointF> &getImageCoords() const { return imageCoords; }
    /// The drawn items in the order text, bar, left tick, right tick; empty when no bar is drawn.
    const QList<QGraphicsItem *> &getScaleLines() const { return scaleLines; }

    void createScale(bool drawScale);
    void removeScale();
    void redrawScalebar();
    void positionScalebar();

private:
    Communicate *const hub;
    double scale = 1;
    int scaleLength = 1;
    int ratio = 1;
    ScaleMode scaleMode = ScaleMode::BottomRight;
    QVector<QPointF> imageCoords;
    QList<QGraphicsItem *> scaleLines;
    QPen pen{QColor(Qt::black)};
    bool hasImageRect = false;
};
