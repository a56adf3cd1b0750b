// The zoom of the view.
#include "app/ScaleBarPanel.h"
#include "app/TarvexController.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"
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
        m_scaleBar->positionScalebar();
        return; // no picture yet: the next load starts at ratio 1
    }
    // The same zoom-1 picture is shown at every zoom; it is shown anew first, as that may fail.
    changeViewClicked();
    // The model draws every ROI and line at the new ratio, or changes nothing when that fails; the items
    // follow, and the samples that still hold stay.
    m_model->setRatio(r);
    m_scaleBar->positionScalebar();

    // The stores keep their zoom-1 pictures; the layer item shows them through a scale transform, every
    // image pixel an exact ratio x ratio square. Nothing is rescaled here.
    m_scene->setDisplayRatio(r);
    ui->gvView->setSceneRect(m_scene->sceneRect());

    // Pending clicks were made at the old ratio: forget them with their markers, so that no shape mixes
    // two ratios. The armed mode stays armed.
    m_scene->discardPendingClicks();

    m_scaleBar->zoomed(m_scene->sceneRect(), r);
    RoiChangeClicked();
}
