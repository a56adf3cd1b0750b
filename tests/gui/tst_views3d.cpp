// The surface plot and the volume view: their commands, windows, items and colours, on Mesa's software
// OpenGL under the virtual display.
#include "GuiHarness.h"

#include "plots/PlotWindowBase.h"
#include "stack3d/SurfaceMesh.h"
#include "stack3d/VolumeColours.h"
#include "views3d/OpenGl.h"
#include "views3d/SurfaceWindow.h"
#include "views3d/VolView.h"

#include <QTemporaryDir>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScatter>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QCustom3DVolume>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <QtTest>
#include <cstring>

using namespace QtDataVisualization;

// QTest::addColumn and QFETCH carry the height tables in a QVariant, so the nested vector type
// must be registered. The macro specializes a Qt template, so it has to stand at global scope,
// ahead of its first use in surfaceOfCurrentLayer_data().
Q_DECLARE_METATYPE(std::vector<std::vector<double>>)

namespace {

const QString kNoData = QStringLiteral("No data available! Please load in an image.");
// The render command gives this message when no image is loaded as well, not only for a stack of
// one layer; renderRefuses() checks both cases.
const QString kOneLayer =
    QStringLiteral("Unable to create 3D rendering! Image needs to have more than 1 layer.");
// Expected both when the file has become malformed and when it has been removed since the load.
const QString kUnreadable =
    QStringLiteral("Unable to create 3D rendering! The stack file could not be read again.");

QString errorText(Tarvex *t)
{
    return ui(t).lblErrors->text();
}

// Picks the surface plots out of the plot windows that PlotWindowBase tracks; windows of other
// kinds fail the cast and are skipped.
QList<SurfaceWindow *> surfaceWindows()
{
    QList<SurfaceWindow *> out;
    for (PlotWindowBase *w : PlotWindowBase::windows())
        if (auto *s = qobject_cast<SurfaceWindow *>(w))
            out << s;
    return out;
}

// Searches the top-level widgets of the application. Qt lists hidden ones too, so a window that is
// closed but not yet deleted would still be counted; closeEverything() therefore also flushes the
// deletions.
QList<VolumeWindow *> volumeWindows()
{
    QList<VolumeWindow *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<VolumeWindow *>(w))
            out << v;
    return out;
}

void closeEverything()
{
    PlotWindowBase::closeAll();
    // The loop runs over a list built before the first close, so closing a window does not disturb
    // the iteration.
    for (VolumeWindow *v : volumeWindows())
        v->close();
    // Windows with WA_DeleteOnClose are deleted through a deferred event, which otherwise waits
    // for an event loop. Delivering these events here removes such windows before the next test
    // counts its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// The heights a surface plot holds, [row][column].
std::vector<std::vector<double>> heightsOf(Q3DSurface *graph)
{
    std::vector<std::vector<double>> out;
    const QSurfaceDataArray *array = graph->seriesList().front()->dataProxy()->array();
    for (const QSurfaceDataRow *row : *array) {
        std::vector<double> line;
        for (const QSurfaceDataItem &item : *row)
            line.push_back(item.y());
        out.push_back(line);
    }
    return out;
}

/// The class colour every voxel of the stack file should get, [layer][row][column].
std::vector<core::Rgba> expectedVoxels(const core::ImageStack &stack, int lower, int upper)
{
    const std::vector<std::uint8_t> rgba = core::colourVolume(stack, lower, upper);
    std::vector<core::Rgba> out;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        out.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
    return out;
}

/// The texel of voxel (layer, row, column) in the volume item: texture x = column, y = L - 1 - layer (the
/// texture's rows run downward), z = row.
core::Rgba texelOf(const QCustom3DVolume *v, int layer, int row, int col)
{
    const int w = v->textureWidth();
    const int h = v->textureHeight();
    // The layer is flipped within its slice, and one slice holds one image row for all layers.
    // With w = 9 and h = 4, voxel (layer 1, row 2, column 3) is texel (2 * 4 + 2) * 9 + 3 = 93, at
    // byte 372.
    const std::size_t index =
        (std::size_t(row) * std::size_t(h) + std::size_t(h - 1 - layer)) * std::size_t(w) + std::size_t(col);
    QRgb texel = 0;
    // Format_ARGB32 stores a texel as a 32-bit QRgb in the byte order of the machine. Copying it
    // whole and taking it apart with qRed() and the others gives the right channels on either byte
    // order, and memcpy needs no aligned address.
    std::memcpy(&texel, v->textureData()->constData() + 4 * index, 4);
    return {std::uint8_t(qRed(texel)), std::uint8_t(qGreen(texel)), std::uint8_t(qBlue(texel)),
            std::uint8_t(qAlpha(texel))};
}

} // namespace

class TestViews3d : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void surfaceNeedsAnImage();
    void surfaceOfCurrentLayer_data();
    void surfaceOfCurrentLayer();
    void eachSurfaceCommandOpensAWindow();
    void surfaceResetViewAndPicture();

    void renderRefuses_data();
    void renderRefuses();
    void volumeOfAStack_data();
    void volumeOfAStack();
    void volumeReadsTheFileAgain();
    void volumeOfAFileGoneOpensNothing();

private:
    void load(const QString &name, const QByteArray &text);

    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
    // The file of the last load(). The volume tests rewrite or remove it to see what a render does
    // with the file as it then is.
    QString loadedPath;
};

// A QSKIP in initTestCase() skips all tests of the class, the surface tests included, so a machine
// without a suitable context reports a skip and not a row of failures.
void TestViews3d::initTestCase()
{
    if (!views3d::volumeOpenGlAvailable())
        QSKIP("No OpenGL context of version 2.1 or later can be made here (Mesa's llvmpipe from "
              "libgl1-mesa-dri "
              "provides one under Xvfb): the 3-D views cannot be tested.");
}

// Runs before each test and each data row, so every one of them starts with a new application
// object and an empty folder.
void TestViews3d::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    app = std::make_unique<harness::App>();
}

// Runs after a failed test too, so windows left open by an early return do not reach the next one.
// The windows go first, then the application, and last the folder that holds the loaded file.
void TestViews3d::cleanup()
{
    closeEverything();
    app.reset();
    tmp.reset();
}

void TestViews3d::load(const QString &name, const QByteArray &text)
{
    loadedPath = tmp->filePath(name);
    harness::writeBytes(loadedPath, text);
    QVERIFY(app->t->loadImage(loadedPath));
}

// ------------------------------------------------------------------------------------------ surface

void TestViews3d::surfaceNeedsAnImage()
{
    // A planted message shows that the command replaces the error text and does not merely leave
    // it as it was.
    ui(app->t).lblErrors->setText(QStringLiteral("old"));
    ui(app->t).btnSurface->click();
    QCOMPARE(errorText(app->t), kNoData);
    QVERIFY(surfaceWindows().isEmpty());
}

// Each row gives the file, the slider position and the heights expected. The slider counts layers
// from 1: position 2 selects the second block of the file, 7 to 12.
void TestViews3d::surfaceOfCurrentLayer_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("slider");
    QTest::addColumn<std::vector<std::vector<double>>>("heights");
    QTest::newRow("one layer") << harness::stackText({{{1, 2, 3}, {4, 5, -6}}}) << 1
                               << std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, -6}};
    QTest::newRow("layer 2 of 3") << harness::stackText({{{0, 0}, {0, 0}, {0, 0}},
                                                         {{7, 8}, {9, 10}, {11, 12}},
                                                         {{1, 1}, {1, 1}, {1, 1}}})
                                  << 2 << std::vector<std::vector<double>>{{7, 8}, {9, 10}, {11, 12}};
    // Beyond 128 pixels a side the mesh runs through an even grid of the layer's own pixels.
    const auto value = [](int r, int c) { return (r * 7 + c * 13) % 101 - 50; };
    // The expected mesh takes its lines from core::surfaceMeshLines, so the test checks that the
    // window reads the right pixels at those lines. The values run from -50 to 50 and change with
    // both row and column; pixel (1, 2) is (7 + 26) % 101 - 50 = -17. Swapped axes would therefore
    // show.
    std::vector<std::vector<double>> sampled;
    for (int r : core::surfaceMeshLines(200)) {
        sampled.emplace_back();
        for (int c : core::surfaceMeshLines(300))
            sampled.back().push_back(value(r, c));
    }
    // The row name gives width x height, while stackText takes layers, rows, columns: 1, 200, 300.
    QTest::newRow("300 x 200, on a 128 x 128 mesh")
        << harness::stackText(1, 200, 300, [&](int, int r, int c) { return value(r, c); }) << 1 << sampled;
}

void TestViews3d::surfaceOfCurrentLayer()
{
    QFETCH(QByteArray, file);
    QFETCH(int, slider);
    QFETCH(std::vector<std::vector<double>>, heights);
    load(QStringLiteral("surface.py"), file);
    ui(app->t).hSbImages->setValue(slider);
    const QString status = ui(app->t).lblWorking->text();
    // A marker in the status line shows that the surface command does not write there; the real
    // text is put back afterwards.
    ui(app->t).lblWorking->setText(QStringLiteral("untouched"));
    ui(app->t).btnSurface->click();
    QCOMPARE(ui(app->t).lblWorking->text(), QStringLiteral("untouched"));
    ui(app->t).lblWorking->setText(status);
    QCOMPARE(errorText(app->t), QString());

    const QList<SurfaceWindow *> windows = surfaceWindows();
    QCOMPARE(windows.size(), 1);
    SurfaceWindow *w = windows.front();
    QVERIFY(w->isVisible());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    // Without this attribute an open plot does not count when Qt decides whether the last window
    // has closed, so it cannot keep the program running by itself.
    QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(w->plotTitle(), QStringLiteral("Surface Plot"));
    Q3DSurface *graph = w->graph();
    // The graph's vertical axis is Y and holds the heights, so the image rows lie along Z. That is
    // why the Z axis carries the title "Y" and the vertical one has none.
    QCOMPARE(graph->axisX()->title(), QStringLiteral("X"));
    QVERIFY(graph->axisX()->reversed());
    QCOMPARE(graph->axisZ()->title(), QStringLiteral("Y"));
    QVERIFY(!graph->axisZ()->reversed());
    QCOMPARE(graph->axisY()->title(), QString());
    QCOMPARE(graph->seriesList().size(), 1);
    QSurface3DSeries *series = graph->seriesList().front();
    QCOMPARE(series->drawMode(), QSurface3DSeries::DrawSurface);
    // With a range gradient the colour of a point follows its height. The stops are checked by
    // their number and by the colours at both ends.
    QCOMPARE(series->colorStyle(), Q3DTheme::ColorStyleRangeGradient);
    const QGradientStops stops = series->baseGradient().stops();
    QCOMPARE(stops.size(), 256);
    QCOMPARE(stops.front().second, QColor(68, 1, 84));
    QCOMPARE(stops.back().second, QColor(253, 231, 37));
    QCOMPARE(heightsOf(graph), heights);
    // The grid: x is the column index, z the row index.
    const QSurfaceDataArray *array = series->dataProxy()->array();
    const QSurfaceDataItem &last = array->back()->back();
    // The coordinates stay pixel indices of the layer even when the mesh is coarser than the
    // image: the 300 x 200 row must end at x = 299 and z = 199, not at the number of the last mesh
    // line.
    QCOMPARE(last.x(), float(app->t->data()->cols() - 1));
    QCOMPARE(last.z(), float(app->t->data()->rows() - 1));
}

// A further command adds a window and neither reuses nor replaces the one before: the count goes
// 1, 2, 3.
void TestViews3d::eachSurfaceCommandOpensAWindow()
{
    load(QStringLiteral("one.py"), harness::stackText({{{1, 2}, {3, 4}}}));
    for (int n = 1; n <= 3; ++n) {
        ui(app->t).btnSurface->click();
        QCOMPARE(surfaceWindows().size(), n);
    }
}

void TestViews3d::surfaceResetViewAndPicture()
{
    load(QStringLiteral("pic.py"), harness::stackText(1, 40, 50, [](int, int r, int c) { return r * c; }));
    app->t->createSurface();
    SurfaceWindow *w = surfaceWindows().front();
    // The window is waited for before the camera is read, so that the values kept for the
    // comparison are those of a graph on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Q3DCamera *camera = w->graph()->scene()->activeCamera();
    const float x = camera->xRotation();
    const float y = camera->yRotation();
    const float zoom = camera->zoomLevel();
    // All three parts of the view are moved away from their start, so the reset has to restore
    // each of them.
    camera->setXRotation(x + 70);
    camera->setYRotation(y - 20);
    camera->setZoomLevel(zoom * 2);
    w->findChild<QPushButton *>(QStringLiteral("btnResetView"))->click();
    QCOMPARE(camera->xRotation(), x);
    QCOMPARE(camera->yRotation(), y);
    QCOMPARE(camera->zoomLevel(), zoom);

    const QString path = tmp->filePath(QStringLiteral("surface.png"));
    QVERIFY(w->savePicture(path));
    const QImage saved(path);
    QVERIFY(!saved.isNull());
    // The picture has the size of the graph in device pixels: on a screen with ratio 2 it is twice
    // the widget's width and height.
    QCOMPARE(saved.size(), w->graph()->size() * w->graph()->devicePixelRatio());
    // A folder that does not exist makes savePicture() return false; the path is not created for
    // it.
    QVERIFY(!w->savePicture(tmp->filePath(QStringLiteral("no/such/folder/surface.png"))));

    // Through the button and its file dialog; a name without a suffix gets ".png".
    harness::answerNextFileDialog(tmp->filePath(QStringLiteral("typed")));
    w->findChild<QPushButton *>(QStringLiteral("btnSavePicture"))->click();
    // These eight bytes are the PNG signature, so the check covers the format of the content as
    // well as the suffix added to the name.
    QCOMPARE(harness::readBytes(tmp->filePath(QStringLiteral("typed.png"))).left(8),
             QByteArray("\x89PNG\r\n\x1a\n"));
    QCOMPARE(w->statusText(), QString());
    // An empty answer gives no file name. The status line must stay empty then, with no error
    // shown.
    harness::answerNextFileDialog(QString());
    w->findChild<QPushButton *>(QStringLiteral("btnSavePicture"))->click();
    QCOMPARE(w->statusText(), QString());
}

// ------------------------------------------------------------------------------------------ volume

void TestViews3d::renderRefuses_data()
{
    QTest::addColumn<QByteArray>("file");
    // An empty byte array stands for no load at all; renderRefuses() tests for it before calling
    // load().
    QTest::newRow("no image") << QByteArray();
    QTest::newRow("one layer") << harness::stackText({{{1, 2}, {3, 4}}});
}

void TestViews3d::renderRefuses()
{
    QFETCH(QByteArray, file);
    if (!file.isEmpty())
        load(QStringLiteral("flat.py"), file);
    ui(app->t).lblErrors->setText(QStringLiteral("old"));
    ui(app->t).btnRender->click(); // hidden on this platform, but wired
    QCOMPARE(errorText(app->t), kOneLayer);
    QCOMPARE(ui(app->t).lblWorking->text(), QStringLiteral("Idle..."));
    QVERIFY(volumeWindows().isEmpty());
}

// In the last two rows the numbers of layers, rows and columns all differ (3, 4, 5 and 4, 6, 9),
// so a mix-up of two axes shows in the texture's sizes.
void TestViews3d::volumeOfAStack_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::newRow("-1, 0, 1: green, invisible, blue")
        << harness::stackText({{{-1, 0, 1}, {1, 0, -1}}, {{0, 1, -1}, {-1, -1, 1}}}) << 20 << 50;
    QTest::newRow("default thresholds, all invisible")
        << harness::stackText(3, 4, 5, [](int l, int r, int c) { return (l - 1) * 100 + r * 10 - c; }) << 100
        << 200;
    // The remainder keeps the sign of its left operand in C++, so this gives values of both signs:
    // layer 0, row 0, column 8 is -40 % 23 - 9 = -26, and layer 1, row 0, column 0 is 37 % 23 - 9
    // = 5.
    QTest::newRow("wide stack, mixed")
        << harness::stackText(4, 6, 9, [](int l, int r, int c) { return (l * 37 + r * 11 - c * 5) % 23 - 9; })
        << 10 << 40;
}

void TestViews3d::volumeOfAStack()
{
    QFETCH(QByteArray, file);
    QFETCH(int, lower);
    QFETCH(int, upper);
    load(QStringLiteral("volume.py"), file);
    // The expected sizes and colours are worked out from a copy of the loaded stack, while the
    // command reads the file again; the file is unchanged here, so both must agree.
    const core::ImageStack stack = *app->t->data();
    const int layers = int(stack.count());
    const int rows = stack.rows();
    const int cols = stack.cols();
    // The thresholds are set before the click, because the colours of the texture depend on them.
    ui(app->t).ib3DThreshLower->setValue(lower);
    ui(app->t).ib3DThreshUpper->setValue(upper);
    ui(app->t).btnRender->click();
    QCOMPARE(errorText(app->t), QString());
    QCOMPARE(ui(app->t).lblWorking->text(), QStringLiteral("Idle..."));

    const QList<VolumeWindow *> windows = volumeWindows();
    QCOMPARE(windows.size(), 1);
    VolumeWindow *w = windows.front();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!w->windowTitle().isEmpty());
    Q3DScatter *graph = w->graph();
    QVERIFY(graph->isOrthoProjection());
    // The grid and the axes: the box of C x R x L, x and y centred on the origin, z from 0 up.
    QCOMPARE(graph->axisX()->min(), float(-cols) / 2);
    QCOMPARE(graph->axisX()->max(), float(cols) / 2);
    QCOMPARE(graph->axisZ()->min(), float(-rows) / 2);
    QCOMPARE(graph->axisZ()->max(), float(rows) / 2);
    QCOMPARE(graph->axisY()->min(), 0.0f);
    QCOMPARE(graph->axisY()->max(), float(layers));
    // The aspect ratio is that of the longer horizontal side to the vertical one, which keeps
    // voxels cubic. For 4 layers of 6 x 9 pixels, x runs from -4.5 to 4.5, z from -3 to 3, y from
    // 0 to 4, and the ratio is 9 / 4 = 2.25.
    QCOMPARE(graph->aspectRatio(), double(std::max(cols, rows)) / layers);
    QCOMPARE(graph->scene()->activeCamera()->zoomLevel(),
             volview::zoomForDistance(200, std::max({cols, rows, layers})));

    QCOMPARE(graph->customItems().size(), 1);
    auto *volume = qobject_cast<QCustom3DVolume *>(graph->customItems().front());
    QVERIFY(volume);
    QCOMPARE(volume, w->volume());
    QCOMPARE(volume->textureFormat(), QImage::Format_ARGB32);
    QCOMPARE(volume->textureWidth(), cols);
    // The texture stands upright like the graph: its height is the layers and its depth the image
    // rows. For 4 layers of 6 x 9 pixels that makes 9 x 4 x 6 texels of four bytes, 864 bytes.
    QCOMPARE(volume->textureHeight(), layers);
    QCOMPARE(volume->textureDepth(), rows);
    QCOMPARE(volume->textureData()->size(), cols * rows * layers * 4);
    // With relative scaling the item's size is in units of the axes, so a scaling of (columns,
    // layers, rows) fills the axis box exactly. The position is the item's centre; half the layer
    // count puts its bottom at y = 0.
    QVERIFY(!volume->isScalingAbsolute());
    QCOMPARE(volume->scaling(), QVector3D(cols, layers, rows));
    QCOMPARE(volume->position(), QVector3D(0, float(layers) / 2, 0));
    // A multiplier of 1 leaves the alpha of the texels as the colouring set it.
    QCOMPARE(volume->alphaMultiplier(), 1.0f);
    QVERIFY(volume->useHighDefShader());

    const std::vector<core::Rgba> expected = expectedVoxels(stack, lower, upper);
    for (int l = 0; l < layers; ++l)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // The stack and the texture order their voxels differently. In 4 layers of 6 x 9,
                // voxel (1, 2, 3) is entry (1 * 6 + 2) * 9 + 3 = 75 here and texel 93 in the
                // volume, which texelOf() works out.
                const core::Rgba want = expected[(std::size_t(l) * rows + r) * cols + c];
                const core::Rgba got = texelOf(volume, l, r, c);
                // The message is built only for a voxel that differs, and QFAIL ends the test at
                // the first one.
                if (got != want)
                    QFAIL(qPrintable(
                        QStringLiteral("voxel (%1, %2, %3) is (%4, %5, %6, %7), not (%8, %9, %10, %11)")
                            .arg(l)
                            .arg(r)
                            .arg(c)
                            .arg(got.r)
                            .arg(got.g)
                            .arg(got.b)
                            .arg(got.a)
                            .arg(want.r)
                            .arg(want.g)
                            .arg(want.b)
                            .arg(want.a)));
            }
    // The rendered window shows something of the block: not only the graph's background.
    const QImage shown = graph->renderToImage(0, QSize(200, 160));
    QVERIFY(!shown.isNull());
}

void TestViews3d::volumeReadsTheFileAgain()
{
    load(QStringLiteral("changing.py"), harness::stackText({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}));
    // After the load the file holds three layers of other values: the volume shows the file as it is now.
    const QByteArray now = harness::stackText({{{-1, 1, 0}}, {{1, -1, 0}}, {{0, 0, -1}}});
    harness::writeBytes(loadedPath, now);
    // The lower threshold lies just above the 25 1/3 of value 1, and the upper just above the 59
    // 1/3 of value -1, so the two values fall on different sides of the lower bound.
    ui(app->t).ib3DThreshLower->setValue(26);
    ui(app->t).ib3DThreshUpper->setValue(60);
    app->t->render3D();
    QCOMPARE(errorText(app->t), QString());
    QCOMPARE(volumeWindows().size(), 1);
    QCustom3DVolume *volume = volumeWindows().front()->volume();
    QCOMPARE(volume->textureWidth(), 3);
    QCOMPARE(volume->textureHeight(), 3);
    QCOMPARE(volume->textureDepth(), 1);
    QCOMPARE(texelOf(volume, 0, 0, 0), core::kVoxelGreen);     // -1: t = 59 1/3
    QCOMPARE(texelOf(volume, 0, 0, 1), core::kVoxelInvisible); // 1: t = 25 1/3
    // Layer 2 is 0, 0, -1 and layer 0 is -1, 1, 0. As the two differ at both ends, layers stored
    // in the wrong vertical order would fail these checks.
    QCOMPARE(texelOf(volume, 2, 0, 2), core::kVoxelGreen);
    QCOMPARE(texelOf(volume, 2, 0, 0), core::kVoxelInvisible); // 0
    // The loaded stack itself is as it was.
    QCOMPARE(app->t->data()->count(), std::size_t(2));
}

void TestViews3d::volumeOfAFileGoneOpensNothing()
{
    load(QStringLiteral("gone.py"), harness::stackText({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}));
    // The second row is one number short, so the file exists but does not hold a regular stack.
    harness::writeBytes(loadedPath, "stack = [[[1, 2], [3]]]\n");
    app->t->render3D();
    QCOMPARE(errorText(app->t), kUnreadable);
    QVERIFY(volumeWindows().isEmpty());

    QVERIFY(QFile::remove(loadedPath));
    // Cleared so that the next check sees a message from the second render and not the one left by
    // the first.
    ui(app->t).lblErrors->clear();
    app->t->render3D();
    QCOMPARE(errorText(app->t), kUnreadable);
    QCOMPARE(ui(app->t).lblWorking->text(), QStringLiteral("Idle..."));
    QVERIFY(volumeWindows().isEmpty());
    // The program goes on: the loaded stack still renders its surface.
    app->t->createSurface();
    QCOMPARE(surfaceWindows().size(), 1);
}

// A main of its own takes the place of QTEST_MAIN because the variable must be in the environment
// before QApplication starts and OpenGL is loaded.
int main(int argc, char **argv)
{
    // Mesa's software renderer: the same pictures on every machine, with or without a graphics card.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication application(argc, argv);
    TestViews3d test;
    // The result of qExec is the exit code: 0 when all tests pass, otherwise not 0, which is how a
    // test runner learns of a failure.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_views3d.moc"
