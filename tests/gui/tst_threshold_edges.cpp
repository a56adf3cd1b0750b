// The threshold view and the edge inspection: black-and-white pictures of every layer, and the four OpenCV
// image windows of the current layer with their titles, pictures, limits and reuse.
#include "GuiHarness.h"

#include "image/Render.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgproc.hpp>

namespace {

const QString kNoData = QStringLiteral("No data available! Please load in an image.");
const QString kLimits =
    QStringLiteral("Lower limit bigger than or equal to upper limit, please control your values!");
const QString kEvenKernel = QStringLiteral("Gaussian kernel size must be odd, please control your values!");
const QString kGray = QStringLiteral("Orginal Gray Image");
const QString kEdges = QStringLiteral("Canny without Gaussian Blur");
const QString kBlur = QStringLiteral("Gaussian Blur");

constexpr int kCols = 80;
constexpr int kRows = 60;

/// Intensities with edges in them: a ramp, a bright block and a dark bar, different on every layer.
qlonglong valueAt(int layer, int row, int col)
{
    if (col >= 20 + 5 * layer && col < 45 + 5 * layer && row >= 15 && row < 40)
        return 900;
    if (row >= 48 && row < 52)
        return 0;
    return 100 + (col * 3 + row * 2 + layer * 11) % 300;
}

/// The top-level window with this title; null when there is none.
QWidget *windowTitled(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title)
            return w;
    return nullptr;
}

/// Every OpenCV image window, shown or closed by the user.
QList<QWidget *> imageWindows()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("CvWindow"))
            out << w;
    return out;
}

/// The picture an image window shows, as its view paints it at one screen pixel per image pixel.
QImage shownPicture(QWidget *window)
{
    auto *view = window->findChild<QGraphicsView *>();
    if (!view)
        return QImage();
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// Checks that a window shows the one-channel picture `expected`, pixel for pixel, as grey colours.
void verifyPicture(QWidget *window, const cv::Mat &expected)
{
    QVERIFY(window);
    QVERIFY(window->isVisible());
    const QImage shown = shownPicture(window);
    QCOMPARE(shown.size(), QSize(expected.cols, expected.rows));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y);
            const int v = expected.at<uchar>(y, x);
            if (qRed(c) != v || qGreen(c) != v || qBlue(c) != v)
                QFAIL(qPrintable(QStringLiteral("%1: pixel (%2, %3) is %4, expected %5")
                                     .arg(window->windowTitle())
                                     .arg(x)
                                     .arg(y)
                                     .arg(qRed(c))
                                     .arg(v)));
        }
}

/// The picture area of an image window as the display holds it: what reached the screen, not a new
/// rendering. Empty where the platform cannot read its windows back.
QImage screenPicture(QWidget *window)
{
    auto *view = window->findChild<QGraphicsView *>();
    QScreen *screen = window->screen();
    if (!view || !screen)
        return QImage();
    const QPoint at = view->viewport()->mapTo(window, QPoint(0, 0));
    const QSize size = view->viewport()->size();
    return screen->grabWindow(window->winId(), at.x(), at.y(), size.width(), size.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

/// Whether `shown` is the one-channel picture `expected`, pixel for pixel, as grey colours.
bool isGreyPicture(const QImage &shown, const cv::Mat &expected)
{
    if (shown.size() != QSize(expected.cols, expected.rows))
        return false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y);
            const int v = expected.at<uchar>(y, x);
            if (qRed(c) != v || qGreen(c) != v || qBlue(c) != v)
                return false;
        }
    return true;
}

/// The grey picture of a colour picture, made by OpenCV from the picture's red, green and blue values.
cv::Mat grayOf(const QImage &color)
{
    cv::Mat rgb(color.height(), color.width(), CV_8UC3);
    for (int y = 0; y < color.height(); ++y)
        for (int x = 0; x < color.width(); ++x) {
            const QRgb c = color.pixel(x, y);
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c)));
        }
    cv::Mat gray;
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    return gray;
}

/// verifyPicture, ending the calling test at the first failure.
#define verifyShows(window, expected)                                                                        \
    do {                                                                                                     \
        verifyPicture(window, expected);                                                                     \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

} // namespace

class TestThresholdEdges : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandsWithoutImage_data();
    void commandsWithoutImage();
    void thresholdAtTheLimits_data();
    void thresholdAtTheLimits();

    void limitsMustRise_data();
    void limitsMustRise();
    void fourWindows_data();
    void fourWindows();
    void evenKernel_data();
    void evenKernel();
    void layerSizeAtZoom5();
    void picturesReachTheScreen();
    void windowsReusedByTitle();
    void windowsLeaveTheProgramToTheMainWindow();

private:
    void load(int layers);
    std::unique_ptr<harness::App> app;
    QTemporaryDir tmp;
};

void TestThresholdEdges::init()
{
    app = std::make_unique<harness::App>();
}

void TestThresholdEdges::cleanup()
{
    app.reset();
    // The image windows end with the controller.
    QVERIFY(imageWindows().isEmpty());
}

void TestThresholdEdges::load(int layers)
{
    const QString path = tmp.filePath(QStringLiteral("edges%1.py").arg(layers));
    harness::writeBytes(path, harness::stackText(layers, kRows, kCols, valueAt));
    QVERIFY(app->t->loadImage(path));
    QCOMPARE(core::ColorPictures(app->t->scene()->layerPictures()).front().size(), QSize(kCols, kRows));
}

void TestThresholdEdges::commandsWithoutImage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("threshold");
    QTest::newRow("threshold 100") << "threshold" << 100;
    QTest::newRow("threshold 0") << "threshold" << 0;
    QTest::newRow("threshold -1") << "threshold" << -1;
    QTest::newRow("edges") << "edges" << 100;
}

void TestThresholdEdges::commandsWithoutImage()
{
    QFETCH(QString, command);
    QFETCH(int, threshold);
    Tarvex *t = app->t;
    ui(t).ibThresh->setValue(threshold);
    (command == QLatin1String("threshold") ? ui(t).btnThresh : ui(t).btnCanny)->click();
    QCOMPARE(ui(t).lblErrors->text(), kNoData);
    QVERIFY(!t->threshold().useThresh());
    QCOMPARE(t->scene()->pictureCount(GraphicsSceneV::Store::Threshold), 0);
    QVERIFY(imageWindows().isEmpty());
}

void TestThresholdEdges::thresholdAtTheLimits_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("level");
    // Every viridis colour has a grey level between 1 and 254.
    QTest::newRow("255: black") << 255 << 0;
    QTest::newRow("0: white") << 0 << 255;
}

void TestThresholdEdges::thresholdAtTheLimits()
{
    QFETCH(int, threshold);
    QFETCH(int, level);
    Tarvex *t = app->t;
    load(2);
    ui(t).hSbImages->setValue(2);
    ui(t).ibThresh->setValue(threshold);
    ui(t).btnThresh->click();
    QVERIFY(t->threshold().useThresh());
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QImage uniform(kCols, kRows, QImage::Format_Grayscale8);
    uniform.fill(uint(level));
    QCOMPARE(t->scene()->pictureCount(GraphicsSceneV::Store::Threshold), 2);
    for (int l = 0; l < 2; ++l)
        QCOMPARE(t->scene()->pictureAt(GraphicsSceneV::Store::Threshold, l), uniform);
    QCOMPARE(t->scene()->layerItem()->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8), uniform);
}

void TestThresholdEdges::limitsMustRise_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::newRow("equal") << 100 << 100;
    QTest::newRow("lower above upper") << 101 << 100;
    QTest::newRow("1 and 1") << 1 << 1;
}

void TestThresholdEdges::limitsMustRise()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    Tarvex *t = app->t;
    load(1);
    ui(t).ibLower->setValue(lower);
    ui(t).ibUpper->setValue(upper);
    ui(t).btnCanny->click();
    QCOMPARE(ui(t).lblErrors->text(), kLimits);
    QVERIFY(imageWindows().isEmpty());
    // Within limits again: the line is cleared and the windows open.
    ui(t).ibLower->setValue(50);
    ui(t).ibUpper->setValue(100);
    ui(t).btnCanny->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(imageWindows().size(), 4);
}

void TestThresholdEdges::fourWindows_data()
{
    QTest::addColumn<int>("kernel");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<QString>("fourthTitle");
    QTest::newRow("defaults") << 3 << 0.0 << "Canny with Gaussian Blur. Kernel size: [3, 3], Sigma: 0.0";
    QTest::newRow("kernel 1") << 1 << 0.0 << "Canny with Gaussian Blur. Kernel size: [1, 1], Sigma: 0.0";
    QTest::newRow("sigma 1.5") << 5 << 1.5 << "Canny with Gaussian Blur. Kernel size: [5, 5], Sigma: 1.5";
    QTest::newRow("sigma 2.25") << 3 << 2.25 << "Canny with Gaussian Blur. Kernel size: [3, 3], Sigma: 2.25";
    QTest::newRow("sigma 0.01") << 7 << 0.01 << "Canny with Gaussian Blur. Kernel size: [7, 7], Sigma: 0.01";
    QTest::newRow("sigma 100.00") << 3 << 100.0
                                  << "Canny with Gaussian Blur. Kernel size: [3, 3], Sigma: 100.0";
    QTest::newRow("kernel 49") << 49 << 100.0
                               << "Canny with Gaussian Blur. Kernel size: [49, 49], Sigma: 100.0";
}

void TestThresholdEdges::fourWindows()
{
    QFETCH(int, kernel);
    QFETCH(double, sigma);
    QFETCH(QString, fourthTitle);
    Tarvex *t = app->t;
    load(2);
    ui(t).hSbImages->setValue(2);
    ui(t).ibGDim->setValue(kernel);
    ui(t).dbGSig->setValue(sigma);
    ui(t).btnCanny->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(imageWindows().size(), 4);

    // The pictures of layer 2, made here from its colour rendering at zoom 1.
    const cv::Mat gray = grayOf(core::ColorPictures(t->scene()->layerPictures())[1]);
    cv::Mat edges, blurred, blurredEdges;
    cv::Canny(gray, edges, 50, 100);
    cv::GaussianBlur(gray, blurred, cv::Size(kernel, kernel), sigma, sigma);
    cv::Canny(blurred, blurredEdges, 50, 100);
    QVERIFY(cv::countNonZero(edges) > 0);
    verifyShows(windowTitled(kGray), gray);
    verifyShows(windowTitled(kEdges), edges);
    verifyShows(windowTitled(kBlur), blurred);
    verifyShows(windowTitled(fourthTitle), blurredEdges);
}

void TestThresholdEdges::evenKernel_data()
{
    QTest::addColumn<int>("kernel");
    QTest::newRow("2") << 2;
    QTest::newRow("4") << 4;
    QTest::newRow("50") << 50;
}

void TestThresholdEdges::evenKernel()
{
    QFETCH(int, kernel);
    Tarvex *t = app->t;
    load(1);
    ui(t).ibGDim->setValue(kernel);
    ui(t).btnCanny->click();
    QCOMPARE(ui(t).lblErrors->text(), kEvenKernel);
    // The first two windows need no blur and open; the blurred pair does not.
    QCOMPARE(imageWindows().size(), 2);
    const cv::Mat gray = grayOf(core::ColorPictures(t->scene()->layerPictures())[0]);
    cv::Mat edges;
    cv::Canny(gray, edges, 50, 100);
    verifyShows(windowTitled(kGray), gray);
    verifyShows(windowTitled(kEdges), edges);
    QVERIFY(!windowTitled(kBlur));
}

void TestThresholdEdges::layerSizeAtZoom5()
{
    Tarvex *t = app->t;
    load(1);
    ui(t).ibImgScale->setValue(5);
    QCOMPARE(t->scene()->sceneRect(), QRectF(0, 0, 5 * kCols, 5 * kRows));
    ui(t).btnCanny->click();
    const QList<QWidget *> windows = imageWindows();
    QCOMPARE(windows.size(), 4);
    for (QWidget *w : windows)
        QCOMPARE(shownPicture(w).size(), QSize(kCols, kRows));
    verifyShows(windowTitled(kGray), grayOf(core::ColorPictures(t->scene()->layerPictures())[0]));
}

// The windows' pixels as the display shows them, each window raised in turn: a new window, and a window
// given the next layer's picture, shows the whole picture.
void TestThresholdEdges::picturesReachTheScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("reading windows back from the display needs the X11 platform");
    Tarvex *t = app->t;
    load(2);
    for (const int layer : {1, 2}) {
        ui(t).hSbImages->setValue(layer);
        ui(t).btnCanny->click();
        const cv::Mat gray = grayOf(core::ColorPictures(t->scene()->layerPictures())[std::size_t(layer - 1)]);
        cv::Mat edges;
        cv::Canny(gray, edges, 50, 100);
        for (const auto &[title, expected] : {std::pair{kGray, gray}, std::pair{kEdges, edges}}) {
            QWidget *w = windowTitled(title);
            QVERIFY(w);
            w->raise();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QTRY_VERIFY2(isGreyPicture(screenPicture(w), expected), qPrintable(title));
        }
    }
}

void TestThresholdEdges::windowsReusedByTitle()
{
    Tarvex *t = app->t;
    load(2);
    ui(t).btnCanny->click();
    const QString fourth = QStringLiteral("Canny with Gaussian Blur. Kernel size: [3, 3], Sigma: 0.0");
    QWidget *const gray = windowTitled(kGray);
    QWidget *const edges = windowTitled(kEdges);
    QWidget *const blur = windowTitled(kBlur);
    QWidget *const blurredEdges = windowTitled(fourth);
    QVERIFY(gray && edges && blur && blurredEdges);

    // The same settings on another layer: the same four windows, with the new layer's pictures.
    ui(t).hSbImages->setValue(2);
    ui(t).btnCanny->click();
    QCOMPARE(imageWindows().size(), 4);
    QCOMPARE(windowTitled(kGray), gray);
    QCOMPARE(windowTitled(kEdges), edges);
    QCOMPARE(windowTitled(kBlur), blur);
    QCOMPARE(windowTitled(fourth), blurredEdges);
    verifyShows(gray, grayOf(core::ColorPictures(t->scene()->layerPictures())[1]));

    // A new sigma, then a new kernel: the first three windows again, a fourth one of its own for each.
    ui(t).dbGSig->setValue(1.5);
    ui(t).btnCanny->click();
    QCOMPARE(imageWindows().size(), 5);
    ui(t).ibGDim->setValue(5);
    ui(t).btnCanny->click();
    QCOMPARE(imageWindows().size(), 6);
    QCOMPARE(windowTitled(kGray), gray);
    QCOMPARE(windowTitled(kBlur), blur);
    QVERIFY(windowTitled(QStringLiteral("Canny with Gaussian Blur. Kernel size: [3, 3], Sigma: 1.5")));
    QVERIFY(windowTitled(QStringLiteral("Canny with Gaussian Blur. Kernel size: [5, 5], Sigma: 1.5")));
    QVERIFY(blurredEdges->isVisible());

    // A window the user closed comes back, the same window, at the next run.
    gray->close();
    QVERIFY(!gray->isVisible());
    QVERIFY(app->window->isVisible());
    ui(t).btnCanny->click();
    QCOMPARE(windowTitled(kGray), gray);
    QVERIFY(gray->isVisible());
    QCOMPARE(imageWindows().size(), 6);
}

// With the event loop running as in the program: closing an image window leaves the program running, and
// closing the main window ends it even while image windows are open. (OpenCV lets pending events through
// while it makes a new window, so each step is started only once the previous one has returned.)
void TestThresholdEdges::windowsLeaveTheProgramToTheMainWindow()
{
    Tarvex *t = app->t;
    load(1);
    bool stillRunning = false;
    bool timedOut = false;
    QTimer::singleShot(0, [&] {
        ui(t).btnCanny->click();
        windowTitled(kGray)->close();
        QTimer::singleShot(200, [&] {
            stillRunning = app->window->isVisible() && windowTitled(kEdges)->isVisible();
            app->window->close();
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QApplication::exit(1);
    });
    guard.start(20000);
    const int rc = QApplication::exec();
    guard.stop();
    QVERIFY(stillRunning);
    QVERIFY(!timedOut);
    QCOMPARE(rc, 0);
    // The end of the program closed the image windows with the main window.
    QCOMPARE(imageWindows().size(), 4);
    QVERIFY(!windowTitled(kEdges)->isVisible());
}

QTEST_MAIN(TestThresholdEdges)
#include "tst_threshold_edges.moc"
