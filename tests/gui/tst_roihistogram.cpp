// The histogram of the selected ROI on the current layer, each in a plot window of its own.
#include "GuiHarness.h"
#include "ModelEdits.h"

#include "app/PlotWindow.h"

#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

namespace {

const QString kNoData = QStringLiteral("No data available! Please load in an image.");
// One message for two causes: the wrong tab is shown, or the statistics table has no current row.
const QString kRefused =
    QStringLiteral("Could not create Histogram! Please be sure to select the \"Statistics\" "
                   "Tab and an element from the \"ROI Statistics\" table.");

using harness::Grid;

/// Writes a stack source file with the given layers, each padded by three columns and three rows of 5
/// on the right and at the bottom, so that clicks on the given cells always land on the shown picture.
void writeStack(const QString &path, const std::vector<Grid> &layers)
{
    std::vector<Grid> padded;
    for (const Grid &g : layers) {
        // The width comes from the first row, so a layer needs at least one row and none may be
        // longer than the first one by more than the padding.
        const std::size_t cols = g.front().size() + 3;
        Grid p(g.size() + 3, std::vector<qint64>(cols, 5));
        for (std::size_t r = 0; r < g.size(); ++r)
            for (std::size_t c = 0; c < g[r].size(); ++c)
                p[r][c] = g[r][c];
        padded.push_back(std::move(p));
    }
    harness::writeBytes(path, harness::stackText(padded));
}

/// The open plot windows, oldest first.
QList<PlotWindow *> plotWindows()
{
    // Hidden windows are left out, because a closed window can stay in the list until its deletion
    // has run.
    QList<PlotWindow *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PlotWindow *>(w); p && p->isVisible())
            out << p;
    // topLevelWidgets has no useful order, so the titles decide. They compare as text, which
    // matches the age for windows of one kind with one-digit numbers; "Histogram 10" would come
    // before "Histogram 2".
    std::sort(out.begin(), out.end(),
              [](PlotWindow *a, PlotWindow *b) { return a->windowTitle() < b->windowTitle(); });
    return out;
}

void closeAllPlots()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PlotWindow *>(w))
            p->close();
    // Deletions put off with deleteLater wait for the event loop. Sending them here removes the
    // windows before the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString plotTitle(const PlotWindow *w)
{
    // The title sits in the first cell of the plot layout; anything else found there gives an
    // empty text.
    auto *title = qobject_cast<QCPTextElement *>(w->plot()->plotLayout()->element(0, 0));
    return title ? title->text() : QString();
}

// Null when the first plottable is not a bar chart. barData uses the result unchecked, so bins()
// tests it first.
QCPBars *barsOf(const PlotWindow *w)
{
    return qobject_cast<QCPBars *>(w->plot()->plottable(0));
}

/// (bar centre, count) of every bar.
QVector<QPair<double, double>> barData(const PlotWindow *w)
{
    QVector<QPair<double, double>> out;
    const auto data = barsOf(w)->data();
    // The container is sorted by key, so the bars come from left to right.
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        out << qMakePair(it->key, it->value);
    return out;
}

QVector<double> counts(const PlotWindow *w)
{
    QVector<double> out;
    for (const auto &bar : barData(w))
        out << bar.second;
    return out;
}

} // namespace

// Lets QtTest carry a Grid in a data column. It must stand outside the unnamed namespace and
// before the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(Grid)

class TestRoiHistogram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bins_data();
    void bins();
    void roiOutsideTheImageHasNoValues();
    void numberedWindowsAndTitles();
    void refusals_data();
    void refusals();
    void windowsAreIndependent();

private:
    /// Loads `layers` and draws the rectangle ROI p1-p2 on the View tab.
    void loadWithRoi(const std::vector<Grid> &layers, QPointF p1, QPointF p2);
    /// Makes the statistics row of ROI k current and shows the Statistics tab.
    void selectRoi(int k);

    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestRoiHistogram::init()
{
    app = std::make_unique<harness::App>();
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
}

void TestRoiHistogram::cleanup()
{
    // Plot windows have no parent and so do not go away with the main window; they are closed
    // before the application is taken down.
    closeAllPlots();
    app.reset();
    tmp.reset();
}

void TestRoiHistogram::loadWithRoi(const std::vector<Grid> &layers, QPointF p1, QPointF p2)
{
    Tarvex *t = app->t;
    const QString path = tmp->filePath(QStringLiteral("stack.py"));
    writeStack(path, layers);
    QVERIFY(t->loadImage(path));
    // selectRoi leaves the Statistics tab in front, so the View tab is brought back before
    // drawing. The presses use image coordinates as they are, at the zoom the application starts
    // with.
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(p1);
    t->scene()->press(p2);
}

void TestRoiHistogram::selectRoi(int k)
{
    Tarvex *t = app->t;
    ui(t).twViewStat->setCurrentIndex(1);
    for (int row = 0; row < ui(t).tblAvgStat->rowCount(); ++row)
        if (ui(t).tblAvgStat->cell(row, 0).toLongLong() == k)
            ui(t).tblAvgStat->setCurrentCell(row, 0);
    // Fails when no row has the id: the loop then leaves the current row as it was.
    QCOMPARE(ui(t).tblAvgStat->cell(ui(t).tblAvgStat->currentRow(), 0).toLongLong(), qlonglong(k));
}

void TestRoiHistogram::bins_data()
{
    QTest::addColumn<Grid>("layer"); // the ROI covers column 1, rows 0 to 2
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<QVector<double>>("counts");

    // Puts the three values under the ROI and 5 around them, so a wrongly sampled neighbour
    // changes the counts.
    const auto column = [](qint64 a, qint64 b, qint64 c) { return Grid{{5, a, 5}, {5, b, 5}, {5, c, 5}}; };
    // Bins are 1 wide. The value 10 would fall into an eleventh bin and is counted in the tenth,
    // since the last bin includes its right edge.
    QTest::newRow("0, 10, 10: right edge in the last bin")
        << column(0, 10, 10) << 0.0 << 10.0 << QVector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // Equal values have no span, so the range is widened by 0.5 to each side: 6.5 to 7.5 in steps
    // of 0.1. The value 7 lies 5 steps in and fills bin 5.
    QTest::newRow("all 7: one full bar at 7")
        << column(7, 7, 7) << 6.5 << 7.5 << QVector<double>{0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    QTest::newRow("all 65535") << column(65535, 65535, 65535) << 65534.5 << 65535.5
                               << QVector<double>{0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    // The step is 6553.5, so bin 5 starts at 32767.5 and 32768 just falls into it.
    QTest::newRow("0 and the 16-bit maximum")
        << column(0, 65535, 32768) << 0.0 << 65535.0 << QVector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
}

void TestRoiHistogram::bins()
{
    QFETCH(Grid, layer);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(QVector<double>, counts);
    // The second corner is exclusive: x from 1 to 2 is column 1 alone, y from 0 to 3 are rows 0 to
    // 2.
    loadWithRoi({layer}, QPointF(1, 0), QPointF(2, 3));
    Tarvex *t = app->t;
    selectRoi(0);
    ui(t).btnHist->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    const auto windows = plotWindows();
    QCOMPARE(windows.size(), 1);
    const PlotWindow *w = windows.front();

    QCPBars *bars = barsOf(w);
    QVERIFY(bars);
    // The leading :: is needed, as the fetched variable of the same name hides the function.
    QCOMPARE(::counts(w), counts);
    // Ten bars of the bin width, centred in their bins: neighbours touch and together span first..last.
    const double step = (last - first) / 10;
    // The width is measured in axis units, so the bars keep touching when the window or the axis
    // range changes.
    QCOMPARE(bars->widthType(), QCPBars::wtPlotCoords);
    QCOMPARE(bars->width(), step);
    const auto data = barData(w);
    // Bar i is centred at first + (i + 0.5) * step, 0.5 for the first bar of 0..10. The tolerance
    // grows with the values to allow for rounding near 65535.
    for (int i = 0; i < 10; ++i)
        QVERIFY(qAbs(data[i].first - (first + (i + 0.5) * step)) < 1e-9 * qMax(1.0, qAbs(last)));
    QCOMPARE(bars->brush().color(), QColor(Qt::black));
    QCOMPARE(bars->brush().style(), Qt::SolidPattern);
    QCOMPARE(w->plot()->xAxis->range().lower, first);
    QCOMPARE(w->plot()->xAxis->range().upper, last);
    QCOMPARE(w->plot()->xAxis->label(), QStringLiteral("Intensity"));
    QCOMPARE(w->plot()->yAxis->label(), QStringLiteral("Number of Pixel"));
    QVERIFY(w->plot()->xAxis->grid()->visible());
    QVERIFY(w->plot()->yAxis->grid()->visible());
    // The numbers behind the bars, with the file, the layer and the ROI named first.
    const QStringList lines = w->dataText().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 4),
             QStringList({QStringLiteral("# file: stack.py"), QStringLiteral("# layer: 1"),
                          QStringLiteral("# ROI: 0"), QStringLiteral("bin_start,bin_end,count")}));
    QCOMPARE(lines.size(), 4 + 10 + 1);
    QCOMPARE(lines[4].section(QLatin1Char(','), 0, 0).toDouble(), first);
    QCOMPARE(lines[13].section(QLatin1Char(','), 1, 1).toDouble(), last);
}

void TestRoiHistogram::roiOutsideTheImageHasNoValues()
{
    loadWithRoi({Grid{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, QPointF(0, 0), QPointF(2, 2));
    Tarvex *t = app->t;
    // Added through the model, because clicks can reach only the shown picture, 6 x 6 with its
    // padding.
    harness::addRectangle(*t->model(), QPointF(30, 30), QPointF(40, 40)); // ROI 1, beyond the image
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 2);
    selectRoi(1);
    ui(t).btnHist->click();
    const auto windows = plotWindows();
    QCOMPARE(windows.size(), 1);
    // With no values the histogram still opens: ten empty bars over 0 to 1, each 0.1 wide.
    QCOMPARE(counts(windows.front()), QVector<double>(10, 0));
    QCOMPARE(windows.front()->plot()->xAxis->range().lower, 0.0);
    QCOMPARE(windows.front()->plot()->xAxis->range().upper, 1.0);
    QCOMPARE(barsOf(windows.front())->width(), 0.1);
}

void TestRoiHistogram::numberedWindowsAndTitles()
{
    // Three layers; ROI 0 holds 1, 2 / ROI 1 holds 4, 5 plus 1000 per layer.
    std::vector<Grid> layers;
    // ROI 0 covers column 0 and ROI 1 column 1, both in rows 0 and 1; the row of zeros lies
    // outside them and would pull the lower bound to 0 if it were sampled.
    for (qint64 l = 0; l < 3; ++l)
        layers.push_back(Grid{{1 + 1000 * l, 4 + 1000 * l}, {2 + 1000 * l, 5 + 1000 * l}, {0, 0}});
    loadWithRoi(layers, QPointF(0, 0), QPointF(1, 2));
    Tarvex *t = app->t;
    ui(t).btnAddROI->click();
    t->scene()->press(QPointF(1, 0));
    t->scene()->press(QPointF(2, 2));
    QCOMPARE(int(t->model()->roiCount()), 2);

    // The slider counts layers from 1, so 2 means l = 1 and adds 1000 to the values.
    ui(t).hSbImages->setValue(2);
    selectRoi(0);
    ui(t).btnHist->click();
    selectRoi(1);
    ui(t).btnHist->click();
    QCOMPARE(t->rois().histogramCount(), 2);
    auto windows = plotWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0]->windowTitle(), QStringLiteral("Histogram 0"));
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("Histogram 1"));
    QCOMPARE(plotTitle(windows[0]), QStringLiteral("Layer 2 ROI 0"));
    QCOMPARE(plotTitle(windows[1]), QStringLiteral("Layer 2 ROI 1"));
    // Bins over 1001..1002 and 1004..1005 (layer 2).
    QCOMPARE(windows[0]->plot()->xAxis->range().lower, 1001.0);
    QCOMPARE(windows[1]->plot()->xAxis->range().lower, 1004.0);

    // A single image names the ROI only, and the counter goes on.
    const QString single = tmp->filePath(QStringLiteral("single.py"));
    writeStack(single, {Grid{{3, 3}, {3, 3}}});
    // The new image starts its ROIs at 0 again, while the two open histograms stay and the window
    // numbers continue.
    QVERIFY(t->loadImage(single));
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(QPointF(0, 0));
    t->scene()->press(QPointF(1, 1));
    selectRoi(0);
    ui(t).btnHist->click();
    windows = plotWindows();
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows[2]->windowTitle(), QStringLiteral("Histogram 2"));
    QCOMPARE(plotTitle(windows[2]), QStringLiteral("ROI 0"));
    QCOMPARE(t->rois().histogramCount(), 3);
}

void TestRoiHistogram::refusals_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("message");
    QTest::newRow("no image") << false << 1 << false << kNoData;
    // A row is selected here, so the tab alone causes the refusal; in the next row it is the
    // missing selection alone.
    QTest::newRow("View tab shown") << true << 0 << true << kRefused;
    QTest::newRow("no current row") << true << 1 << false << kRefused;
}

void TestRoiHistogram::refusals()
{
    QFETCH(bool, load);
    QFETCH(int, tab);
    QFETCH(bool, select);
    QFETCH(QString, message);
    Tarvex *t = app->t;
    if (load)
        loadWithRoi({Grid{{1, 2}, {3, 4}}}, QPointF(0, 0), QPointF(1, 1));
    if (select)
        selectRoi(0);
    // Comes after selectRoi, which always switches to the Statistics tab.
    ui(t).twViewStat->setCurrentIndex(tab);
    // Confirms the starting state, so that a refusal has the cause named in the data row.
    QCOMPARE(ui(t).tblAvgStat->currentRow() >= 0, select);
    ui(t).lblErrors->setText(QStringLiteral("earlier"));
    ui(t).btnHist->click();
    QCOMPARE(ui(t).lblErrors->text(), message);
    QVERIFY(plotWindows().isEmpty());
    // A refused request must not use up a window number.
    QCOMPARE(t->rois().histogramCount(), 0);
}

void TestRoiHistogram::windowsAreIndependent()
{
    std::vector<Grid> layers{Grid{{1, 2}, {3, 4}}, Grid{{10, 20}, {30, 40}}};
    loadWithRoi(layers, QPointF(0, 0), QPointF(2, 2));
    Tarvex *t = app->t;
    // A line for a profile plot between the two histograms.
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddCrossSec->click();
    // Two presses set the ends of the line.
    t->scene()->press(QPointF(0, 1));
    t->scene()->press(QPointF(2, 1));

    selectRoi(0);
    ui(t).btnHist->click();
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).tblCrossSec->setCurrentCell(0, 0);
    ui(t).btnCreateCrossChart->click();
    selectRoi(0);
    ui(t).btnHist->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());

    // "Cross Section Plot" sorts before "Histogram". The second histogram has number 1, although a
    // profile was opened in between: the two kinds are counted apart.
    auto windows = plotWindows(); // sorted by title
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows[0]->windowTitle(), QStringLiteral("Cross Section Plot 0"));
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("Histogram 0"));
    QCOMPARE(windows[2]->windowTitle(), QStringLiteral("Histogram 1"));
    QCOMPARE(t->lines().plotCount(), 1);
    for (PlotWindow *w : windows) {
        QVERIFY(w->isWindow());
        // Without a parent the window neither stays above the main window nor blocks it.
        QVERIFY(!w->parentWidget());
        QVERIFY(!w->isModal());
        QCOMPARE(w->plot()->plottableCount(), 1); // nothing was drawn into an open window
    }
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(app->window->isEnabled());

    // The main window goes on: a layer change updates its tables and leaves the open plots as they were.
    const auto before = counts(windows[1]);
    ui(t).hSbImages->setValue(2);
    // The smallest value of ROI 0 on layer 2 is 10, so the table has followed the slider.
    QCOMPARE(ui(t).tblAvgStat->cell(0, 2), QVariant(qlonglong(10)));
    QCOMPARE(counts(windows[1]), before);
    QCOMPARE(plotTitle(windows[1]), QStringLiteral("Layer 1 ROI 0"));

    // Closing one window leaves the others open.
    windows[2]->close();
    // Runs the deletion of the closed window at once, so the following checks see the state after
    // it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    windows = plotWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0]->windowTitle(), QStringLiteral("Cross Section Plot 0"));
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("Histogram 0"));
    // A closed window does not give its number back.
    selectRoi(0);
    // The next number is 2, although "Histogram 1" has been closed: numbers follow the histograms
    // made, not those still open.
    ui(t).btnHist->click();
    QCOMPARE(plotWindows().size(), 3);
    QCOMPARE(plotWindows()[2]->windowTitle(), QStringLiteral("Histogram 2"));
}

// Starts a GUI application, which the windows need. The moc output follows because the class lives
// in this .cpp file.
QTEST_MAIN(TestRoiHistogram)
#include "tst_roihistogram.moc"
