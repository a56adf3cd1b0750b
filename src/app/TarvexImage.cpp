// Loading an image, browsing its layers, the colour/grey choice and the pointer position.
#include "app/CommandGuard.h"
#include "app/ScaleBarPanel.h"
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "app/ThresholdPanel.h"
#include "image/ImageReader.h"
#include "image/Render.h"
#include "image/StackFile.h"
#include "model/DroppedFile.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"
#include "ui_Tarvex.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPixmapItem>

#include <new>

void Tarvex::prepareLoad()
{
    setStatusWorking();
    m_scaleBar->loadStarts();
    resetErrorMessage();
}

void Tarvex::loadImageClicked()
{
    prepareLoad();
    const QString filter =
        QStringLiteral("Image Files(*.spe %1 *.tiff)").arg(QLatin1String(core::kStackExtensionPattern));
    const QString path = QFileDialog::getOpenFileName(nullptr, T("Select Image"), QString(), filter);
    if (path.isEmpty()) {
        setError(T(msg::invalidFile));
        setStatusIdle();
        return;
    }
    loadImage(path);
}

bool Tarvex::filesDropped(const QList<QUrl> &urls)
{
    const std::optional<QString> path = core::droppedFile(urls);
    if (!path) {
        setError(T(msg::dropOneFile));
        return false;
    }
    loadImage(*path);
    return true;
}

core::ImageStack Tarvex::getData(const QString &path)
{
    return core::readImageFile(path);
}

void Tarvex::resetImage(bool dropData)
{
    m_scene->removeEverything();
    m_scene->clearPixmaps();
    if (dropData) {
        m_model->clear();
    } else {
        m_model->clearRois();
        m_model->clearLines();
    }
    refreshRoiAndStat();
    refreshCrossStat();
    m_threshold->reset();
    if (dropData) {
        m_qim.clear();
        m_scene->setOrigWidth(0);
        m_scene->setOrigHeight(0);
        ui->lblImageNr->clear();
        m_imagePath.clear();
    }
}

bool Tarvex::loadImage(const QString &path)
{
    prepareLoad();
    if (ui->gvView->scene() && !ui->gvView->scene()->items().isEmpty())
        resetImage(false);

    core::ImageStack stack;
    try {
        stack = getData(path);
    } catch (const std::exception &) {
        resetImage(true);
        setError(T(msg::invalidFile));
        setStatusIdle();
        return false;
    }
    return showStack(std::move(stack), path);
}

bool Tarvex::showStack(core::ImageStack stack, const QString &path)
{
    setStatusWorking();
    if (m_scene->layerItem())
        resetImage(false);
    std::vector<core::RenderedLayer> pictures;
    try {
        pictures = core::renderStack(stack);
    } catch (const std::exception &) {
        resetImage(true);
        setError(T(msg::invalidFile));
        setStatusIdle();
        return false;
    }

    const QSize size = pictures.front().color.size();
    m_model->setStack(std::make_shared<const core::ImageStack>(std::move(stack)), size);
    m_imagePath = path;
    m_qim.clear();
    m_qim.reserve(static_cast<int>(pictures.size()));
    std::vector<QImage> colors;
    std::vector<QImage> grays;
    colors.reserve(pictures.size());
    grays.reserve(pictures.size());
    for (auto &p : pictures) {
        m_qim << p.color;
        colors.push_back(std::move(p.color));
        grays.push_back(std::move(p.gray));
    }
    pictures.clear();
    m_scene->setPictures(std::move(colors), std::move(grays));

    const int layers = static_cast<int>(data()->count());
    m_scene->addBaseItems(m_scene->getPixColorAt(layers - 1));

    const QRectF rect(0, 0, size.width(), size.height());
    m_scene->setSceneRect(rect);
    ui->gvView->setScene(m_scene);
    ui->gvView->setSceneRect(rect);
    ui->gvView->show();
    m_scene->setOrigWidth(size.width());
    m_scene->setOrigHeight(size.height());

    if (layers == 1) {
        ui->hSbImages->setMaximum(1);
        ui->hSbImages->setMinimum(1);
    } else {
        ui->hSbImages->setValue(ui->hSbImages->minimum());
        ui->hSbImages->setMaximum(layers);
        ui->hSbImages->setMinimum(1);
        if (!sliderConnected) {
            commands::wire(ui->hSbImages, &QScrollBar::valueChanged, this, &Tarvex::imgScaleBarChanged);
            sliderConnected = true;
        }
    }
    ui->lblImageNr->setText(QStringLiteral("%1\\%2").arg(ui->hSbImages->value()).arg(layers));

    m_scaleBar->imageShown(rect);
    changeViewClicked();
    ui->ibImgScale->setValue(1);
    setStatusIdle();
    return true;
}

void Tarvex::imgScaleBarChanged()
{
    if (!data() || !m_scene->layerItem())
        return;
    const int i = getScbVal();
    if (i < 0 || i >= static_cast<int>(data()->count()))
        return;
    ui->lblImageNr->setText(QStringLiteral("%1\\%2").arg(i + 1).arg(data()->count()));
    changeViewClicked();
    refreshRoiAndStat();
    refreshCrossStat();
}

void Tarvex::changeViewClicked()
{
    if (!data() || !m_scene->layerItem()) {
        setError(T(msg::noData));
        ui->cbView->setChecked(false);
        return;
    }
    using Store = GraphicsSceneV::Store;
    const Store store =
        m_threshold->useThresh() ? Store::Threshold : (ui->cbView->isChecked() ? Store::Gray : Store::Color);
    if (!m_scene->showPicture(store, getScbVal()))
        throw std::bad_alloc();
}

void Tarvex::setMouseMovement(int x, int y)
{
    QVector<double> coord{double(x), double(y)};
    getOriginalCoord(coord);
    ui->lblMousePos->setText(
        QStringLiteral("x = %1, y = %2").arg(coord[0], 0, 'f', 1).arg(coord[1], 0, 'f', 1));
}
