// The automatic spot detection.
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "model/MeasurementModel.h"
#include "roi/SpotDetection.h"
#include "scene/GraphicsSceneV.h"
#include "ui_Tarvex.h"

#include <QScopedValueRollback>

void Tarvex::detectROIClicked()
{
    resetErrorMessage();
    setStatusWorkingAndProcess();
    if (requireData())
        detectROI();
    setStatusIdle();
}

void Tarvex::detectROI()
{
    // Both sources are zoom-1 pictures, so the boundary points are original coordinates at every zoom.
    const int layer = getScbVal();
    const QImage source =
        m_useThresh ? m_scene->pictureAt(GraphicsSceneV::Store::Threshold, layer) : m_qim.value(layer);
    const std::vector<QVector<QPoint>> spots = core::detectSpots(source, getThreshLimit(), m_numCores);
    const int minWidth = getMinW();
    const int minHeight = getMinH();
    const int before = m_model->roiCount();
    try {
        // The model announces every polygon; the tables are rebuilt once below, not once per polygon.
        const QScopedValueRollback<bool> quiet(quietAdds, true);
        for (const QVector<QPoint> &c : spots)
            doDetection(c, minWidth, minHeight);
    } catch (...) {
        // The spots added so far go again; the ROIs there before stay as they were.
        while (m_model->roiCount() > before)
            m_model->deleteRoi(m_model->roiCount() - 1);
        throw;
    }
    redrawROI();
    refreshStats();
}

int Tarvex::getThreshLimit() const
{
    return ui->ibThreshDetect->value();
}

int Tarvex::getMinW() const
{
    return ui->ibMinWidth->value();
}

int Tarvex::getMinH() const
{
    return ui->ibMinHeight->value();
}

void Tarvex::doDetection(const QVector<QPoint> &c, int minWidth, int minHeight)
{
    m_model->addOriginalPolygon(c, minWidth, minHeight);
    m_scene->clearCoord(); // a half-drawn shape does not take a detected polygon's place
}
