// Loading an image, browsing its layers, the colour/grey choice and the pointer position.
#include "app/ScaleBarPanel.h"
#include "app/StatusLine.h"
#include "app/TarvexController.h"
#include "app/Texts.h"
#include "app/ThresholdPanel.h"
#include "base/Rounding.h"
#include "commands/CommandGuard.h"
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
#include <QSignalBlocker>

#include <new>

void Tarvex::prepareLoad()
{
    m_status->working();
    m_scaleBar->loadStarts();
    m_status->clearError();
}

void Tarvex::loadImageClicked()
{
    prepareLoad();
    const QString filter =
        QStringLiteral("Image Files(*.spe %1 *.tiff)").arg(QLatin1String(core::kStackExtensionPattern));
    const QString path = QFileDialog::getOpenFileName(nullptr, T("Select Image"), QString(), filter);
    if (path.isEmpty()) {
        m_status->setError(T(msg::invalidFile));
        m_status->idle();
        return;
    }
    loadImage(path);
}

bool Tarvex::filesDropped(const QList<QUrl> &urls)
{
    const std::optional<QString> path = core::droppedFile(urls);
    if (!path) {
        m_status->setError(T(msg::dropOneFile));
        return false;
    }
    loadImage(*path);
    return true;
}

core::ImageStack Tarvex::getData(const QString &path)
{
    return core::readImageFile(path, m_readAllFrames ? core::Frames::All : core::Frames::First);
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
    m_status->setError(T(msg::invalidFile));
    m_status->idle();
    return false;
}

bool Tarvex::showStack(core::ImageStack stack, const QString &path)
{
    m_status->working();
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

    // The new image replaces the old one from here on: the scene takes its pictures, then the model the
    // stack, and every view follows.
    m_loadFailure.clear();
    m_scene->removeEverything();
    m_scene->setLayerPictures(std::move(pictures));
    m_scene->addBaseItems(QPixmap::fromImage(first));
    ui->gvView->setScene(m_scene);
    ui->gvView->show();
    m_model->setStack(std::move(shared), path);

    changeViewClicked();
    m_status->idle();
    return true;
}

void Tarvex::showStackLayers()
{
    const int layers = m_model->stack() ? static_cast<int>(m_model->stack()->count()) : 1;
    {
        const QSignalBlocker quiet(ui->hSbImages);
        ui->hSbImages->setRange(1, std::max(1, layers));
        ui->hSbImages->setValue(m_model->layer() + 1);
    }
    ui->lblImageNr->setText(QStringLiteral("%1\\%2").arg(ui->hSbImages->value()).arg(layers));
}

void Tarvex::showLayerNumber()
{
    if (!m_model->stack())
        return;
    {
        const QSignalBlocker quiet(ui->hSbImages);
        ui->hSbImages->setValue(m_model->layer() + 1);
    }
    ui->lblImageNr->setText(
        QStringLiteral("%1\\%2").arg(m_model->layer() + 1).arg(m_model->stack()->count()));
}

void Tarvex::imgScaleBarChanged()
{
    if (!m_model->stack() || !m_scene->layerItem())
        return;
    const int i = ui->hSbImages->value() - 1;
    if (i < 0 || i >= static_cast<int>(m_model->stack()->count()))
        return;
    // The picture, the tables and the label follow the model's layer.
    m_model->setLayer(i);
}

void Tarvex::changeViewClicked()
{
    if (!m_model->stack() || !m_scene->layerItem()) {
        m_status->setError(T(msg::noData));
        ui->cbView->setChecked(false);
        return;
    }
    using Store = GraphicsSceneV::Store;
    m_scene->setShownStore(m_threshold->useThresh() ? Store::Threshold
                                                    : (ui->cbView->isChecked() ? Store::Gray : Store::Color));
    m_scene->showLayer();
}

void Tarvex::setMouseMovement(int x, int y)
{
    const int r = m_model->ratio();
    ui->lblMousePos->setText(QStringLiteral("x = %1, y = %2")
                                 .arg(core::sceneToOriginal(x, r), 0, 'f', 1)
                                 .arg(core::sceneToOriginal(y, r), 0, 'f', 1));
}
