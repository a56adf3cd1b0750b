// The warm-up that start-up leaves to the worker pool once the window is up: a camera frame loaded from the
// command line, at once, while the warm-up runs or after it shows the same, correct picture, and a window
// that is closed before the warm-up starts ends cleanly.
#include "GuiHarness.h"
#include "app/StartUp.h"
#include "image/ImageReader.h"
#include "image/Render.h"

#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using harness::writeBytes;

namespace {

/// When the load comes, relative to the warm-up.
enum class When { CommandLine, AtOnce, DuringWarmUp, AfterWarmUp };

constexpr int kSide = 2048; // the camera frame the warm-up prepares for

/// Runs the event loop until the warm-up has started on the pool; on a quick machine it may be over by
/// then.
void waitForWarmUpToStart()
{
    QElapsedTimer clock;
    clock.start();
    while (QThreadPool::globalInstance()->activeThreadCount() == 0 && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

Q_DECLARE_METATYPE(When)

class TestWarmUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loadMeetsWarmUp_data();
    void loadMeetsWarmUp();
    void windowClosedBeforeWarmUp();

private:
    QTemporaryDir tmp;
    QString file;
};

void TestWarmUp::initTestCase()
{
    // As the program runs: the warm-up also prepares the allocator's memory.
    shell::reuseFreedMemory();
    QVERIFY(tmp.isValid());
    file = tmp.filePath(QStringLiteral("frame.spe"));
    writeBytes(
        file, harness::speBytes(kSide, kSide, [](int r, int c) { return quint16((r * 7 + c * 13) % 4099); }));
}

void TestWarmUp::loadMeetsWarmUp_data()
{
    QTest::addColumn<When>("when");
    QTest::newRow("while the warm-up runs") << When::DuringWarmUp;
    QTest::newRow("at once after the window shows") << When::AtOnce;
    QTest::newRow("given on the command line") << When::CommandLine;
    QTest::newRow("after the warm-up") << When::AfterWarmUp;
}

void TestWarmUp::loadMeetsWarmUp()
{
    QFETCH(When, when);
    QThreadPool *pool = QThreadPool::globalInstance();
    QVERIFY(pool->waitForDone(60000)); // nothing left of the row before

    QMainWindow window;
    Tarvex *t = shell::startUp(
        window, when == When::CommandLine ? std::optional<QString>(file) : std::nullopt, QSize(1920, 1200));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    switch (when) {
    case When::CommandLine:
    case When::AtOnce:
        break;
    case When::DuringWarmUp:
        waitForWarmUpToStart();
        break;
    case When::AfterWarmUp:
        waitForWarmUpToStart();
        QVERIFY(pool->waitForDone(60000));
        break;
    }
    if (when != When::CommandLine)
        QVERIFY(t->loadImage(file));
    const QImage shown = t->scene()->layerItem()->pixmap().toImage();
    const QImage colour = t->scene()->pictureAt(PictureScene::Store::Color, 0);

    // The warm-up ends and leaves the image as it was loaded.
    QTest::qWait(20);
    QVERIFY(pool->waitForDone(60000));
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    QCOMPARE(t->model()->imagePath(), file);
    QCOMPARE(ui(t).lblImageNr->text(), QStringLiteral("1\\1"));
    const core::ImageStack stack = core::readImageFile(file);
    const QImage expected = core::renderLayer(stack.layers.at(0)).color;
    QCOMPARE(expected.size(), core::zoomOneSizeFor(kSide, kSide));
    QVERIFY(colour == expected);
    QVERIFY(shown.convertToFormat(expected.format()) == expected);
    QVERIFY(t->scene()->layerItem()->pixmap().toImage().convertToFormat(expected.format()) == expected);
}

void TestWarmUp::windowClosedBeforeWarmUp()
{
    {
        QMainWindow window;
        shell::startUp(window, std::nullopt, QSize(1920, 1200));
    }
    // Neither the exposure nor the later start finds the window or its controller.
    QTest::qWait(2500);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));

    // A window started afterwards still works.
    QMainWindow window;
    Tarvex *t = shell::startUp(window, std::nullopt, QSize(1920, 1200));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(t->loadImage(file));
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

QTEST_MAIN(TestWarmUp)
#include "tst_warmup.moc"
