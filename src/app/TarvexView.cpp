// The zoom of the view.
#include "app/StatusLine.h"
#include "app/TarvexController.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"
#include "ui_Tarvex.h"

#include <QSignalBlocker>

void Tarvex::changeViewScale()
{
    m_status->clearError();
    m_status->workingNow();
    try {
        changeVScale();
    } catch (...) {
        // A zoom that failed leaves the model at its ratio: the box shows that one again.
        showRatio(m_model->ratio());
        throw;
    }
    m_status->idle();
}

void Tarvex::changeVScale()
{
    // The same zoom-1 picture is shown at every zoom; it is shown anew first, as that may fail.
    if (m_model->stack() && m_scene->layerItem())
        changeViewClicked();
    // The model draws every ROI and line at the new ratio, or changes nothing when that fails; the scene,
    // its items, the scale bar and the pixel table follow it.
    m_model->setRatio(ui->ibImgScale->value());
}

void Tarvex::showRatio(int ratio)
{
    const QSignalBlocker quiet(ui->ibImgScale);
    ui->ibImgScale->setValue(ratio);
}
