// The zoom of the view and the scale bar next to the image.
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneScale.h"
#include "scene/GraphicsSceneV.h"
#include "scene/ScaleBarGeometry.h"
#include "stats/Rounding.h"
#include "ui_Tarvex.h"

#include <QSignalBlocker>

#include <algorithm>

void Tarvex::changeViewScale()
{
    resetErrorMessage();
    setStatusWorkingAndProcess();
    try {
        changeVScale();
    } catch (...) {
        // A zoom that failed leaves the model at its ratio: the box shows that one again.
        const QSignalBlocker quiet(ui->ibImgScale);
        ui->ibImgScale->setValue(ratio());
        throw;
    }
    setStatusIdle();
}

void Tarvex::changeVScale()
{
    const int r = ui->ibImgScale->value();
    if (!data() || !m_scene->layerItem()) {
        m_model->setRatio(r);
        m_sceneScale->positionScalebar();
        return; // no picture yet: the next load starts at ratio 1
    }
    // The same zoom-1 picture is shown at every zoom; it is shown anew first, as that may fail.
    changeViewClicked();
    // The model draws every ROI and line at the new ratio, or changes nothing when that fails; the items
    // follow, and the samples that still hold stay.
    m_model->setRatio(r);
    m_sceneScale->positionScalebar();

    // The stores keep their zoom-1 pictures; the layer item shows them through a scale transform, every
    // image pixel an exact ratio x ratio square. Nothing is rescaled here.
    m_scene->setDisplayRatio(r);
    ui->gvView->setSceneRect(m_scene->sceneRect());

    // Pending clicks were made at the old ratio: forget them with their markers, so that no shape mixes
    // two ratios. The armed mode stays armed.
    m_scene->discardPendingClicks();

    m_sceneScale->setImageCoords(
        {QPointF(0, 0), QPointF(m_scene->sceneRect().width(), m_scene->sceneRect().height())});
    m_sceneScale->setRatio(r);
    redrawScaleBar();
    RoiChangeClicked();
}

void Tarvex::redrawROI()
{
    m_model->redrawRois();
}

void Tarvex::ScaleVisibilityClicked()
{
    if (ui->cbScale->isChecked()) {
        m_sceneScale->setScale(ui->dbScale->value());
        m_sceneScale->setScaleLen(ui->ibScaleLength->value());
        m_sceneScale->createScale(true);
    } else {
        m_sceneScale->removeScale();
    }
}

void Tarvex::setCbScaleErrorMessage()
{
    resetErrorMessage();
    if (!data()) {
        setError(T(msg::noData));
        ui->cbScale->setChecked(false);
    }
}

void Tarvex::scaleValuesChanged()
{
    resetErrorMessage();
    if (!ui->cbScale->isChecked())
        return;
    m_sceneScale->removeScale();
    m_sceneScale->setScale(ui->dbScale->value());
    m_sceneScale->setScaleLen(ui->ibScaleLength->value());
    m_sceneScale->createScale(true);
}

void Tarvex::scalePosChange()
{
    m_sceneScale->setScaleMode(ui->cbScalePos->currentIndex());
    redrawScaleBar();
}

void Tarvex::redrawScaleBar()
{
    if (ui->cbScale->isChecked())
        m_sceneScale->redrawScalebar();
}

void Tarvex::scaleWarning()
{
    setError(T("Scale too big! Please select a smaller one."));
}

void Tarvex::changeViewPosition()
{
    const int y = core::scaleViewY(m_sceneScale->getScaleMode(), m_scene->getOrigHeight(), ratio(),
                                   ui->gvView->y(), ui->gvView->height());
    ui->gvScalebarTop->move(10, y);
}
