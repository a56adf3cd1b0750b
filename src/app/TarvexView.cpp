// The zoom of the view and the scale bar next to the image.
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "scene/GraphicsSceneScale.h"
#include "scene/GraphicsSceneV.h"
#include "scene/ScaleBarGeometry.h"
#include "stats/Rounding.h"
#include "ui_Tarvex.h"

#include <algorithm>

void Tarvex::changeViewScale()
{
    resetErrorMessage();
    setStatusWorkingAndProcess();
    changeVScale();
    setStatusIdle();
}

void Tarvex::changeVScale()
{
    m_ratio = ui->ibImgScale->value();
    m_sceneScale->positionScalebar();
    if (!m_data || !m_scene->layerItem())
        return; // no picture yet: the next load starts at ratio 1

    // The stores keep their zoom-1 pictures; the layer item shows them through a scale transform, every
    // image pixel an exact ratio x ratio square. Nothing is rescaled here.
    m_scene->setDisplayRatio(m_ratio);
    ui->gvView->setSceneRect(m_scene->sceneRect());
    changeViewClicked();

    // Pending clicks were made at the old ratio: forget them with their markers, so that no shape mixes
    // two ratios. The armed mode stays armed.
    m_scene->discardPendingClicks();

    // The redraw makes every ROI anew from its original shape, which a zoom does not change: lists sampled
    // before are handed to the new ROI where they are what sampling it would read.
    struct Sampled {
        bool valid;
        std::vector<::ROI::Values> pixels;
        std::optional<std::array<int, 4>> region;
    };
    std::vector<Sampled> before;
    before.reserve(static_cast<std::size_t>(m_scene->roiCount()));
    for (int k = 0; k < m_scene->roiCount(); ++k) {
        ::ROI &r = m_scene->roiAt(k);
        before.push_back({!r.getUpdated(), r.takePixels(), r.getSampledRect()});
    }

    redrawROI(); // sets the scene's scale, which the lines use next
    redrawCrossSec();
    m_sceneScale->setImageCoords(
        {QPointF(0, 0), QPointF(m_scene->sceneRect().width(), m_scene->sceneRect().height())});
    m_sceneScale->setRatio(m_ratio);
    redrawScaleBar();

    // Every ROI is new and samples again; those outside the image stay unsampled, as the statistics
    // refresh leaves them.
    for (int k = 0; k < m_scene->roiCount(); ++k) {
        ::ROI &r = m_scene->roiAt(k);
        if (!roiInside(r))
            continue;
        Sampled &old = before[static_cast<std::size_t>(k)];
        if (!old.valid || !sampleRoiFrom(r, old.pixels, old.region))
            sampleRoi(r);
    }
    RoiChangeClicked();
}

void Tarvex::redrawROI()
{
    m_scene->redrawROI(m_ratio);
}

void Tarvex::redrawCrossSec()
{
    m_scene->redrawCrossSec();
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
    if (!m_data) {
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
    const int y = core::scaleViewY(m_sceneScale->getScaleMode(), m_scene->getOrigHeight(), m_ratio,
                                   ui->gvView->y(), ui->gvView->height());
    ui->gvScalebarTop->move(10, y);
}
