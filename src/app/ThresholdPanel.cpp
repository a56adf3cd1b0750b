// The threshold view, the edge inspection and the automatic spot detection.
#include "app/ThresholdPanel.h"

#include "app/ImageWindows.h"
#include "app/RoiPanel.h"
#include "app/StatusLine.h"
#include "app/Texts.h"
#include "base/Rounding.h"
#include "image/EdgeView.h"
#include "image/LayerPictures.h"
#include "image/Render.h"
#include "model/MeasurementModel.h"
#include "roi/SpotDetection.h"
#include "scene/GraphicsSceneV.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <new>
#include <optional>
#include <utility>
#include <vector>

ThresholdPanel::ThresholdPanel(const Widgets &widgets, const PanelContext &context,
                               std::function<void()> showLayer, RoiPanel &rois)
    : w(widgets), ctx(context), showLayer(std::move(showLayer)), rois(rois)
{
}

void ThresholdPanel::createThreshClicked()
{
    const int limit = w.ibThresh->value();
    if (limit == -1) {
        thresholdShown = false;
        showLayer();
        return;
    }
    createThresholdImage(limit);
}

void ThresholdPanel::createThresholdImage(int threshLimit)
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    // Thresholding commutes with the nearest-neighbour enlargement of the view, so the pictures are made
    // at zoom ratio 1 and shown through the same transform as the others. Each layer's is made when it is
    // first shown; the threshold view shown before stays until the new one is shown.
    core::LayerPictures &pictures = *ctx.scene.layerPictures();
    const std::optional<int> before = pictures.threshold();
    pictures.setThreshold(threshLimit);
    try {
        if (!ctx.scene.showPicture(GraphicsSceneV::Store::Threshold, ctx.model.layer()))
            throw std::bad_alloc();
    } catch (...) {
        pictures.setThreshold(before);
        throw;
    }
    thresholdShown = true;
    showLayer();
}

void ThresholdPanel::changeEdge()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    const int lower = w.ibLower->value();
    const int upper = w.ibUpper->value();
    if (!(lower < upper)) {
        ctx.status.setError(
            T("Lower limit bigger than or equal to upper limit, please control your values!"));
        return;
    }
    const int kernel = w.ibGDim->value();
    const double sigma = w.dbGSig->value();
    // The edge source image: the colour rendering at zoom 1, so the windows show the layer's own size.
    const core::EdgePictures pictures = core::edgePictures(
        ctx.scene.pictureAt(GraphicsSceneV::Store::Color, ctx.model.layer()), lower, upper, kernel, sigma);
    imagewindows::show(T("Orginal Gray Image"), pictures.gray);
    imagewindows::show(T("Canny without Gaussian Blur"), pictures.edges);
    if (pictures.blurred.empty()) {
        ctx.status.setError(T("Gaussian kernel size must be odd, please control your values!"));
        return;
    }
    imagewindows::show(T("Gaussian Blur"), pictures.blurred);
    imagewindows::show(T("Canny with Gaussian Blur. Kernel size: [%1, %2], Sigma: %3")
                           .arg(kernel)
                           .arg(kernel)
                           .arg(QString::fromStdString(core::shortestDecimal(sigma))),
                       pictures.blurredEdges);
}

void ThresholdPanel::detectROIClicked()
{
    ctx.status.clearError();
    ctx.status.workingNow();
    if (ctx.status.requireData(ctx.model))
        detectROI();
    ctx.status.idle();
}

void ThresholdPanel::detectROI()
{
    // Both sources are zoom-1 pictures, so the boundary points are original coordinates at every zoom.
    const int layer = ctx.model.layer();
    const QImage source = thresholdShown ? ctx.scene.pictureAt(GraphicsSceneV::Store::Threshold, layer)
                                         : ctx.scene.pictureAt(GraphicsSceneV::Store::Color, layer);
    const std::vector<QVector<QPoint>> spots = core::detectSpots(source, getThreshLimit(), ctx.cores);
    const int minWidth = getMinW();
    const int minHeight = getMinH();
    const int before = ctx.model.roiCount();
    try {
        // The model announces every polygon; the tables are rebuilt once below, not once per polygon.
        const auto quiet = rois.holdTables();
        for (const QVector<QPoint> &c : spots)
            doDetection(c, minWidth, minHeight);
    } catch (...) {
        // The spots added so far go again; the ROIs there before stay as they were.
        while (ctx.model.roiCount() > before)
            ctx.model.deleteRoi(ctx.model.roiCount() - 1);
        throw;
    }
    ctx.model.redrawRois();
    rois.refreshStats();
}

int ThresholdPanel::getThreshLimit() const
{
    return w.ibThreshDetect->value();
}

int ThresholdPanel::getMinW() const
{
    return w.ibMinWidth->value();
}

int ThresholdPanel::getMinH() const
{
    return w.ibMinHeight->value();
}

void ThresholdPanel::doDetection(const QVector<QPoint> &c, int minWidth, int minHeight)
{
    ctx.model.addOriginalPolygon(c, minWidth, minHeight);
    ctx.scene.clearCoord(); // a half-drawn shape does not take a detected polygon's place
}
