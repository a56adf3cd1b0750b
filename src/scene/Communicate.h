#pragma once

#include <QObject>
#include <QPointF>

/// The signal hub of a scene: every scene owns one and reports through it.
class Communicate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void createROI();
    /// The two background-point clicks, scene coordinates.
    void setBackground(QPointF first, QPointF second);
    /// The end points of the line just added, scene coordinates.
    void crossSection(QPointF first, QPointF second);
    void mouseMove(int x, int y);
    void scaleWarning();
    void crossSectionRedraw();
    void setWorking();
    void scalebarChangePosition();
    void setIdle();
};
