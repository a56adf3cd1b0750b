// The zoom of the view and the scale bar next to the image.
#include "app/TarvexController.h"
#include "app/Texts.h"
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
        // The zoom did not change: the box shows the ratio that stays.
        const QSignalBlocker quiet(ui->ibImgScale);
        ui->ibImgScale->setValue(m_ratio);
        throw;
    }
    setStatusIdle();
}

void Tarvex::changeVScale()
{
    const int ratio = ui->ibImgScale->value();
    if (!m_data || !m_scene->layerItem()) {
        m_ratio = ratio;
        m_sceneScale->positionScalebar();
        return; // no picture yet: the next load starts at ratio 1
    }

    // The redraw makes every ROI anew from its original shape, which a zoom does not change: lists sampled
    // before are handed to the new ROI where they are what sampling it would read. ROIs inside the image
    // that still need their lists read them first, before anything changes, so that a zoom that fails
    // half-way leaves the old picture, shapes and lists.
    struct Sampled {
        bool valid;
        std::vector<::ROI::Values> pixels;
        std::optional<std::array<int, 4>> region;
    };
    for (int k = 0; k < m_scene->roiCount(); ++k) {
        ::ROI &r = m_scene->roiAt(k);
        if (r.getUpdated() && roiInside(r))
            sampleRoi(r);
    }
    std::vector<Sampled> before;
    before.reserve(static_cast<std::size_t>(m_scene->roiCount()));
    for (int k = 0; k < m_scene->roiCount(); ++k) {
        ::ROI &r = m_scene->roiAt(k);
        before.push_back({!r.getUpdated(), r.takePixels(), r.getSampledRect()});
    }
    const auto giveBack = [&] {
        for (int k = 0; k < m_scene->roiCount() && k < static_cast<int>(before.size()); ++k) {
            Sampled &old = before[static_cast<std::size_t>(k)];
            if (old.valid)
                sampleRoiFrom(m_scene->roiAt(k), old.pixels, old.region);
        }
    };
    // The same zoom-1 picture is shown at every zoom; it is shown anew first, as that may fail.
    changeViewClicked();
    bool roisRedrawn = false;
    try {
        m_scene->redrawROI(ratio); // sets the scene's scale, which the lines use next
        roisRedrawn = true;
        redrawCrossSec();
    } catch (...) {
        // A redraw that fails leaves the shapes it had; the ROIs, when already redrawn, are drawn at the old
        // ratio again, which needs no more memory than the redraw that succeeded. Then they get their lists
        // back and the zoom stays as it was.
        if (roisRedrawn)
            m_scene->redrawROI(m_ratio);
        giveBack();
        throw;
    }

    m_ratio = ratio;
    m_sceneScale->positionScalebar();
    // The stores keep their zoom-1 pictures; the layer item shows them through a scale transform, every
    // image pixel an exact ratio x ratio square. Nothing is rescaled here.
    m_scene->setDisplayRatio(m_ratio);
    ui->gvView->setSceneRect(m_scene->sceneRect());

    // Pending clicks were made at the old ratio: forget them with their markers, so that no shape mixes
    // two ratios. The armed mode stays armed.
    m_scene->discardPendingClicks();

    m_sceneScale->setImageCoords(
        {QPointF(0, 0), QPointF(m_scene->sceneRect().width(), m_scene->sceneRect().height())});
    m_sceneScale->setRatio(m_ratio);
    redrawScaleBar();

    // Every ROI is new; those outside the image stay unsampled, as the statistics refresh leaves them.
    giveBack();
    for (int k = 0; k < m_scene->roiCount(); ++k) {
        ::ROI &r = m_scene->roiAt(k);
        if (r.getUpdated() && roiInside(r))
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
