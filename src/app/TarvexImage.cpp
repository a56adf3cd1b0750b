// Loading an image, browsing its layers, the colour/grey choice and the pointer position.
#include "app/CommandGuard.h"
#include "app/ScaleBarPanel.h"
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "app/ThresholdPanel.h"
#include "image/ImageReader.h"
#include "image/LayerPictures.h"
#include "image/ReaderMemory.h"
#include "image/Render.h"
#include "image/StackFile.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"
#include "startup/DroppedFile.h"
#include "ui_Tarvex.h"

#include <QFile>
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
    return core::readImageFile(path, m_readAllFrames ? core::Frames::All : core::Frames::First);
}

void Tarvex::resetImage()
{
    m_scene->removeEverything();
    m_scene->clearPixmaps();
    m_model->clearRois();
    m_model->clearLines();
    refreshRoiAndStat();
    refreshCrossStat();
    m_threshold->reset();
}

bool Tarvex::loadImage(const QString &path)
{
    prepareLoad();
    core::ImageStack stack;
    try {
        stack = getData(path);
    } catch (const std::exception &e) {
        return loadFailed(path, e);
    }
    return showStack(std::move(stack), path);
}

bool Tarvex::loadFailed(const QString &path, const std::exception &failure)
{
    // A file that does not open is told in the system's words ("No such file or directory", "Is a
    // directory"); any other failure in the reader's or the renderer's, without the path they put in front.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadFailure = core::openFailureReason(file);
    } else {
        m_loadFailure = QString::fromLocal8Bit(failure.what());
        const QString prefix = path + QStringLiteral(": ");
        if (m_loadFailure.startsWith(prefix))
            m_loadFailure.remove(0, prefix.size());
        m_loadFailure = m_loadFailure.simplified();
    }
    setError(T(msg::invalidFile));
    setStatusIdle();
    return false;
}

bool Tarvex::showStack(core::ImageStack stack, const QString &path)
{
    setStatusWorking();
    // The new file is read and its first layer rendered before anything of the image shown now is touched:
    // a load that fails leaves the image, its ROIs, lines, tables, zoom and threshold view as they were.
    // The other layers' pictures are made when they are first shown.
    std::shared_ptr<const core::ImageStack> shared;
    std::shared_ptr<core::LayerPictures> pictures;
    QImage first;
    try {
        if (stack.count() == 0)
            throw core::ReadError("The stack has no layers");
        shared = std::make_shared<const core::ImageStack>(std::move(stack));
        pictures = core::LayerPictures::create(shared);
        first = pictures->color(0);
    } catch (const std::exception &e) {
        return loadFailed(path, e);
    }
    const QSize size = first.size();

    // The new image replaces the old one from here on.
    m_loadFailure.clear();
    if (!m_scene->items().isEmpty())
        resetImage();
    m_model->setStack(std::move(shared), size);
    m_imagePath = path;
    m_scene->setLayerPictures(std::move(pictures));

    const int layers = static_cast<int>(data()->count());
    m_scene->addBaseItems(QPixmap::fromImage(first));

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
    // Browsing on waits for no picture: the neighbours are made while the user looks at this one.
    m_scene->layerPictures()->prefetchAround(getScbVal());
}

void Tarvex::setMouseMovement(int x, int y)
{
    QVector<double> coord{double(x), double(y)};
    getOriginalCoord(coord);
    ui->lblMousePos->setText(
        QStringLiteral("x = %1, y = %2").arg(coord[0], 0, 'f', 1).arg(coord[1], 0, 'f', 1));
}
