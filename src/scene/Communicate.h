#pragma once

#include "roi/RoiType.h"

#include <QObject>
#include <QPointF>
#include <QPolygonF>

/// The signal hub of a scene: every scene owns one and reports the user's gestures through it.
class Communicate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    /// An ROI of `kind` was drawn: a rectangle's top-left and bottom-right scene corners, or a polygon's
    /// scene vertices.
    void createROI(ROIType kind, const QPolygonF &scenePoints);
    /// An attempt to draw an ROI ended without a shape.
    void noROI();
    /// The two background-point clicks, scene coordinates.
    void setBackground(QPointF first, QPointF second);
    /// The end points of a line just drawn, scene coordinates.
    void crossSection(QPointF first, QPointF second);
    void mouseMove(int x, int y);
    void scaleWarning();
    void setWorking();
    void scalebarChangePosition();
    void setIdle();
};
