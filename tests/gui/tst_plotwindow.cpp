// The plot window as a tool: mouse zoom and pan, reset of the view, the picture and the numbers saved
// or copied.
#include "Guards.h"
#include "GuiHarness.h"

#include "app/PlotWindow.h"
#include "stats/Histogram.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

#include <charconv>
#include <functional>

namespace {

// A file that cannot be opened gives the text "<missing>", so a failed comparison shows that it is
// absent and does not mistake it for an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

/// A window with a line through (0, 0), (1, 10), (2, 5) and its numbers.
std::unique_ptr<PlotWindow> lineWindow()
{
    auto w = std::make_unique<PlotWindow>(QStringLiteral("Test Plot 0"));
    // With the attribute left on, a close would delete the window and the unique_ptr would then
    // delete it a second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false); // owned by the test
    QCPGraph *g = w->plot()->addGraph();
    g->setData({0, 1, 2}, {0, 10, 5});
    w->plot()->xAxis->setRange(-1, 3);
    w->plot()->yAxis->setRange(0, 12);
    // Comes after the two setRange calls because it records the ranges in force now: x from -1 to
    // 3, y from 0 to 12. The reset test expects exactly these back.
    w->setHomeView();
    w->setData({QStringLiteral("file: stack.py"), QStringLiteral("layer: 2"), QStringLiteral("line: 0")},
               {QStringLiteral("coordinate"), QStringLiteral("intensity")},
               {{qlonglong(0), qlonglong(0)}, {qlonglong(1), qlonglong(10)}, {qlonglong(2), qlonglong(5)}});
    w->show();
    // Waits until the window is on screen, so that the plot has its real geometry when the mouse
    // test asks for the centre of the axis rectangle. The result is deliberately not checked.
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(w.get());
    return w;
}

// The exact text for the numbers given to setData in lineWindow(): one "# " line for each header
// entry, then the column names, then the rows. Change the two together.
const QString kLineData =
    QStringLiteral("# file: stack.py\n# layer: 2\n# line: 0\ncoordinate,intensity\n0,0\n1,10\n2,5\n");

QCPRange xRange(const PlotWindow &w)
{
    return w.plot()->xAxis->range();
}
QCPRange yRange(const PlotWindow &w)
{
    return w.plot()->yAxis->range();
}

} // namespace

class TestPlotWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aTopLevelWindowOfItsOwn();
    void mouseZoomsAndPansAndResetReturns();
    void resetWithoutHomeShowsAllData();
    void savePicture_data();
    void savePicture();
    void pictureThroughTheButton_data();
    void pictureThroughTheButton();
    void saveAndCopyData();
    void saveDataIntoClosedFolder();
    void histogramNumbersReadBack_data();
    void histogramNumbersReadBack();
    void failedSavesAreReported();
    void dataText();

private:
    // Made anew in init() and dropped in cleanup(), so each test function and each data row starts
    // with an empty folder. This is what lets a test list the folder and expect just its own
    // files.
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestPlotWindow::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    // A failure here makes QtTest skip the test function that would follow, so no test runs with
    // an unusable folder.
    QVERIFY(tmp->isValid());
}

void TestPlotWindow::cleanup()
{
    tmp.reset();
}

void TestPlotWindow::aTopLevelWindowOfItsOwn()
{
    // A bare pointer, because the window deletes itself when closed. The QPointer below turns null
    // at that moment, which is how the test sees the deletion.
    auto *w = new PlotWindow(QStringLiteral("Histogram 3"));
    QPointer<PlotWindow> alive(w);
    w->show();
    QVERIFY(w->isWindow());
    QVERIFY(!w->parentWidget());
    QVERIFY(!w->isModal());
    QCOMPARE(w->windowTitle(), QStringLiteral("Histogram 3"));
    QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose)); // open plots do not keep the program alive
    QVERIFY(w->plot()->interactions().testFlag(QCP::iRangeDrag));
    QVERIFY(w->plot()->interactions().testFlag(QCP::iRangeZoom));
    // The interaction flags switch dragging and zooming on, while these orientations say which
    // axes follow. Both directions are needed for the mouse to move x as well as y.
    QCOMPARE(w->plot()->axisRect()->rangeDrag(), Qt::Horizontal | Qt::Vertical);
    QCOMPARE(w->plot()->axisRect()->rangeZoom(), Qt::Horizontal | Qt::Vertical);
    // Closing the window deletes it.
    w->close();
    // Deletion on close is posted as a deferred event. Delivering it here by hand destroys the
    // window at once, without a return to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());
}

void TestPlotWindow::mouseZoomsAndPansAndResetReturns()
{
    auto w = lineWindow();
    QCustomPlot *plot = w->plot();
    const QPoint centre = plot->axisRect()->rect().center();

    // The wheel zooms in around the pointer.
    QWheelEvent wheel(QPointF(centre), plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the ranges can be checked on the next
    // line. They start 4 wide in x (-1 to 3) and 12 wide in y (0 to 12), and anything smaller is a
    // zoom in.
    QApplication::sendEvent(plot, &wheel);
    QVERIFY(xRange(*w).size() < 4.0);
    QVERIFY(yRange(*w).size() < 12.0);

    // A drag pans.
    const QCPRange zoomedX = xRange(*w);
    // Moving 60 pixels to the right carries the curve along, so the lower x bound must fall while
    // the width of the range stays as it was.
    const QPoint to = centre + QPoint(60, 0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A move has no button of its own, so the first button argument is NoButton and the second
    // tells that the left one is held. A drag is recognised by the held button.
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QApplication::sendEvent(plot, &move);
    QApplication::sendEvent(plot, &release);
    QVERIFY(xRange(*w).lower < zoomedX.lower);
    QCOMPARE(xRange(*w).size(), zoomedX.size());

    // "Reset View" brings the first view back.
    auto *reset = w->findChild<QPushButton *>(QStringLiteral("btnResetView"));
    QVERIFY(reset);
    QCOMPARE(reset->text(), QStringLiteral("Reset View"));
    reset->click();
    QCOMPARE(xRange(*w).lower, -1.0);
    QCOMPARE(xRange(*w).upper, 3.0);
    QCOMPARE(yRange(*w).lower, 0.0);
    QCOMPARE(yRange(*w).upper, 12.0);
}

void TestPlotWindow::resetWithoutHomeShowsAllData()
{
    // Can live on the stack because it is never closed here; a close would try to delete it.
    PlotWindow w(QStringLiteral("x"));
    w.plot()->addGraph()->setData({2, 4}, {-3, 7});
    // Puts the view where there is no data, so the reset has to work the range out. No home view
    // was set, and the expected bounds are those of the data without a margin: 2 to 4 and -3 to 7.
    w.plot()->xAxis->setRange(100, 200);
    w.resetView();
    QCOMPARE(xRange(w).lower, 2.0);
    QCOMPARE(xRange(w).upper, 4.0);
    QCOMPARE(yRange(w).lower, -3.0);
    QCOMPARE(yRange(w).upper, 7.0);
}

void TestPlotWindow::savePicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("png") << "plot.png" << QByteArray("\x89PNG");
    // The hex escape ends before the P, which is no hex digit, so the array holds one byte 0x89
    // followed by the letters PNG.
    QTest::newRow("pdf") << "plot.pdf" << QByteArray("%PDF");
    // The suffix chooses the format whatever its case.
    QTest::newRow("PDF in capitals") << "PLOT.PDF" << QByteArray("%PDF");
}

void TestPlotWindow::savePicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    auto w = lineWindow();
    const QString path = tmp->filePath(name);
    QVERIFY(w->savePicture(path));
    QVERIFY(readFile(path).startsWith(magic));
    // Picks out the PNG rows. Their picture must have as many pixels as the plot widget on screen.
    if (magic.startsWith("\x89")) {
        const QImage picture(path);
        QCOMPARE(picture.size(), w->plot()->size());
    }
}

void TestPlotWindow::pictureThroughTheButton_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("name without suffix: PNG, the first choice") << "picture"
                                                                << "picture.png" << QByteArray("\x89PNG");
    QTest::newRow("pdf suffix") << "picture.pdf"
                                << "picture.pdf" << QByteArray("%PDF");
}

void TestPlotWindow::pictureThroughTheButton()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, magic);
    auto w = lineWindow();
    // Must be set up before the click, since the click opens the dialog and the file is read right
    // after it returns.
    harness::answerNextFileDialog(tmp->filePath(typed));
    w->findChild<QPushButton *>(QStringLiteral("btnSavePicture"))->click();
    QVERIFY(readFile(tmp->filePath(written)).startsWith(magic));
    QCOMPARE(w->statusText(), QString());
    // A cancelled dialog writes nothing.
    harness::answerNextFileDialog(QString());
    w->findChild<QPushButton *>(QStringLiteral("btnSavePicture"))->click();
    // The list still holds just the file from the first save.
    QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList(written));
}

void TestPlotWindow::saveAndCopyData()
{
    auto w = lineWindow();
    QCOMPARE(w->dataText(), kLineData);
    const QString direct = tmp->filePath(QStringLiteral("direct.csv"));
    QVERIFY(w->saveData(direct));
    QCOMPARE(QString::fromUtf8(readFile(direct)), kLineData);

    harness::answerNextFileDialog(tmp->filePath(QStringLiteral("numbers")));
    w->findChild<QPushButton *>(QStringLiteral("btnSaveData"))->click();
    QCOMPARE(QString::fromUtf8(readFile(tmp->filePath(QStringLiteral("numbers.csv")))), kLineData);

    // Emptied first, so text left from earlier cannot make the comparison below pass.
    QApplication::clipboard()->clear();
    w->findChild<QPushButton *>(QStringLiteral("btnCopyData"))->click();
    QCOMPARE(QApplication::clipboard()->text(), kLineData);
}

void TestPlotWindow::saveDataIntoClosedFolder()
{
    auto w = lineWindow();
    // The old content is twice as long as the new. If the save did not cut the file to its new
    // length, the second half would remain and the comparison below would fail.
    const harness::ClosedFolder folder(tmp->path(), QStringLiteral("shared"), QStringLiteral("plot.csv"),
                                       (kLineData + kLineData).toUtf8());
    {
        harness::Unprivileged user;
        QVERIFY(folder.refusesNewFilesOnly());
        // (Through the button the dialog would first ask whether to replace the file.)
        QVERIFY(w->saveData(folder.file));
    }
    QCOMPARE(QString::fromUtf8(readFile(folder.file)), kLineData);
    // Also shows that the save left no temporary file beside the target.
    QCOMPARE(folder.entries(), QStringList(QStringLiteral("plot.csv")));
}

void TestPlotWindow::histogramNumbersReadBack_data()
{
    QTest::addColumn<QList<qlonglong>>("values");
    QTest::addColumn<QString>("edgeText"); // one edge as the file must write it
    // Edge i is i * step + first in binary: 9 * 109.2 + 1005 is the double just above 1987.8.
    QTest::newRow("1005 to 2097") << QList<qlonglong>{1005, 2097} << QStringLiteral("1987.8000000000002");
    // The step is (3117 - 1346) / 10 = 177.1, and edge 9 comes out as the double just below
    // 2939.9. The third value lies between the other two and moves no edge.
    QTest::newRow("1346 to 3117") << QList<qlonglong>{1346, 3117, 2000}
                                  << QStringLiteral("2939.8999999999996");
    QTest::newRow("tenths") << QList<qlonglong>{1478, 2520} << QStringLiteral("1582.2");
    QTest::newRow("whole edges") << QList<qlonglong>{0, 10} << QStringLiteral("7");
    // A single value spans no width, so the bins must reach out around it; an edge at 6.5 shows
    // that they do.
    QTest::newRow("one value") << QList<qlonglong>{7} << QStringLiteral("6.5");
}

void TestPlotWindow::histogramNumbersReadBack()
{
    QFETCH(QList<qlonglong>, values);
    QFETCH(QString, edgeText);
    const core::HistogramBins bins =
        core::histogram10(std::vector<std::int64_t>(values.begin(), values.end()));
    std::unique_ptr<PlotWindow> w(
        plots::histogramWindow(QStringLiteral("Histogram 0"), QStringLiteral("ROI 0"), bins, {}));
    const QString path = tmp->filePath(QStringLiteral("bins.csv"));
    QVERIFY(w->saveData(path));
    const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line of column names and ten bins. The empty piece after the last newline is dropped by
    // the split.
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.front(), QStringLiteral("bin_start,bin_end,count"));
    QStringList edges;
    for (int i = 0; i < 10; ++i) {
        const QStringList fields = lines[i + 1].split(QLatin1Char(','));
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[2].toLongLong(), bins.counts[std::size_t(i)]);
        for (int side = 0; side < 2; ++side) {
            // Side 0 is the start of bin i and side 1 its end, which is edge i + 1. Ten bins
            // therefore use eleven edges, and the inner ones are checked twice.
            const double edge = bins.edges[std::size_t(i + side)];
            // The text reads back as the edge itself, and no shorter text does.
            QCOMPARE(fields[side].toDouble(), edge);
            char shortest[64];
            // Without a format or precision, to_chars writes the shortest text that reads back as
            // the same double. It adds no terminating zero, hence the explicit length below.
            const auto end = std::to_chars(shortest, shortest + sizeof shortest, edge).ptr;
            QCOMPARE(fields[side], QString::fromLatin1(shortest, int(end - shortest)));
            edges << fields[side];
        }
    }
    QVERIFY2(edges.contains(edgeText), qPrintable(edges.join(QLatin1Char(' '))));
}

void TestPlotWindow::failedSavesAreReported()
{
    auto w = lineWindow();
    // Just a path so far: the folder does not exist, so both saves below fail for want of a parent
    // folder.
    const QString gone = tmp->filePath(QStringLiteral("gone"));
    QVERIFY(!w->savePicture(gone + QStringLiteral("/plot.png")));
    QVERIFY(!w->saveData(gone + QStringLiteral("/plot.csv")));

    // A name that turns out to be a folder: the folder stays as it was.
    const QString folder = tmp->filePath(QStringLiteral("folder.csv"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!w->saveData(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!w->savePicture(folder));

    // Through the buttons: the folder is chosen in the dialog and vanishes before the write.
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblPlotStatus"));
    QVERIFY(label);
    // Creates the folder so that the dialog can accept it, then leaves a callback that removes it.
    // The callback runs during the later click, after this lambda has returned, so it holds its
    // own copy of the path.
    const auto answerThenRemove = [gone](const QString &name) {
        QVERIFY(QDir().mkpath(gone));
        harness::answerNextFileDialog(gone + QLatin1Char('/') + name,
                                      [gone] { QDir(gone).removeRecursively(); });
    };
    answerThenRemove(QStringLiteral("plot.csv"));
    w->findChild<QPushButton *>(QStringLiteral("btnSaveData"))->click();
    QCOMPARE(w->statusText(), QStringLiteral("Could not save the data."));
    QCOMPARE(label->text(), w->statusText());
    answerThenRemove(QStringLiteral("plot.png"));
    w->findChild<QPushButton *>(QStringLiteral("btnSavePicture"))->click();
    QCOMPARE(w->statusText(), QStringLiteral("Could not save the picture."));
    // The failed saves did not bring the folder back.
    QVERIFY(!QFileInfo::exists(gone));
    // A later good save clears the message.
    harness::answerNextFileDialog(tmp->filePath(QStringLiteral("good.csv")));
    w->findChild<QPushButton *>(QStringLiteral("btnSaveData"))->click();
    QCOMPARE(w->statusText(), QString());
    QCOMPARE(QString::fromUtf8(readFile(tmp->filePath(QStringLiteral("good.csv")))), kLineData);
}

void TestPlotWindow::dataText()
{
    PlotWindow w(QStringLiteral("x"));
    // Each cell tests a rule of the text. The newline in the header becomes a space, so the entry
    // stays on one "# " line. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // integers must not pass through one. Fields with a comma or a quote are quoted, with inner
    // quotes doubled.
    w.setData(
        {QStringLiteral("file: two\nlines.py")}, {QStringLiteral("bin_start"), QStringLiteral("a,b")},
        {{0.1, qlonglong(9007199254740993)}, {65534.6, QStringLiteral("say \"hi\", then")}, {1e-7, -2.5}});
    QCOMPARE(w.dataText(), QStringLiteral("# file: two lines.py\n"
                                          "bin_start,\"a,b\"\n"
                                          "0.1,9007199254740993\n"
                                          "65534.6,\"say \"\"hi\"\", then\"\n"
                                          "1e-07,-2.5\n"));
}

QTEST_MAIN(TestPlotWindow)
#include "tst_plotwindow.moc"
