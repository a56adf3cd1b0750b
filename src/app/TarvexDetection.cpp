// The automatic spot detection.
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "roi/SpotDetection.h"
#include "scene/GraphicsSceneV.h"
#include "ui_Tarvex.h"

#include <QScopedValueRollback>

#include <array>
#include <optional>
#include <vector>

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

    // The ROIs there before keep their lists through the redraw below; when adding the spots fails, the
    // spots added so far go again and the ROIs before stay as they were.
    struct Kept {
        bool valid;
        std::vector<::ROI::Values> pixels;
        std::optional<std::array<int, 4>> region;
    };
    const int count = m_scene->roiCount();
    std::vector<Kept> kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        ::ROI &r = m_scene->roiAt(k);
        kept.push_back({!r.getUpdated(), r.takePixels(), r.getSampledRect()});
    }
    // Rectangles with corners between pixels are read anew after the redraw, from the corners it drew.
    const auto giveBack = [&](bool exactOnly) {
        for (int k = 0; k < count && k < m_scene->roiCount(); ++k) {
            Kept &old = kept[static_cast<std::size_t>(k)];
            ::ROI &r = m_scene->roiAt(k);
            if (exactOnly && r.getType() == ROIType::Rectangle && r.hasRealCorners())
                continue;
            if (old.valid && sampleRoiFrom(r, old.pixels, old.region))
                old.valid = false; // handed on
        }
    };
    try {
        {
            // The scene announces every polygon; the tables are rebuilt once below, not once per polygon.
            const QScopedValueRollback<bool> quiet(addingSpots, true);
            for (const QVector<QPoint> &c : spots)
                doDetection(c, minWidth, minHeight);
        }
        redrawROI();
        giveBack(true);
        refreshStats();
    } catch (...) {
        while (m_scene->roiCount() > count)
            m_scene->deleteRoi(m_scene->roiCount() - 1);
        giveBack(false);
        refreshStats();
        throw;
    }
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
    m_scene->addPoly(c, minWidth, minHeight);
}
