// The threshold view.
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "image/Render.h"
#include "scene/GraphicsSceneV.h"
#include "ui_Tarvex.h"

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
    m_scene->setPixThresh(core::thresholdImages(colors, threshLimit));
    m_scene->showPicture(GraphicsSceneV::Store::Threshold, getScbVal());
    m_useThresh = true;
    changeViewClicked();
}
