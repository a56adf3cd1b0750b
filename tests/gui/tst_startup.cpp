// Opening files as a desktop user does: a FILE on the command line, the program's --help, --version and
// refusals as a real process, files dropped on the main window, and the window on a small screen.
#include "GuiHarness.h"
#include "ModelEdits.h"
#include "app/StartUp.h"
#include "base/FileNames.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using harness::sample;

namespace {

// These texts are compared with lblErrors as whole strings, so a change of wording in the program
// must be made here too.
const QString kInvalid = QStringLiteral("Invalid file, please try again!");
const QString kDropOne = QStringLiteral("Please drop one image file.");

/// Every widget that the main window's layout names (Qt's own inner widgets left out), by name.
QMap<QString, QWidget *> layoutWidgets(QMainWindow &window)
{
    QMap<QString, QWidget *> named;
    // findChildren searches at every depth, so widgets on hidden tab pages and inside group boxes
    // are found as well.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name == QLatin1String("menubar") ||
            name == QLatin1String("statusbar") || name == QLatin1String("scrollLayout"))
            continue;
        // The map sorts by name, so the keys of two windows can be compared directly, in whatever
        // order their widgets were found. Of two widgets with the same name only the one found
        // last is kept.
        named.insert(name, w);
    }
    return named;
}

/// Makes every tab that holds `w` the current one, so that `w` is laid out and on screen.
void showTabsOf(QWidget *w)
{
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by its
    // parent being a stack whose own parent is a tab widget. The walk goes on to the top, which
    // also opens the outer tabs when tabs are nested.
    for (QWidget *child = w; child && child->parentWidget(); child = child->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(child->parentWidget());
        if (stack && qobject_cast<QTabWidget *>(stack->parentWidget()))
            qobject_cast<QTabWidget *>(stack->parentWidget())->setCurrentWidget(child);
    }
    // Layout and show events are partly posted; handling them now lets the caller measure the
    // final geometry.
    QCoreApplication::processEvents();
}

/// The built program run to its end with `arguments` and no display: its exit status and output.
struct Run {
    // The defaults stand for a run that did not finish. programEndsWithoutWindow looks at `status`
    // first, so a timed-out program fails there and not on a misleading text comparison.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// The tester's environment is kept except for the display settings. QProcess buffers both output
// channels during the wait, so a long help text or table can't block the program on a full pipe.
Run runWithoutDisplay(const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A window could not open: the program must finish before it needs one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // This also overrides a platform inherited from the test run, such as offscreen, under which a
    // window could open without any display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BINARY), arguments);
    Run r;
    // After a minute the program is killed, and the second wait collects it so that `p` is not
    // destroyed with a running process. The caller then gets the untouched defaults of Run.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

/// Sends a drag of `mime` over the window and drops it there; returns whether the window took the drag.
bool dragAndDrop(QMainWindow &window, QMimeData &mime)
{
    // The events go straight to the window, with no search for the child under this point. Whether
    // a real drag would get past the child widgets is tested by dropsOverTheViewsReachTheWindow.
    const QPoint at(400, 400);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starting from "refused" means that an accepted event can only be the work of the window's
    // handler.
    enter.setAccepted(false);
    QApplication::sendEvent(&window, &enter);
    // Qt sends neither moves nor a drop after a refused enter, so the sequence ends here too.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QApplication::sendEvent(&window, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // Only the answer to the drag is returned. What the drop itself did shows in the error line
    // and the model, which the callers check.
    return move.isAccepted();
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to get the rows
// of its namesake. initTestCase runs before them all, so the rows can use the file names it stores
// in the members. The tests only read those members; each makes its own window or process, so none
// depends on what another did.
class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void startWithFile_data();
    void startWithFile();
    void startWithoutFile();
    void programEndsWithoutWindow_data();
    void programEndsWithoutWindow();
    void allFramesAtStartUp_data();
    void allFramesAtStartUp();
    void programKeepsRunningWithItsFile_data();
    void programKeepsRunningWithItsFile();

    void drop_data();
    void drop();
    void dropReplacesLoadedImage();
    void dragWithoutUrlsIsLeftAlone();
    void dropsOverTheViewsReachTheWindow_data();
    void dropsOverTheViewsReachTheWindow();

    void smallScreenScrollsToEveryWidget();
    void smallScreenKeepsEveryPlace();
    void largeScreenChangesNothing();

private:
    // Removes the folder and the files made in it when the test object goes.
    QTemporaryDir tmp;
    QString badFile;
    // Only the name is made; no file is ever written there. The spaces in it also check that a
    // path with spaces passes through whole.
    QString missingFile;
    QString roiFile;
    QString latin1File;    ///< a good file whose name is not UTF-8
    QString latin1Missing; ///< likewise, missing
};

void TestStartUp::initTestCase()
{
    QVERIFY(tmp.isValid());
    badFile = tmp.filePath(QStringLiteral("garbage.tiff"));
    harness::writeBytes(badFile, QByteArray("this is not a picture\n"));
    missingFile = tmp.filePath(QStringLiteral("no such file.spe"));
    roiFile = tmp.filePath(QStringLiteral("roi.txt"));
    // The corners 1,1 and 10,8 span 9 by 7 pixels, which gives the area 63 expected in the
    // "measure" rows below.
    harness::writeBytes(roiFile, QByteArray("Rectangle\n1 , 1\n10 , 8\n"));
    // Names as the file system holds them, in Latin-1: the program and this test keep their bytes.
    core::keepFileNameBytes();
    // The path is joined as bytes, because 0xE9 followed by a dot is not valid UTF-8 and would be
    // lost in an ordinary QString conversion. This relies on the call above having been made
    // first. The hex escape ends at the dot; a hex digit placed there would become part of it.
    latin1File = QFile::decodeName(QFile::encodeName(tmp.path()) + "/lat1\xe9.spe");
    QVERIFY(QFile::copy(sample("spots.spe"), latin1File));
    latin1Missing = QFile::decodeName(QFile::encodeName(tmp.path()) + "/gone\xe9.spe");
}

void TestStartUp::startWithFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("layers");
    // The values must follow the order and types of the columns: file, loads, layers. The Latin-1
    // file is a copy of spots.spe, which holds three frames, yet one layer is expected since
    // startWithFile does not ask for all frames.
    QTest::newRow("good stack file") << sample("moving_spot.py") << true << 12;
    QTest::newRow("good TIFF file") << sample("spots.tiff") << true << 1;
    QTest::newRow("file named in Latin-1") << latin1File << true << 1;
    QTest::newRow("bad file") << badFile << false << 0;
    QTest::newRow("missing file") << missingFile << false << 0;
}

void TestStartUp::startWithFile()
{
    QFETCH(QString, file);
    QFETCH(bool, loads);
    QFETCH(int, layers);

    QMainWindow window;
    // The screen size is passed in, so the result does not depend on the screen that the test runs
    // on.
    Tarvex *t = shell::startUp(window, file, QSize(1920, 1200));
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarvex"));
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    if (loads) {
        QCOMPARE(ui(t).lblErrors->text(), QString());
        QVERIFY(t->model()->stack());
        QCOMPARE(int(t->model()->stack()->count()), layers);
        QCOMPARE(t->model()->imagePath(), file);
        // The doubled backslash is a single one on screen: 12 layers read as 1\12, the first image
        // of twelve.
        QCOMPARE(ui(t).lblImageNr->text(), QStringLiteral("1\\%1").arg(layers));
        // The scale-bar view gets this style only once an image is loaded; startWithoutFile checks
        // that it is empty before.
        QCOMPARE(ui(t).gvScalebarTop->styleSheet(), QStringLiteral("background: transparent"));
    } else {
        QCOMPARE(ui(t).lblErrors->text(), kInvalid);
        QVERIFY(!t->model()->stack());
        QCOMPARE(t->model()->roiCount(), 0);
    }

    // The program goes on: the window stays open and a later load works.
    QTest::qWait(20);
    // The wait runs the event loop, so a close or quit queued during start-up would have taken
    // effect by now.
    QVERIFY(window.isVisible());
    // In the failing rows this also shows that a good load wipes the earlier error text.
    QVERIFY(t->loadImage(sample("spots.spe")));
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestStartUp::startWithoutFile()
{
    QMainWindow window;
    // No file at all is not an error: unlike a file that can't be read, it leaves the error line
    // empty.
    Tarvex *t = shell::startUp(window, std::nullopt, QSize(1920, 1200));
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarvex"));
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QVERIFY(!t->model()->stack());
    QCOMPARE(ui(t).gvScalebarTop->styleSheet(), QString());
}

// The output patterns are anchored at both ends, so they cover the whole text and "^$" asks for
// silence on that channel. The exit codes expected are 0 for success, 1 when a file could not be
// measured and 2 for a refused command line.
void TestStartUp::programEndsWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // patterns
    QTest::addColumn<QString>("err");
    // The dot does not match a line break, so each repeat takes one line; at least one must follow
    // the usage line.
    const QString usage = QStringLiteral("^Usage: tarvex \\[FILE\\]\n(.*\n)+$");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "^$";
    // a.tiff does not have to exist: help is answered without a complaint about the file.
    QTest::newRow("-h with a file") << QStringList{"-h", "a.tiff"} << 0 << usage << "^$";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "^Tarvex \\d+\\.\\d+\\.\\d+\n$"
                               << "^$";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "^$"
                                    << "^tarvex: Unknown option 'bogus'\\. Try 'tarvex --help'\\.\n$";
    QTest::newRow("unknown option with a file") << QStringList{sample("spots.spe"), "-q"} << 2 << "^$"
                                                << "^tarvex: [^\n]*\n$";
    QTest::newRow("two files") << QStringList{sample("spots.spe"), sample("spots.tiff")} << 2 << "^$"
                               << "^tarvex: Too many files[^\n]*\n$";
    // Measuring needs no display: a folder of samples, every frame, one row per layer and ROI.
    const QString header =
        QStringLiteral("^file,layer,roi,kind,area,min,mean,sd,max,sum,centroid_x,centroid_y,"
                       "weighted_x,weighted_y,background,mean_minus_background\r\n");
    // The rows come in the order of the files: 3 for spots.spe, 1 for spots.tiff and 12 for
    // moving_spot.py, 16 after the header. Lines end in CR LF; where a pattern shows only the line
    // feed, the preceding [^\n]* has taken the carriage return.
    QTest::newRow("measure the samples")
        << QStringList{"measure",
                       "--all-frames",
                       "--roi",
                       roiFile,
                       sample("spots.spe"),
                       sample("spots.tiff"),
                       sample("moving_spot.py")}
        << 0
        << header + QStringLiteral("([^\n]*spots\\.spe,[1-3],0,Rectangle,63,[^\n]*\r\n){3}"
                                   "[^\n]*spots\\.tiff,1,0,Rectangle,63,[^\n]*\n"
                                   "([^\n]*moving_spot\\.py,\\d+,0,Rectangle,63,[^\n]*\n){12}$")
        << "^$";
    // One missing file does not stop the run: the next file is still measured, the complaint goes
    // to standard error and the exit code becomes 1.
    QTest::newRow("measure a missing file")
        << QStringList{"measure", "--roi", roiFile, missingFile, sample("spots.tiff")} << 1
        << header + QStringLiteral("[^\n]*spots\\.tiff,1,0,[^\n]*\n$")
        << QStringLiteral("^[^\n]*no such file\\.spe: [^\n]+\n$");
    QTest::newRow("measure without ROI") << QStringList{"measure", sample("spots.tiff")} << 2 << "^$"
                                         << "^tarvex measure: [^\n]*\n$";
    QTest::newRow("measure --help") << QStringList{"measure", "--help"} << 0
                                    << "^Usage: tarvex measure (.*\n)+$"
                                    << "^$";
}

void TestStartUp::allFramesAtStartUp_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("allFrames");
    QTest::addColumn<QString>("counter");
    // The first two rows differ only in the flag, so the counter shows its effect: 1\3 with all
    // frames, 1\1 without. The stack file gives 12 layers here with the flag and in startWithFile
    // without it.
    QTest::newRow("SPE file of three frames") << sample("spots.spe") << true << QStringLiteral("1\\3");
    QTest::newRow("the same file, first frame") << sample("spots.spe") << false << QStringLiteral("1\\1");
    QTest::newRow("single-page TIFF file") << sample("spots.tiff") << true << QStringLiteral("1\\1");
    QTest::newRow("stack file") << sample("moving_spot.py") << true << QStringLiteral("1\\12");
}

void TestStartUp::allFramesAtStartUp()
{
    QFETCH(QString, file);
    QFETCH(bool, allFrames);
    QFETCH(QString, counter);

    QMainWindow window;
    Tarvex *t = shell::startUp(window, file, QSize(1920, 1200), allFrames);
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).lblImageNr->text(), counter);
    // Every later load of the run reads the same way.
    QVERIFY(t->loadImage(sample("spots.spe")));
    QCOMPARE(int(t->model()->stack()->count()), allFrames ? 3 : 1);
}

void TestStartUp::programEndsWithoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = runWithoutDisplay(arguments);
    // The order matters for the report: the status rules out a crash or timeout, then the texts
    // are checked with the real output as the message, and the bare exit code comes last.
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(QRegularExpression(out).match(r.out).hasMatch(), qPrintable(r.out));
    QVERIFY2(QRegularExpression(err).match(r.err).hasMatch(), qPrintable(r.err));
    QCOMPARE(r.exitCode, exitCode);
}

void TestStartUp::programKeepsRunningWithItsFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line"); // the program's own line on standard error (a pattern); empty for none
    // The path is escaped because its dots, and a backslash in the last row, would otherwise act
    // as pattern characters. The pattern is left open at the end for each row to add its reason.
    const auto opening = [](const QString &file) {
        return QStringLiteral("^tarvex: cannot open ") + QRegularExpression::escape(file) +
               QStringLiteral(": ");
    };
    // The reader's own words, without the path it puts in front.
    QTest::newRow("bad file") << badFile << opening(badFile) + QStringLiteral("(?!/)[^:]+$");
    QTest::newRow("missing file") << missingFile
                                  << opening(missingFile) + QStringLiteral("No such file or directory$");
    // A relative name, looked up in the working directory that the test sets. The message must
    // repeat it as given, not as an absolute path.
    QTest::newRow("file named as typed")
        << QStringLiteral("MISSING.tiff")
        << opening(QStringLiteral("MISSING.tiff")) + QStringLiteral("No such file or directory$");
    const QString folder = QStringLiteral(TARVEX_SAMPLES);
    QTest::newRow("folder") << folder << opening(folder) + QStringLiteral("Is a directory$");
    QTest::newRow("good file") << sample("spots.spe") << QString();
    QTest::newRow("good file named in Latin-1") << latin1File << QString();
    // The expected text holds the four characters \xe9, not the byte: the program has to spell out
    // what it can't print as UTF-8.
    QTest::newRow("missing file named in Latin-1: its name shown with \\xe9")
        << latin1Missing
        << opening(tmp.path() + QStringLiteral("/gone\\xe9.spe")) +
               QStringLiteral("No such file or directory$");
}

void TestStartUp::programKeepsRunningWithItsFile()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QProcess p;
    p.setWorkingDirectory(QStringLiteral(TARVEX_SOURCE_DIR));
    // Unlike runWithoutDisplay, this keeps the inherited environment, since here the program has
    // to open its window.
    p.start(QStringLiteral(TARVEX_BINARY), {file});
    QVERIFY(p.waitForStarted());
    // waitForReadyRead watches only the current read channel. Without this the loop below would
    // wait for standard output and not wake up for the message.
    p.setReadChannel(QProcess::StandardError);
    // A refused file leaves the window open: the program is still running a while later.
    const bool finished = p.waitForFinished(1500);
    QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(!finished, qPrintable(err));
    QCOMPARE(p.state(), QProcess::Running);
    // The program's one line on the terminal (Qt may add warnings of its own), however slow the start.
    QElapsedTimer waited;
    waited.start();
    // A good file expects no line, so the loop is skipped and what arrived in the first wait
    // counts. Otherwise the text is gathered in steps of up to 200 ms until the program's prefix
    // appears or 30 seconds have passed.
    while (!line.isEmpty() && !err.contains(QLatin1String("tarvex:")) && waited.elapsed() < 30000) {
        p.waitForReadyRead(200);
        err += QString::fromLocal8Bit(p.readAllStandardError());
    }
    // The program would run until its window is closed, so the test has to end it.
    p.kill();
    p.waitForFinished();
    const QStringList own =
        err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^tarvex:")));
    if (line.isEmpty()) {
        QCOMPARE(own, QStringList());
    } else {
        // A failed QCOMPARE leaves the function, so front() is never reached with an empty list.
        QCOMPARE(own.size(), 1);
        QVERIFY2(QRegularExpression(line).match(own.front()).hasMatch(), qPrintable(own.front()));
    }
}

void TestStartUp::drop_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");
    const QUrl good = QUrl::fromLocalFile(sample("moving_spot.py"));
    QTest::newRow("one image file") << QList<QUrl>{good} << true << QString();
    QTest::newRow("one bad file") << QList<QUrl>{QUrl::fromLocalFile(badFile)} << false << kInvalid;
    QTest::newRow("one missing file") << QList<QUrl>{QUrl::fromLocalFile(missingFile)} << false << kInvalid;
    // Both files are good, so the refusal can only come from their number; neither is loaded.
    QTest::newRow("two files") << QList<QUrl>{good, QUrl::fromLocalFile(sample("spots.tiff"))} << false
                               << kDropOne;
    // A single address is refused too, because it does not name a local file.
    QTest::newRow("web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/spots.tiff"))}
                                 << false << kDropOne;
}

void TestStartUp::drop()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, loads);
    QFETCH(QString, error);
    harness::App app;
    Tarvex *t = app.t;
    // The old text makes both outcomes visible: a good drop must clear it and a refused one must
    // replace it.
    ui(t).lblErrors->setText(QStringLiteral("an earlier message"));

    QMimeData mime;
    mime.setUrls(urls);
    // The drag is taken in every row, even those that fail. The refusal comes with the drop, where
    // the user can be told why.
    QVERIFY(dragAndDrop(*app.window, mime));
    QCOMPARE(ui(t).lblErrors->text(), error);
    QCOMPARE(bool(t->model()->stack()), loads);
    if (loads) {
        QCOMPARE(t->model()->imagePath(), urls.front().toLocalFile());
        QCOMPARE(ui(t).lblImageNr->text(), QStringLiteral("1\\12"));
        QCOMPARE(ui(t).gvScalebarTop->styleSheet(), QStringLiteral("background: transparent"));
    }
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
}

void TestStartUp::dropReplacesLoadedImage()
{
    harness::App app;
    Tarvex *t = app.t;
    QVERIFY(t->loadImage(sample("moving_spot.py")));
    // The rectangle is there to tell the two cases apart: a refused drop must keep it, a new image
    // must remove it from the model and the table.
    harness::addRectangle(*t->model(), QPointF(2, 2), QPointF(10, 10));
    QCOMPARE(t->model()->roiCount(), 1);

    // A refused drop changes nothing but the error line.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(sample("spots.spe")), QUrl::fromLocalFile(sample("spots.tiff"))});
    QVERIFY(dragAndDrop(*app.window, two));
    QCOMPARE(ui(t).lblErrors->text(), kDropOne);
    QCOMPARE(t->model()->roiCount(), 1);
    QCOMPARE(int(t->model()->stack()->count()), 12);

    // One file replaces the image, as a load through the dialog does.
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(sample("spots.spe"))});
    QVERIFY(dragAndDrop(*app.window, one));
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(int(t->model()->stack()->count()), 1);
    QCOMPARE(t->model()->roiCount(), 0);
    QCOMPARE(ui(t).tblROI->rowCount(), 0);
}

void TestStartUp::dragWithoutUrlsIsLeftAlone()
{
    harness::App app;
    QMimeData text;
    // The text looks like a path but is plain text, not a list of URLs, so the window must not
    // take it for a file.
    text.setText(QStringLiteral("/some/file.tiff"));
    QVERIFY(!dragAndDrop(*app.window, text));
    QCOMPARE(ui(app.t).lblErrors->text(), QString());
    QVERIFY(!app.t->model()->stack());
}

void TestStartUp::dropsOverTheViewsReachTheWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("image view") << "gvView";
    QTest::newRow("scale-bar view") << "gvScalebarTop";
    QTest::newRow("ROI table") << "tblROI";
    QTest::newRow("load button") << "btnLoadImage";
}

void TestStartUp::dropsOverTheViewsReachTheWindow()
{
    QFETCH(QString, name);
    harness::App app;
    QVERIFY(app.t->loadImage(sample("spots.spe")));
    // childAt works on the laid-out, visible widgets, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    auto *target = app.window->findChild<QWidget *>(name);
    QVERIFY(target);
    // Qt hands a drag to the innermost widget under the pointer that takes drops, else to its parents.
    const QPoint centre = target->mapTo(app.window.get(), target->rect().center());
    QWidget *w = app.window->childAt(centre);
    QVERIFY(w);
    // The walk ends at the first widget that takes drops, or at the window. A QGraphicsView takes
    // them by default, so one left in that state would keep the drag for itself and fail the
    // comparison below.
    while (w && !w->isWindow() && !w->acceptDrops())
        w = w->parentWidget();
    QCOMPARE(w, static_cast<QWidget *>(app.window.get()));
}

void TestStartUp::smallScreenScrollsToEveryWidget()
{
    QMainWindow window;
    // The window's normal size is 1585 by 1074, as largeScreenChangesNothing checks, so it does
    // not fit on this screen in either direction.
    shell::startUp(window, sample("spots.spe"), QSize(1366, 768));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // On a small screen the scroll area takes the place of the central widget, and the original
    // one becomes its content.
    auto *area = qobject_cast<QScrollArea *>(window.centralWidget());
    QVERIFY(area);
    QCOMPARE(area->widget()->objectName(), QStringLiteral("centralwidget"));
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QVERIFY(window.width() <= 1366 && window.height() <= 768);

    QWidget *viewport = area->viewport();
    const QMap<QString, QWidget *> widgets = layoutWidgets(window);
    // A lower bound, so that the loop can't pass merely because the filter left little or nothing
    // to check.
    QVERIFY(widgets.size() > 80);
    for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
        QWidget *w = it.value();
        if (w == area->widget())
            continue;
        // Has to come before any measuring, as a page that was never shown may not have its final
        // layout yet.
        showTabsOf(w);
        // The corner is mapped anew at each call, so the answer reflects the latest scroll
        // position.
        const auto inView = [&](QPoint corner) {
            return viewport->rect().contains(w->mapTo(viewport, corner));
        };
        const auto scrollTo = [&](QPoint corner) {
            // ensureVisible expects a position in the content, which stays the same however far
            // the area is scrolled.
            const QPoint p = w->mapTo(area->widget(), corner);
            area->ensureVisible(p.x(), p.y(), 1, 1);
        };
        // Scroll to the widget's corners. (ensureWidgetVisible would follow the text cursor of spin boxes,
        // text boxes and graphics views rather than their rectangle.)
        const QRect r = w->rect();
        // The second scroll moves only as far as it must, so a widget that fits ends up with both
        // corners in view. A QRect's bottomRight is its last pixel, at (749, 749) for a 750 by 750
        // widget, and so still belongs to the widget.
        scrollTo(r.topLeft());
        scrollTo(r.bottomRight());
        const QString where = QStringLiteral("%1 of %2x%3 in a view of %4x%5")
                                  .arg(it.key())
                                  .arg(w->width())
                                  .arg(w->height())
                                  .arg(viewport->width())
                                  .arg(viewport->height());
        if (w->width() <= viewport->width() && w->height() <= viewport->height())
            QVERIFY2(inView(r.topLeft()) && inView(r.bottomRight()), qPrintable(where));
        // A widget larger than the view: each of its corners can be brought into view.
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            scrollTo(corner);
            QVERIFY2(inView(corner), qPrintable(where));
        }
    }
}

// Compares the same layout on both screens: scrolling may move the content as a whole but must not
// resize, shift or re-parent anything inside it.
void TestStartUp::smallScreenKeepsEveryPlace()
{
    QMainWindow large;
    shell::startUp(large, std::nullopt, QSize(1920, 1200));
    QMainWindow small;
    shell::startUp(small, std::nullopt, QSize(1366, 768));
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    QVERIFY(QTest::qWaitForWindowExposed(&small));

    const QMap<QString, QWidget *> before = layoutWidgets(large);
    const QMap<QString, QWidget *> after = layoutWidgets(small);
    // Equal names are settled first; a name missing from `after` would give a null pointer in the
    // loop.
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : before.keys()) {
        QWidget *a = before[name];
        QWidget *b = after[name];
        QCOMPARE(b->size(), a->size());
        if (name == QLatin1String("centralwidget"))
            continue; // it moves with the scroll bars
        // Positions are relative to the parent, so the scroll offset affects only the central
        // widget itself.
        QCOMPARE(b->pos(), a->pos());
        QCOMPARE(b->parentWidget()->objectName(), a->parentWidget()->objectName());
    }
}

// Guards the plain case: with enough room there is no scroll area, no maximizing and no change of
// geometry. The sizes are fixed numbers, so a deliberate change of the layout has to be repeated
// here.
void TestStartUp::largeScreenChangesNothing()
{
    QMainWindow window;
    Tarvex *t = shell::startUp(window, std::nullopt, QSize(1920, 1200));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralwidget"));
    QVERIFY(window.findChildren<QScrollArea *>().isEmpty());
    QCOMPARE(window.size(), QSize(1585, 1074));
    QVERIFY(!(window.windowState() & Qt::WindowMaximized));
    QCOMPARE(ui(t).twViewStat->geometry(), QRect(10, 90, 1561, 911));
    QCOMPARE(ui(t).gvView->geometry(), QRect(10, 70, 750, 750));
}

// Supplies main() with a QApplication, which the windows need. As the test class is declared in a
// source file, its moc output has to be included below it.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
