// Commands that fail half-way: whatever leaves a command is reported in the error line in one sentence,
// the status returns to idle, the ROIs, lines, settings and the picture shown stay as they were, and the
// next command works.
#include "AllocationProbe.h"
#include "GuiHarness.h"
#include "TestFiles.h"

#include "app/CommandGuard.h"
#include "app/ImageWindows.h"
#include "plots/PlotWindowBase.h"
#include "views3d/OpenGl.h"

#include <QGraphicsPixmapItem>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <optional>
#include <stdexcept>

namespace {

const QString kNoMemory = QStringLiteral("Not enough memory for this command.");
const QString kImageProcessing = QStringLiteral("The image processing of this command failed.");
const QString kFailed = QStringLiteral("This command could not be completed.");
const QString kIdle = QStringLiteral("Idle...");
const QString kRenderReadFailed =
    QStringLiteral("Unable to create 3D rendering! The stack file could not be read again.");

constexpr int kLayers = 3;
constexpr int kRows = 96;
constexpr int kCols = 640;

/// A bright block on a dim ramp: the spot detection finds the block on every layer.
qlonglong valueAt(int layer, int r, int c)
{
    const bool block = r >= 30 && r < 60 && c >= 400 && c < 500;
    return block ? 5000 + layer : (r + c + layer) % 40;
}

/// While alive, every matrix OpenCV allocates larger than the limit fails as OpenCV's own allocator fails
/// when memory runs out: with a cv::Exception of code StsNoMem.
class MatAllocationLimit : public cv::MatAllocator {
public:
    explicit MatAllocationLimit(std::size_t bytes) : limit(bytes), previous(cv::Mat::getDefaultAllocator())
    {
        cv::Mat::setDefaultAllocator(this);
    }
    ~MatAllocationLimit() override { cv::Mat::setDefaultAllocator(previous); }
    MatAllocationLimit(const MatAllocationLimit &) = delete;
    MatAllocationLimit &operator=(const MatAllocationLimit &) = delete;

    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        std::size_t bytes = CV_ELEM_SIZE(type);
        for (int i = 0; i < dims; ++i)
            bytes *= static_cast<std::size_t>(sizes[i]);
        if (!data && bytes > limit)
            CV_Error(cv::Error::StsNoMem, "Failed to allocate memory");
        return previous->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData *data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return previous->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData *data) const override { previous->deallocate(data); }

private:
    std::size_t limit;
    cv::MatAllocator *previous;
};

enum class Command {
    ShowAxes,
    DetectRoi,
    Edges,
    Surface,
    Render3d,
    Threshold,
    Zoom,
    Histogram,
    Chart,
    Export
};
/// How the command is made to fail.
enum class Failure {
    Memory,    ///< every block larger than the pictures and lists of the command needs is refused
    NewMemory, ///< every C++ object or container larger than 512 bytes is refused, Qt's own arrays are not
    OpenCv,    ///< OpenCV cannot allocate a matrix larger than 1 kB
};

/// Everything a failed command must leave as it was.
struct State {
    int rois = 0;
    QVector<QVector<QPointF>> roiShapes;
    std::vector<std::vector<ROI::Values>> roiValues;
    int lines = 0;
    QVector<QVector<QPoint>> lineEnds;
    std::vector<std::vector<std::vector<qint64>>> profiles;
    int ratio = 0;
    int zoomBox = 0;
    int layer = 0;
    bool threshold = false;
    bool grey = false;
    QImage shown;
    int sceneItems = 0;
    int roiRows = 0;
    int statRows = 0;
    int lineRows = 0;
    int windows = 0;
};

int visibleWindows(const QWidget *main)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += (w != main && w->isVisible()) ? 1 : 0;
    return n;
}

State stateOf(Tarvex *t)
{
    State s;
    GraphicsSceneV *scene = t->scene();
    const MeasurementModel *model = t->model();
    s.rois = model->roiCount();
    for (int k = 0; k < s.rois; ++k) {
        s.roiShapes << model->roiAt(k).getOriginalCoord();
        s.roiValues.push_back(model->roiAt(k).getPixels());
    }
    s.lines = model->lineCount();
    for (int k = 0; k < s.lines; ++k) {
        const CrossSection &cs = model->lineAt(k);
        s.lineEnds << cs.getOriginalCoord();
        std::vector<std::vector<qint64>> profile;
        for (int l = 0; l < cs.getPixelValLen(); ++l)
            profile.emplace_back(cs.getPixelValAt(l).begin(), cs.getPixelValAt(l).end());
        s.profiles.push_back(std::move(profile));
    }
    s.ratio = t->ratio();
    s.zoomBox = ui(t).ibImgScale->value();
    s.layer = ui(t).hSbImages->value();
    s.threshold = t->useThresh();
    s.grey = ui(t).cbView->isChecked();
    s.shown = scene->layerItem() ? scene->layerItem()->pixmap().toImage() : QImage();
    s.sceneItems = scene->items().size();
    s.roiRows = ui(t).tblROI->rowCount();
    s.statRows = ui(t).tblAvgStat->rowCount();
    s.lineRows = ui(t).tblCrossSec->rowCount();
    s.windows = visibleWindows(t->mainWindow());
    return s;
}

void compareStates(const State &after, const State &before)
{
    QCOMPARE(after.rois, before.rois);
    QCOMPARE(after.roiShapes, before.roiShapes);
    QVERIFY2(after.roiValues == before.roiValues, "the sampled ROI values changed");
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.lineEnds, before.lineEnds);
    QVERIFY2(after.profiles == before.profiles, "the line profiles changed");
    QCOMPARE(after.ratio, before.ratio);
    QCOMPARE(after.zoomBox, before.zoomBox);
    QCOMPARE(after.layer, before.layer);
    QCOMPARE(after.threshold, before.threshold);
    QCOMPARE(after.grey, before.grey);
    QCOMPARE(after.shown, before.shown);
    QCOMPARE(after.sceneItems, before.sceneItems);
    QCOMPARE(after.roiRows, before.roiRows);
    QCOMPARE(after.statRows, before.statRows);
    QCOMPARE(after.lineRows, before.lineRows);
    QCOMPARE(after.windows, before.windows);
}

void closeWindows()
{
    PlotWindowBase::closeAll();
    imagewindows::closeAll();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible() && !qobject_cast<QMainWindow *>(w))
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Failure)

class TestCommandGuard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedCommandChangesNothing_data();
    void failedCommandChangesNothing();
    void sentences_data();
    void sentences();
    void failureInsideANestedCommandStopsTheOuterOne();
    void wiringTwiceRunsEachCommandOnce();

private:
    /// Loads the stack and adds a rectangle, a polygon and a line at zoom 1; then zoom 2 and layer 2.
    void prepare();
    /// Selects what the command needs and runs it; `arm` starts the failure at the last moment.
    void run(Command command, const std::function<void()> &arm);
    void checkSucceeded(Command command, const State &before);

    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestCommandGuard::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    app = std::make_unique<harness::App>();
}

void TestCommandGuard::cleanup()
{
    closeWindows();
    app.reset();
    tmp.reset();
}

void TestCommandGuard::prepare()
{
    Tarvex *t = app->t;
    const QString path = tmp->filePath(QStringLiteral("stack.py"));
    harness::writeBytes(path, harness::stackText(kLayers, kRows, kCols, valueAt));
    QVERIFY(t->loadImage(path));
    GraphicsSceneV *scene = t->scene();
    ui(t).twViewStat->setCurrentIndex(0);

    ui(t).cbROI->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    scene->press(QPointF(10, 8));
    scene->press(QPointF(300, 90));
    ui(t).cbROI->setCurrentIndex(1);
    ui(t).btnAddROI->click();
    for (QPointF p : {QPointF(320, 5), QPointF(630, 10), QPointF(620, 90), QPointF(330, 85), QPointF(321, 6)})
        scene->press(p);
    ui(t).btnAddCrossSec->click();
    scene->press(QPointF(5, 40));
    scene->press(QPointF(635, 45));
    QCOMPARE(t->model()->roiCount(), 2);
    QCOMPARE(t->model()->lineCount(), 1);

    ui(t).ibImgScale->setValue(2);
    ui(t).hSbImages->setValue(2);
    QCOMPARE(t->ratio(), 2);
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestCommandGuard::run(Command command, const std::function<void()> &arm)
{
    Tarvex *t = app->t;
    const auto select = [](DataTable *table) { table->setCurrentCell(0, 0); };
    switch (command) {
    case Command::ShowAxes:
        arm();
        ui(t).btnShowAxis->click();
        break;
    case Command::DetectRoi:
        ui(t).ibThreshDetect->setValue(128);
        arm();
        ui(t).btnDetectROI->click();
        break;
    case Command::Edges:
        ui(t).ibLower->setValue(20);
        ui(t).ibUpper->setValue(60);
        ui(t).ibGDim->setValue(3);
        arm();
        ui(t).btnCanny->click();
        break;
    case Command::Surface:
        arm();
        ui(t).btnSurface->click();
        break;
    case Command::Render3d:
        arm();
        ui(t).btnRender->click(); // hidden on this platform, but wired
        break;
    case Command::Threshold:
        ui(t).ibThresh->setValue(100);
        arm();
        ui(t).btnThresh->click();
        break;
    case Command::Zoom:
        arm();
        ui(t).ibImgScale->setValue(3);
        break;
    case Command::Histogram:
        ui(t).twViewStat->setCurrentIndex(1);
        select(ui(t).tblAvgStat);
        arm();
        ui(t).btnHist->click();
        break;
    case Command::Chart:
        select(ui(t).tblCrossSec);
        arm();
        ui(t).btnCreateCrossChart->click();
        break;
    case Command::Export:
        ui(t).twViewStat->setCurrentIndex(1);
        select(ui(t).tblAvgStat);
        // The dialog opens files that exist. It is answered before the failure starts: the writing fails.
        harness::writeBytes(tmp->filePath(QStringLiteral("export.csv")), QByteArray());
        harness::answerNextFileDialog(tmp->filePath(QStringLiteral("export.csv")), arm);
        ui(t).btnExport->click();
        break;
    }
}

void TestCommandGuard::checkSucceeded(Command command, const State &before)
{
    Tarvex *t = app->t;
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).lblWorking->text(), kIdle);
    const auto windowTitled = [](const QString &title) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title)
                return true;
        return false;
    };
    switch (command) {
    case Command::ShowAxes:
        QVERIFY(t->dialog());
        break;
    case Command::DetectRoi:
        QVERIFY(t->model()->roiCount() > before.rois);
        break;
    case Command::Edges:
        QVERIFY(windowTitled(QStringLiteral("Canny without Gaussian Blur")));
        break;
    case Command::Surface:
    case Command::Render3d:
        QCOMPARE(visibleWindows(t->mainWindow()), before.windows + 1);
        break;
    case Command::Threshold:
        QVERIFY(t->useThresh());
        break;
    case Command::Zoom:
        QCOMPARE(t->ratio(), 3);
        break;
    case Command::Histogram:
        // The failed command counted no window.
        QVERIFY(windowTitled(QStringLiteral("Histogram 0")));
        break;
    case Command::Chart:
        QVERIFY(windowTitled(QStringLiteral("Cross Section Plot 0")));
        break;
    case Command::Export:
        QVERIFY(QFileInfo(tmp->filePath(QStringLiteral("export.csv"))).size() > 0);
        break;
    }
}

void TestCommandGuard::failedCommandChangesNothing_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("sentence");
    // Every command fails in its C++ objects and containers. Those that make pictures and lists of the
    // stack's size fail there as well; the plots, the export and the surface hold none (the surface's
    // graph allocates in the OpenGL driver, which does not survive a refused block). The threshold view
    // makes one picture of the layer shown and holds no container of the stack's size.
    const std::pair<const char *, Command> commands[] = {
        {"Show Axes", Command::ShowAxes},
        {"Detect ROI", Command::DetectRoi},
        {"Edge Detecion", Command::Edges},
        {"Create Surface", Command::Surface},
        {"3-D rendering", Command::Render3d},
        {"threshold view", Command::Threshold},
        {"zoom", Command::Zoom},
        {"Create Histogram", Command::Histogram},
        {"Create Chart", Command::Chart},
        {"Export", Command::Export},
    };
    for (const auto &[name, c] : commands) {
        // The volume view reads the file again and reports every failure of that reading itself.
        const QString sentence = c == Command::Render3d ? kRenderReadFailed : kNoMemory;
        const bool small =
            c == Command::Histogram || c == Command::Chart || c == Command::Export || c == Command::Surface;
        if (!small)
            QTest::addRow("%s, memory", name) << c << Failure::Memory << sentence;
        if (c != Command::Threshold)
            QTest::addRow("%s, C++ objects", name) << c << Failure::NewMemory << sentence;
    }
    // OpenCV's allocation failure is a lack of memory too.
    QTest::newRow("Detect ROI, OpenCV") << Command::DetectRoi << Failure::OpenCv << kNoMemory;
    QTest::newRow("Edge Detecion, OpenCV") << Command::Edges << Failure::OpenCv << kNoMemory;
}

void TestCommandGuard::failedCommandChangesNothing()
{
    QFETCH(Command, command);
    QFETCH(Failure, failure);
    QFETCH(QString, sentence);
    if (failure != Failure::OpenCv && !harness::AllocationLimit::enforced())
        QSKIP("Allocations cannot be made to fail in this build (AddressSanitizer owns malloc).");
    if (command == Command::Surface && !views3d::openGlAvailable())
        QSKIP("No OpenGL context can be made here: the surface plot cannot be opened.");
    if (command == Command::Render3d && !views3d::volumeOpenGlAvailable())
        QSKIP("No OpenGL context of version 2.1 or later can be made here: the volume cannot be opened.");

    prepare();
    if (QTest::currentTestFailed())
        return;
    Tarvex *t = app->t;
    if (command == Command::Chart)
        ui(t).twViewStat->setCurrentIndex(0);
    const State before = stateOf(t);

    std::optional<harness::AllocationLimit> memoryLimit;
    std::optional<MatAllocationLimit> matLimit;
    run(command, [&] {
        using Scope = harness::AllocationLimit::Scope;
        switch (failure) {
        case Failure::Memory:
            // Larger than anything a click needs; smaller than every picture and list of the stack. The
            // edge pictures are one byte a pixel. A zoom and a detection keep the samples that still hold
            // and allocate no list of the stack: they fail at what they make, the line's profiles (5 KB a
            // layer) and the new polygons.
            memoryLimit.emplace(command == Command::Edges                                   ? 32 * 1024
                                : command == Command::Zoom || command == Command::DetectRoi ? 4 * 1024
                                                                                            : 128 * 1024,
                                Scope::Everything);
            break;
        case Failure::NewMemory:
            memoryLimit.emplace(512, Scope::NewOnly);
            break;
        case Failure::OpenCv:
            matLimit.emplace(1024);
            break;
        }
    });
    memoryLimit.reset();
    matLimit.reset();
    QVERIFY2(!QTest::currentTestFailed(), "the command could not be run");

    QCOMPARE(ui(t).lblErrors->text(), sentence);
    QCOMPARE(ui(t).lblWorking->text(), kIdle);
    compareStates(stateOf(t), before);
    if (QTest::currentTestFailed())
        return;

    // The program goes on: the same command works now.
    run(command, [] {});
    checkSucceeded(command, before);
}

void TestCommandGuard::sentences_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("std::bad_alloc") << 0 << kNoMemory;
    QTest::newRow("OpenCV out of memory") << 1 << kNoMemory;
    QTest::newRow("OpenCV refuses its input") << 2 << kImageProcessing;
    QTest::newRow("other std::exception") << 3 << kFailed;
    QTest::newRow("not a std::exception") << 4 << kFailed;
}

void TestCommandGuard::sentences()
{
    QFETCH(int, kind);
    QFETCH(QString, sentence);
    Tarvex *t = app->t;
    t->setStatusWorking();
    const bool ended = commands::run(*t, [kind] {
        switch (kind) {
        case 0:
            throw std::bad_alloc();
        case 1:
            CV_Error(cv::Error::StsNoMem, "Failed to allocate memory");
        case 2: {
            cv::Mat empty;
            cv::Mat grey;
            cv::cvtColor(empty, grey, cv::COLOR_BGR2GRAY); // OpenCV asserts its input is not empty
            break;
        }
        case 3:
            throw std::runtime_error("multi-line\ntext");
        default:
            throw 42;
        }
    });
    QVERIFY(!ended);
    QCOMPARE(ui(t).lblErrors->text(), sentence);
    QCOMPARE(ui(t).lblWorking->text(), kIdle);

    // A command that ends well reports nothing.
    ui(t).lblErrors->clear();
    QVERIFY(commands::run(*t, [] {}));
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestCommandGuard::failureInsideANestedCommandStopsTheOuterOne()
{
    Tarvex *t = app->t;
    bool outerWentOn = false;
    const bool ended = commands::run(*t, [&] {
        commands::run(*t, [] { throw std::bad_alloc(); });
        outerWentOn = true;
    });
    QVERIFY(!ended);
    QVERIFY(!outerWentOn);
    QCOMPARE(ui(t).lblErrors->text(), kNoMemory);

    // The guard is ready for the next command.
    ui(t).lblErrors->clear();
    QVERIFY(!commands::run(*t, [] { throw std::runtime_error("x"); }));
    QCOMPARE(ui(t).lblErrors->text(), kFailed);
}

void TestCommandGuard::wiringTwiceRunsEachCommandOnce()
{
    prepare();
    if (QTest::currentTestFailed())
        return;
    Tarvex *t = app->t;
    t->setButtonAction();
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).tblROI->setCurrentCell(0, 0);
    ui(t).btnCopyROI->click();
    QCOMPARE(t->model()->roiCount(), 3);
}

/// Events are Qt's work, not the command's: Qt does not survive a refused block in its event handlers (a
/// command that waits for a dialog runs them), so the limit pauses while an event is delivered.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const harness::AllocationLimit::Pause pause;
        return QApplication::notify(receiver, event);
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCommandGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_command_guard.moc"
