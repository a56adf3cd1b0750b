#include "views3d/VolView.h"

#include "image/StackFile.h"

#include <QVBoxLayout>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScatter>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/QCustom3DVolume>
#include <QtDataVisualization/QValue3DAxis>
#include <QtDataVisualization/qutils.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace QtDataVisualization;

namespace {

// The graph's surface format, without antialiasing.
const QSurfaceFormat &noAntialiasing()
{
    static const QSurfaceFormat format = qDefaultSurfaceFormat(false);
    return format;
}

// The view's starting angles: 45 degrees around the vertical axis, 30 degrees above the x-y plane.
constexpr float kAzimuth = 45.0f;
constexpr float kElevation = 30.0f;

// The bytes of one texel of a Format_ARGB32 texture, in memory order, for each class colour.
core::ClassBytes argb32Bytes()
{
    core::ClassBytes bytes{};
    const core::Rgba colours[] = {core::kVoxelInvisible, core::kVoxelGreen, core::kVoxelBlue};
    for (std::size_t k = 0; k < 3; ++k) {
        const QRgb texel = qRgba(colours[k].r, colours[k].g, colours[k].b, colours[k].a);
        std::memcpy(bytes[k].data(), &texel, 4);
    }
    return bytes;
}

} // namespace

VolumeWindow::VolumeWindow(int layerCount, int rowCount, int colCount, QCustom3DVolume *volume)
    : QWidget(nullptr), scatter(new Q3DScatter(&noAntialiasing())), voxels(volume)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("volumeWindow"));
    setWindowTitle(tr("Volume View"));
    resize(800, 700);

    const double layers = layerCount;
    const double rows = rowCount;
    const double cols = colCount;
    scatter->setObjectName(QStringLiteral("volumeGraph"));
    // Volumes are drawn in orthographic projection only.
    scatter->setOrthoProjection(true);
    scatter->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
    scatter->setSelectionMode(QAbstract3DGraph::SelectionNone);
    // The grid and the axes: the box of the block, one scale on every axis (the horizontal axes follow
    // their ranges; the vertical one is set to match).
    scatter->axisX()->setRange(float(-cols / 2), float(cols / 2));
    scatter->axisZ()->setRange(float(-rows / 2), float(rows / 2));
    scatter->axisY()->setRange(0.0f, float(layers));
    scatter->setHorizontalAspectRatio(0.0);
    scatter->setAspectRatio(std::max(cols, rows) / layers);

    scatter->addCustomItem(voxels);

    Q3DCamera *camera = scatter->scene()->activeCamera();
    const float zoom = volview::zoomForDistance(volview::kCameraDistance, std::max({cols, rows, layers}));
    camera->setMinZoomLevel(std::min(10.0f, zoom));
    camera->setMaxZoomLevel(std::max(500.0f, zoom));
    camera->setCameraPosition(kAzimuth, kElevation, zoom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *container = QWidget::createWindowContainer(scatter, this);
    container->setObjectName(QStringLiteral("volumeContainer"));
    layout->addWidget(container);
}

VolumeWindow::~VolumeWindow() = default;

namespace volview {

float zoomForDistance(double distance, double extent)
{
    // tan 30 degrees = 1 / sqrt(3)
    const double share = extent * std::sqrt(3.0) / (2 * distance);
    return float(100 * share / kBoxShareAtZoom100);
}

VolumeWindow *render(const QString &stack_file, int lower, int upper)
{
    // The file is read and the volume coloured before the window is made, so that a file that cannot be read
    // opens nothing.
    core::ImageStack data;
    QCustom3DVolume *volume = nullptr;
    try {
        data = core::readStackFile(stack_file);
        volume = makeGlVol(data, lower, upper);
    } catch (const core::ReadError &) {
        return nullptr;
    }
    auto *window = new VolumeWindow(static_cast<int>(data.count()), data.rows(), data.cols(), volume);
    window->show();
    return window;
}

QCustom3DVolume *makeGlVol(const core::ImageStack &data, int lower, int upper)
{
    const int layers = static_cast<int>(data.count());
    const int rows = data.rows();
    const int cols = data.cols();
    const std::size_t voxels = data.count() * std::size_t(rows) * std::size_t(cols);
    if (voxels == 0 || voxels > std::size_t(INT_MAX) / 4)
        throw core::ReadError("The stack does not fit one volume");

    // The graph shows a texture's rows (y) from the top down and its slices (z) from the front to the back:
    // the rows run down through the layers and the slices through the rows of the stack, so that layer 0
    // lies at the bottom and row 0 at the front of the block. Texture line (layer l, row r) is line
    // r * L + (L - 1 - l).
    auto *texture = new QVector<uchar>(static_cast<int>(voxels * 4));
    const core::VoxelLayout layout{layers - 1, -1, layers};
    core::colourVolumeInto(data, lower, upper, layout, argb32Bytes(), texture->data());

    auto *volume = new QCustom3DVolume;
    volume->setObjectName(QStringLiteral("volume"));
    volume->setTextureFormat(QImage::Format_ARGB32);
    volume->setTextureDimensions(cols, layers, rows);
    volume->setTextureData(texture);
    // Moved by (-C/2, -R/2, 0): centred on the origin across, standing on z = 0.
    volume->setScalingAbsolute(false);
    volume->setScaling(QVector3D(float(cols), float(layers), float(rows)));
    volume->setPosition(QVector3D(0.0f, float(layers) / 2, 0.0f));
    // Every texel sampled, each a uniform block (the texture is never interpolated), alpha as opacity.
    volume->setUseHighDefShader(true);
    volume->setAlphaMultiplier(1.0f);
    volume->setPreserveOpacity(true);
    return volume;
}

} // namespace volview
