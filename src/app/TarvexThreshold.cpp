// The threshold view and the edge inspection.
#include "app/ImageWindows.h"
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "image/EdgeView.h"
#include "image/Render.h"
#include "scene/GraphicsSceneV.h"
#include "stats/Rounding.h"
#include "ui_Tarvex.h"

#include <new>
#include <vector>

void Tarvex::createThreshClicked()
{
    const int limit = ui->ibThresh->value();
    if (limit == -1) {
        m_useThresh = false;
        changeViewClicked();
        return;
    }
    createThresholdImage(limit);
}

void Tarvex::createThresholdImage(int threshLimit)
{
    resetErrorMessage();
    if (!requireData())
        return;
    // Thresholding commutes with the nearest-neighbour enlargement of the view, so the pictures are made
    // at zoom ratio 1 and shown through the same transform as the others.
    std::vector<QImage> colors;
    colors.reserve(static_cast<std::size_t>(m_scene->pictureCount(GraphicsSceneV::Store::Color)));
    for (int i = 0; i < m_scene->pictureCount(GraphicsSceneV::Store::Color); ++i)
        colors.push_back(m_scene->pictureAt(GraphicsSceneV::Store::Color, i));
    std::vector<QImage> thresholded = core::thresholdImages(colors, threshLimit);
    for (std::size_t i = 0; i < thresholded.size(); ++i)
        if (thresholded[i].isNull() && !colors[i].isNull())
            throw std::bad_alloc(); // a picture without memory comes back empty
    // The pictures are in; the threshold view shown before stays until the new one is shown.
    std::vector<QImage> before;
    for (int i = 0; i < m_scene->pictureCount(GraphicsSceneV::Store::Threshold); ++i)
        before.push_back(m_scene->pictureAt(GraphicsSceneV::Store::Threshold, i));
    m_scene->setPixThresh(std::move(thresholded));
    if (!m_scene->showPicture(GraphicsSceneV::Store::Threshold, getScbVal())) {
        m_scene->setPixThresh(std::move(before));
        throw std::bad_alloc();
    }
    m_useThresh = true;
    changeViewClicked();
}

void Tarvex::changeEdge()
{
    resetErrorMessage();
    if (!requireData())
        return;
    const int lower = ui->ibLower->value();
    const int upper = ui->ibUpper->value();
    if (!(lower < upper)) {
        setError(T("Lower limit bigger than or equal to upper limit, please control your values!"));
        return;
    }
    const int kernel = ui->ibGDim->value();
    const double sigma = ui->dbGSig->value();
    // The edge source image: the colour rendering at zoom 1, so the windows show the layer's own size.
    const core::EdgePictures pictures =
        core::edgePictures(m_qim.value(getScbVal()), lower, upper, kernel, sigma);
    imagewindows::show(T("Orginal Gray Image"), pictures.gray);
    imagewindows::show(T("Canny without Gaussian Blur"), pictures.edges);
    if (pictures.blurred.empty()) {
        setError(T("Gaussian kernel size must be odd, please control your values!"));
        return;
    }
    imagewindows::show(T("Gaussian Blur"), pictures.blurred);
    imagewindows::show(T("Canny with Gaussian Blur. Kernel size: [%1, %2], Sigma: %3")
                           .arg(kernel)
                           .arg(kernel)
                           .arg(QString::fromStdString(core::shortestDecimal(sigma))),
                       pictures.blurredEdges);
}
