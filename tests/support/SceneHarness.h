#pragma once

// An image scene with a measurement model of its own, wired as the controller wires them: the scene's
// gestures become model edits, and the scene draws the model's shapes. For tests of the scene without a
// main window.

#include "ModelEdits.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"

#include <QPixmap>
#include <memory>

namespace harness {

struct SceneWithModel {
    MeasurementModel model;
    GraphicsSceneV scene;

    SceneWithModel()
    {
        scene.setModel(&model);
        QObject::connect(scene.c(), &Communicate::createROI, &model,
                         [this](ROIType kind, const QPolygonF &points) { addDrawn(model, kind, points); });
        // The scene leaves its cross-section clicks to the handler, which here keeps them.
        QObject::connect(scene.c(), &Communicate::crossSection, &model,
                         [this](QPointF a, QPointF b) { addLine(model, a, b); });
    }

    /// Shows a black picture of width x height at zoom ratio `ratio`, as the controller does after a load
    /// (without a stack: nothing is sampled).
    void showImage(int width, int height, int ratio = 1)
    {
        QPixmap picture(width * ratio, height * ratio);
        picture.fill(Qt::black);
        scene.addBaseItems(picture);
        scene.setSceneRect(0, 0, width * ratio, height * ratio);
        scene.setOrigWidth(width);
        scene.setOrigHeight(height);
        model.setRatio(ratio);
    }
};

} // namespace harness
