// Cross sections: lines drawn with two clicks, their profiles on every layer, their table, their
// deletion and their plot windows.
#include "GuiHarness.h"
#include "TestFiles.h"

#include "app/PlotWindow.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"

#include <QGraphicsLineItem>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

#include <cmath>
#include <numeric>

namespace {

// The cases drive the application's own widgets and scene on a small stack whose sample values
// encode their layer, row and column, so a profile can be decoded back into the pixels it was read
// from. Two scene presses create a line; the checks then compare the model's record, the red scene
// item, the table row and any plot window with one another. Expected pixels come from column(),
// row(), literal lists or the scan in scanOracle(). The layer slider counts from 1 while valueAt()
// counts layers from 0, so slider value 2 goes with valueAt(1, p). init() builds a new application
// and temporary directory for each data row, which makes line numbers start at 0 again.
const QString kNoData = QStringLiteral("No data available! Please load in an image.");
// These texts are compared for equality with the whole error label, so a change of wording in the
// application has to be repeated here.
const QString kAddRefused =
    QStringLiteral("Could not create Cross Section! Please be sure to select the \"View\" Tab.");
const QString kDeleteRefused =
    QStringLiteral("Could not delete Cross Section! Please be sure to select the \"View\" "
                   "Tab and an element from the \"Cross Sections\" table.");
const QString kPlotRefused =
    QStringLiteral("Could not create Cross Section Plot! Please be sure to select the "
                   "\"View\" Tab and an element from the \"Cross Sections\" table.");

// Rows and columns must not exceed 100, or valueAt() would give two pixels the same value and
// pixelOf() could not undo it. The expected lists below rely on these sizes too: the lines that
// leave the image are cut at column 30 and row 20.
constexpr int kLayers = 3;
constexpr int kCols = 30;
constexpr int kRows = 20;

/// The value at a pixel: it tells its layer, row and column.
qint64 valueAt(int layer, QPoint p)
{
    // Layer 1, column 5, row 2 gives 10000 + 200 + 5 = 10205.
    return layer * 10000 + p.y() * 100 + p.x();
}

/// The pixel whose value on layer 0 is v.
QPoint pixelOf(qint64 v)
{
    // A value from a higher layer would put the layer into the row: 10205 would decode as row 102.
    // Samples of other layers are therefore checked by encoding with valueAt() instead.
    return QPoint(int(v % 100), int(v / 100));
}

/// The scan of a line item's bounding rectangle with Qt's own containment test, as a line drawn at
/// zoom `ratio` is sampled: every contained scene point becomes the nearest original pixel (one decimal
/// first, halves to even); pixels beyond the layer are left out.
QVector<QPoint> scanOracle(QLineF sceneLine, int ratio)
{
    QGraphicsLineItem item(sceneLine);
    // The pen matters to the result, because its width enters both the bounding rectangle and the
    // containment test.
    item.setPen(QPen(QColor(Qt::red)));
    const QRectF b = item.boundingRect();
    const auto toOriginal = [ratio](int s) {
        // At ratio 2, scene coordinate 11 becomes 5.5 and rounds to 6, while 5 becomes 2.5 and
        // rounds to 2. Halves go to the even neighbour under the default rounding mode of
        // nearbyint().
        return int(std::nearbyint(std::nearbyint(s * (1.0 / ratio) * 10) / 10));
    };
    QVector<QPoint> out;
    // The upper bounds are exclusive after truncation, so the scan stops short of the last scene
    // column and row. The columns form the outer loop, and that fixes the order of the samples:
    // left to right, then top to bottom within a column.
    for (int x = int(std::trunc(b.left())); x < int(std::trunc(b.right())); ++x)
        for (int y = int(std::trunc(b.top())); y < int(std::trunc(b.bottom())); ++y)
            if (item.contains(QPointF(x, y))) {
                // Several scene points may fall on one pixel when the ratio is above 1. They are
                // kept as separate samples, not merged.
                const QPoint p(toOriginal(x), toOriginal(y));
                if (p.x() >= 0 && p.y() >= 0 && p.x() < kCols && p.y() < kRows)
                    out << p;
            }
    return out;
}

// The range is half open: column(5, 2, 10) yields rows 2 to 9, eight pixels.
QVector<QPoint> column(int col, int from, int to)
{
    QVector<QPoint> out;
    for (int r = from; r < to; ++r)
        out << QPoint(col, r);
    return out;
}

QVector<QPoint> row(int r, int from, int to)
{
    QVector<QPoint> out;
    for (int c = from; c < to; ++c)
        out << QPoint(c, r);
    return out;
}

/// The pixels a record read, from its layer-0 samples; checks that every layer read the same pixels.
QVector<QPoint> pixelsRead(const CrossSection &cs)
{
    // Mismatches are reported as a single pixel with negative coordinates: -1 for a wrong number
    // of layers, -2 for layers of different length, -3 for a differing value. No expected list
    // holds negative pixels, so the caller's comparison fails and its output tells which check
    // tripped.
    QVector<QPoint> out;
    if (cs.getPixelValLen() != kLayers)
        return {QPoint(-1, -1)};
    for (qint64 v : cs.getPixelValAt(0))
        out << pixelOf(v);
    for (int l = 1; l < kLayers; ++l) {
        if (cs.getPixelValLenAt(l) != out.size())
            return {QPoint(-2, -2)};
        for (int i = 0; i < out.size(); ++i)
            if (cs.getPixelValAt(l)[std::size_t(i)] != valueAt(l, out[i]))
                return {QPoint(-3, -3)};
    }
    return out;
}

QList<PlotWindow *> plotWindows()
{
    // Qt gives no order for its top-level widgets, so the windows are sorted by title to let tests
    // address them by index. Hidden windows are left out.
    QList<PlotWindow *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PlotWindow *>(w); p && p->isVisible())
            out << p;
    std::sort(out.begin(), out.end(),
              [](PlotWindow *a, PlotWindow *b) { return a->windowTitle() < b->windowTitle(); });
    return out;
}

// Counts line items whether or not the scene still links them to a line number, which reveals an
// item left behind after a deletion or a duplicate made by a zoom change.
int lineItems(const QGraphicsScene *scene)
{
    int n = 0;
    for (QGraphicsItem *item : scene->items())
        n += qgraphicsitem_cast<QGraphicsLineItem *>(item) ? 1 : 0;
    return n;
}

} // namespace

class TestCrossSection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profiles_data();
    void profiles();
    void throughTheMouse();
    void pendingPointIsKept();
    void layerChange();
    void zoomChange_data();
    void zoomChange();
    void twelveLinesSortAndDelete();
    void refusals_data();
    void refusals();
    void profilePlot();
    void plotOfALineWithoutPoints();

private:
    void load();
    /// Arms the cross-section mode and clicks the two points.
    void draw(QPointF p1, QPointF p2);
    /// Makes the table row of line k current.
    void selectLine(int k);

    // Members are destroyed in reverse order, which would remove the directory before the
    // application. cleanup() resets both explicitly, the application first.
    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestCrossSection::init()
{
    app = std::make_unique<harness::App>();
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
}

void TestCrossSection::cleanup()
{
    // Plot windows have no parent widget, so they are closed here one by one and do not reach the
    // next test's plotWindows().
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PlotWindow *>(w))
            p->close();
    // Deferred deletions normally wait for the event loop. Sending them now finishes them while
    // the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    tmp.reset();
}

void TestCrossSection::load()
{
    // The file name shows up again in the "# file:" line that the plot tests expect from
    // dataText().
    const QString path = tmp->filePath(QStringLiteral("stack.py"));
    // The generator is called with row before column, whereas QPoint takes the column first; the
    // lambda swaps them.
    harness::writeBytes(path, harness::stackText(kLayers, kRows, kCols, [](int l, int r, int c) {
                            return qlonglong(valueAt(l, QPoint(c, r)));
                        }));
    QVERIFY(app->t->loadImage(path));
}

void TestCrossSection::draw(QPointF p1, QPointF p2)
{
    Tarvex *t = app->t;
    // Tab 0 has to be current before the click, because the button refuses on tab 1, as refusals()
    // shows.
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddCrossSec->click();
    QVERIFY(t->scene()->modes().crossSec);
    // The points are scene coordinates at the current zoom, so a test that needs another ratio
    // sets it before calling draw(). Pressing the scene directly skips the view's mouse mapping,
    // which throughTheMouse() covers.
    t->scene()->press(p1);
    t->scene()->press(p2);
}

void TestCrossSection::selectLine(int k)
{
    Tarvex *t = app->t;
    // The table is sorted by text, so the row number is not the line number; the row is found by
    // the text in column 0. The comparison after the loop fails if no row matched.
    for (int r = 0; r < ui(t).tblCrossSec->rowCount(); ++r)
        if (ui(t).tblCrossSec->cell(r, 0).toString() == QString::number(k))
            ui(t).tblCrossSec->setCurrentCell(r, 0);
    QCOMPARE(ui(t).tblCrossSec->cell(ui(t).tblCrossSec->currentRow(), 0).toString(), QString::number(k));
}

void TestCrossSection::profiles_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QVector<QPoint>>("pixels");
    QTest::addColumn<QString>("coordinates");
    QTest::addColumn<int>("length");

    QTest::newRow("vertical: rows 2 to 9 of column 5, top to bottom")
        << 1 << QPointF(5, 2) << QPointF(5, 10) << column(5, 2, 10) << "[(5,2),(5,10)]" << 8;
    QTest::newRow("vertical, clicked upwards: same samples, same order")
        << 1 << QPointF(5, 10) << QPointF(5, 2) << column(5, 2, 10) << "[(5,10),(5,2)]" << 8;
    QTest::newRow("horizontal: columns 2 to 9 of row 5")
        << 1 << QPointF(2, 5) << QPointF(10, 5) << row(5, 2, 10) << "[(2,5),(10,5)]" << 8;
    QTest::newRow("diagonal: (0, 0) to (9, 9), end pixel left out")
        << 1 << QPointF(0, 0) << QPointF(10, 10)
        << QVector<QPoint>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}
        << "[(0,0),(10,10)]" << 14;
    // Scene points 0 to 19 on the diagonal are halved and rounded half to even: 0, 0.5, 1, 1.5, 2,
    // 2.5 become 0, 0, 1, 2, 2, 2. Ten pixels of length thus give twenty samples.
    QVector<QPoint> zoom2;
    for (int k : {0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7, 8, 8, 8, 9, 10})
        zoom2 << QPoint(k, k);
    QTest::newRow("diagonal at ratio 2: every scene point adds a sample")
        << 2 << QPointF(0, 0) << QPointF(20, 20) << zoom2 << "[(0,0),(10,10)]" << 28;
    // Sampling rounds while the coordinates column truncates. Scene x 11 is 5.5, read as column 6
    // but shown as 5; scene y 3 to 9 is 1.5 to 4.5, read as rows 2 up to but not including 4, and
    // shown as 1 and 4.
    QTest::newRow("vertical at ratio 2 through half pixels: column 6, rows 2 and 3")
        << 2 << QPointF(11, 3) << QPointF(11, 9) << column(6, 2, 4) << "[(5,1),(5,4)]" << 6;
    QTest::newRow("zero length") << 1 << QPointF(4, 4) << QPointF(4, 4) << QVector<QPoint>{}
                                 << "[(4,4),(4,4)]" << 0;
    // Columns 5.0 and 5.4 both round to 5, which leaves an empty range from 5 to 5. The table
    // still shows the scene length of 4.
    QTest::newRow("both ends on one pixel at ratio 10")
        << 10 << QPointF(50, 20) << QPointF(54, 20) << QVector<QPoint>{} << "[(5,2),(5,2)]" << 4;
    // Unlike the horizontal case above, a slanted line is expected to follow the scan of scene
    // points, even though both shown end points are the same pixel.
    QTest::newRow("slanted, ends on one pixel at ratio 10")
        << 10 << QPointF(53, 27) << QPointF(57, 24) << scanOracle(QLineF(53, 27, 57, 24), 10)
        << "[(5,2),(5,2)]" << 5;
    QTest::newRow("slanted at ratio 10")
        << 10 << QPointF(3, 7) << QPointF(287, 193) << scanOracle(QLineF(3, 7, 287, 193), 10)
        << "[(0,0),(28,19)]" << 339;
    QTest::newRow("corner to corner") << 1 << QPointF(0, 0) << QPointF(30, 20)
                                      << scanOracle(QLineF(0, 0, 30, 20), 1) << "[(0,0),(30,20)]" << 36;
    QTest::newRow("other corners, drawn upwards")
        << 1 << QPointF(0, 20) << QPointF(30, 0) << scanOracle(QLineF(0, 20, 30, 0), 1) << "[(0,20),(30,0)]"
        << 36;
    QTest::newRow("vertical beyond the bottom: the rows on the image")
        << 1 << QPointF(5, 10) << QPointF(5, 30) << column(5, 10, 20) << "[(5,10),(5,30)]" << 20;
    QTest::newRow("horizontal beyond the right edge")
        << 1 << QPointF(20, 3) << QPointF(45, 3) << row(3, 20, 30) << "[(20,3),(45,3)]" << 25;
    QTest::newRow("slanted beyond the image")
        << 1 << QPointF(25, 15) << QPointF(40, 31) << scanOracle(QLineF(25, 15, 40, 31), 1)
        << "[(25,15),(40,31)]" << 21;
    // No sample lies on the image, yet the line is created and keeps its coordinates and length.
    QTest::newRow("wholly beyond the image")
        << 1 << QPointF(40, 25) << QPointF(50, 33) << QVector<QPoint>{} << "[(40,25),(50,33)]" << 12;
}

void TestCrossSection::profiles()
{
    QFETCH(int, ratio);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(QVector<QPoint>, pixels);
    QFETCH(QString, coordinates);
    QFETCH(int, length);
    load();
    Tarvex *t = app->t;
    // The ratio comes first because p1 and p2 are scene coordinates at that zoom. The slider is
    // moved before drawing so that the new table row is computed for layer 2.
    ui(t).ibImgScale->setValue(ratio);
    QCOMPARE(t->model()->ratio(), ratio);
    ui(t).hSbImages->setValue(2);
    ui(t).btnAddCrossSec->click();
    t->scene()->press(p1);
    QCOMPARE(t->scene()->markers().size(), 1); // the marker of the first click
    t->scene()->press(p2);

    QCOMPARE(int(t->model()->lineCount()), 1);
    const CrossSection &cs = t->model()->lineAt(0);
    QCOMPARE(pixelsRead(cs), pixels);
    // The axis is the running index of the samples, 0 to n - 1, not a distance along the line. An
    // empty profile needs an empty axis.
    std::vector<int> axis(std::size_t(pixels.size()));
    std::iota(axis.begin(), axis.end(), 0);
    QCOMPARE(cs.getxAxis(), axis);
    // The red line in the scene, from the first click to the second.
    QCOMPARE(cs.sceneLine(), QLineF(p1, p2));
    const QGraphicsLineItem *item = t->scene()->lineItem(0);
    QVERIFY(item);
    QVERIFY(item->scene() == t->scene());
    // The direction of the clicks survives in the scene item and in the coordinates text, even
    // where the samples of an upward line are read top to bottom.
    QCOMPARE(item->line(), QLineF(p1, p2));
    QCOMPARE(item->pen().color(), QColor(Qt::red));
    // The mode has ended and left nothing pending.
    QVERIFY(!t->scene()->modes().crossSec);
    QVERIFY(t->scene()->modes().cross.empty());
    QVERIFY(t->scene()->markers().isEmpty());
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));

    // The table row, on the current layer (2).
    QCOMPARE(ui(t).tblCrossSec->rowCount(), 1);
    // The number is stored as text, which decides how the table sorts it; length and intensities
    // are stored as numbers.
    QCOMPARE(ui(t).tblCrossSec->cell(0, 0), QVariant(QStringLiteral("0")));
    QCOMPARE(ui(t).tblCrossSec->cell(0, 1), QVariant(coordinates));
    QCOMPARE(ui(t).tblCrossSec->cell(0, 2), QVariant(qlonglong(length)));
    if (pixels.isEmpty()) {
        // Without samples the three intensity cells hold invalid variants rather than zeros.
        for (int c = 3; c < 6; ++c)
            QVERIFY(!ui(t).tblCrossSec->cell(0, c).isValid());
    } else {
        // Starting the maximum at 0 works because no test value is negative. Repeated pixels count
        // once per sample: the ratio 2 diagonal has column numbers summing to 95 over 20 samples,
        // so its mean on layer 2 is 10000 + 4.75 * 101 = 10479.75.
        qint64 lo = std::numeric_limits<qint64>::max(), hi = 0, sum = 0;
        for (const QPoint &p : pixels) {
            lo = std::min(lo, valueAt(1, p));
            hi = std::max(hi, valueAt(1, p));
            sum += valueAt(1, p);
        }
        QCOMPARE(ui(t).tblCrossSec->cell(0, 3), QVariant(qlonglong(lo)));
        // The mean must be a double even when it is a whole number. It is rounded to four
        // decimals.
        QCOMPARE(ui(t).tblCrossSec->cell(0, 4).type(), QVariant::Double);
        QCOMPARE(ui(t).tblCrossSec->cell(0, 4).toDouble(),
                 std::nearbyint(double(sum) / pixels.size() * 1e4) / 1e4);
        QCOMPARE(ui(t).tblCrossSec->cell(0, 5), QVariant(qlonglong(hi)));
    }
}

void TestCrossSection::throughTheMouse()
{
    load();
    Tarvex *t = app->t;
    ui(t).btnAddCrossSec->click();
    QWidget *viewport = ui(t).gvView->viewport();
    // mapFromScene() turns the scene point into a viewport position, so the click travels through
    // the view's event handling before it reaches the scene.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ui(t).gvView->mapFromScene(QPointF(5, 2)));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ui(t).gvView->mapFromScene(QPointF(5, 10)));
    QCOMPARE(int(t->model()->lineCount()), 1);
    QCOMPARE(ui(t).tblCrossSec->rowCount(), 1);
    QCOMPARE(pixelsRead(t->model()->lineAt(0)), column(5, 2, 10));
}

void TestCrossSection::pendingPointIsKept()
{
    load();
    Tarvex *t = app->t;
    ui(t).btnAddCrossSec->click();
    t->scene()->press(QPointF(2, 5));
    ui(t).btnAddCrossSec->click(); // a second press of the button keeps the first point
    t->scene()->press(QPointF(10, 5));
    QCOMPARE(int(t->model()->lineCount()), 1);
    QCOMPARE(pixelsRead(t->model()->lineAt(0)), row(5, 2, 10));
    // A third press draws nothing: the mode has ended.
    t->scene()->press(QPointF(12, 12));
    // A press outside the mode must not leave a first point behind, or the next line would start
    // from it.
    QVERIFY(t->scene()->modes().cross.empty());
    QCOMPARE(int(t->model()->lineCount()), 1);
}

void TestCrossSection::layerChange()
{
    load();
    Tarvex *t = app->t;
    draw(QPointF(5, 2), QPointF(5, 10)); // values row * 100 + 5 + layer * 10000, rows 2..9
    for (int layer = 1; layer <= kLayers; ++layer) {
        ui(t).hSbImages->setValue(layer);
        // For slider value 2 the base is 10005. Rows 2 to 9 average 5.5, so the cells show 10205,
        // 10555 and 10905.
        const qint64 base = (layer - 1) * 10000 + 5;
        QCOMPARE(ui(t).tblCrossSec->cell(0, 3), QVariant(qlonglong(base + 200)));
        QCOMPARE(ui(t).tblCrossSec->cell(0, 4), QVariant(double(base + 550)));
        QCOMPARE(ui(t).tblCrossSec->cell(0, 5), QVariant(qlonglong(base + 900)));
    }
}

void TestCrossSection::zoomChange_data()
{
    QTest::addColumn<int>("drawnAt");
    QTest::addColumn<int>("zoomTo");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QVector<QPoint>>("pixels"); // after the zoom change

    const QVector<QPoint> diagonal{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                   {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}};
    QTest::newRow("vertical keeps its profile")
        << 1 << 3 << QPointF(5, 2) << QPointF(5, 10) << column(5, 2, 10);
    // Drawn from right to left, yet the samples still run from column 2 to column 9.
    QTest::newRow("horizontal keeps its profile")
        << 1 << 2 << QPointF(10, 5) << QPointF(2, 5) << row(5, 2, 10);
    // Drawing at ratio 2 gave twenty samples with repeats; after the zoom change the line between
    // its original end points (0,0) and (10,10) gives ten, one per pixel.
    QTest::newRow("diagonal drawn at ratio 2: its original line")
        << 2 << 1 << QPointF(0, 0) << QPointF(20, 20) << diagonal;
    // Zooming in does not multiply the samples, in contrast to drawing a diagonal at a high ratio.
    QTest::newRow("diagonal at ratio 1, zoomed to 10")
        << 1 << 10 << QPointF(0, 0) << QPointF(10, 10) << diagonal;
    // The first drawing read column 6, rows 2 and 3. The zoom change starts from the truncated end
    // points (5,1) and (5,4), so the profile moves to column 5, rows 1 to 3.
    QTest::newRow("vertical through half pixels: the line as redrawn")
        << 2 << 1 << QPointF(11, 3) << QPointF(11, 9) << column(5, 1, 4);
    QTest::newRow("zero length stays empty") << 1 << 2 << QPointF(4, 4) << QPointF(4, 4) << QVector<QPoint>{};
}

void TestCrossSection::zoomChange()
{
    QFETCH(int, drawnAt);
    QFETCH(int, zoomTo);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(QVector<QPoint>, pixels);
    load();
    Tarvex *t = app->t;
    ui(t).ibImgScale->setValue(drawnAt);
    draw(p1, p2);
    const QVariant lengthBefore = ui(t).tblCrossSec->cell(0, 2);
    // The pointer is kept across the zoom change to prove that the item is moved, not replaced.
    const QGraphicsLineItem *item = t->scene()->lineItem(0);
    QVERIFY(item);
    ui(t).ibImgScale->setValue(zoomTo);
    QCOMPARE(t->model()->ratio(), zoomTo);
    QCOMPARE(int(t->model()->lineCount()), 1);
    const CrossSection &cs = t->model()->lineAt(0);
    QCOMPARE(pixelsRead(cs), pixels);
    QCOMPARE(int(cs.getxAxis().size()), pixels.size());
    // The same item, moved to the line's original end points at the new ratio.
    QCOMPARE(lineItems(t->scene()), 1);
    QCOMPARE(t->scene()->lineItem(0), item);
    const auto &oc = cs.getOriginalCoord();
    // The vertical line from (5,2) to (5,10) is expected at (15,6) to (15,30) when zoomed to 3.
    QCOMPARE(item->line(), QLineF(QPointF(oc[0]) * zoomTo, QPointF(oc[1]) * zoomTo));
    // The table keeps its last rebuild until the next one.
    QCOMPARE(ui(t).tblCrossSec->cell(0, 2), lengthBefore);
    // Moving the layer slider is what rebuilds the table here; until then the row shows the length
    // from before the zoom.
    ui(t).hSbImages->setValue(2);
    QCOMPARE(ui(t).tblCrossSec->cell(0, 2), QVariant(qlonglong(cs.getLength())));
    QCOMPARE(ui(t).tblCrossSec->cell(0, 3).isValid(), !pixels.isEmpty());
}

void TestCrossSection::twelveLinesSortAndDelete()
{
    load();
    Tarvex *t = app->t;
    // Twelve lines reach the two-digit numbers 10 and 11, the smallest case where text order and
    // number order differ.
    for (int i = 0; i < 12; ++i)
        draw(QPointF(0, i), QPointF(5, i)); // line i reads row i
    QCOMPARE(ui(t).tblCrossSec->rowCount(), 12);
    const auto ids = [t] {
        QStringList out;
        for (int r = 0; r < ui(t).tblCrossSec->rowCount(); ++r) {
            // A cell of another type yields a list that cannot match, so the comparison fails with
            // a readable text.
            if (ui(t).tblCrossSec->cell(r, 0).type() != QVariant::String)
                return QStringList{QStringLiteral("not a text")};
            out << ui(t).tblCrossSec->cell(r, 0).toString();
        }
        return out;
    };
    // Until a header is clicked the table shows column 0 in descending order, as texts.
    QCOMPARE(ids().join(QLatin1Char(' ')), QStringLiteral("9 8 7 6 5 4 3 2 11 10 1 0"));
    ui(t).tblCrossSec->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(ids().join(QLatin1Char(' ')), QStringLiteral("0 1 10 11 2 3 4 5 6 7 8 9"));
    // "Min. Intensity" sorts as a number (line i has i * 100 on layer 1).
    ui(t).tblCrossSec->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(ui(t).tblCrossSec->cell(0, 0).toString(), QStringLiteral("0"));
    QCOMPARE(ui(t).tblCrossSec->cell(11, 0).toString(), QStringLiteral("11"));
    ui(t).tblCrossSec->sortByColumn(0, Qt::AscendingOrder);

    // Fetched before the deletion, since index 3 belongs to another line afterwards. Later only
    // the address is compared, so the pointer is not followed once the item may be gone.
    QGraphicsLineItem *item3 = t->scene()->lineItem(3);
    QVERIFY(item3);
    selectLine(3);
    ui(t).btnDeleteCrossSec->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(int(t->model()->lineCount()), 11);
    QCOMPARE(lineItems(t->scene()), 11);
    QVERIFY(!t->scene()->items().contains(item3));
    QCOMPARE(ids().join(QLatin1Char(' ')), QStringLiteral("0 1 10 2 3 4 5 6 7 8 9"));
    // Lines 4 to 11 are now 3 to 10.
    for (int k = 0; k < 11; ++k) {
        selectLine(k);
        const int r = ui(t).tblCrossSec->currentRow();
        const int readsRow = k < 3 ? k : k + 1;
        QCOMPARE(ui(t).tblCrossSec->cell(r, 1).toString(), QStringLiteral("[(0,%1),(5,%1)]").arg(readsRow));
        QCOMPARE(pixelsRead(t->model()->lineAt(k)), row(readsRow, 0, 5));
        QVERIFY(t->scene()->lineItem(k));
        QCOMPARE(t->scene()->lineItem(k)->line(), QLineF(0, readsRow, 5, readsRow));
    }
    QVERIFY(!t->scene()->lineItem(11));
}

void TestCrossSection::refusals_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("add without image") << false << 0 << false << "add" << kNoData;
    QTest::newRow("add on the Statistics tab") << true << 1 << false << "add" << kAddRefused;
    QTest::newRow("delete without image") << false << 0 << false << "delete" << kNoData;
    // A row is selected here, so the wrong tab alone has to be enough for the refusal.
    QTest::newRow("delete on the Statistics tab") << true << 1 << true << "delete" << kDeleteRefused;
    // A line exists and the tab is right, but drawing a line does not select its row.
    QTest::newRow("delete without a row") << true << 0 << false << "delete" << kDeleteRefused;
    QTest::newRow("chart without image") << false << 0 << false << "chart" << kNoData;
    QTest::newRow("chart on the Statistics tab") << true << 1 << true << "chart" << kPlotRefused;
    QTest::newRow("chart without a row") << true << 0 << false << "chart" << kPlotRefused;
}

void TestCrossSection::refusals()
{
    QFETCH(bool, load);
    QFETCH(int, tab);
    QFETCH(bool, select);
    QFETCH(QString, button);
    QFETCH(QString, message);
    Tarvex *t = app->t;
    if (load) {
        // The fetched flag hides the method of the same name, hence the explicit this.
        this->load();
        draw(QPointF(2, 5), QPointF(10, 5));
        if (select)
            selectLine(0);
    }
    // The tab is set after drawing because draw() switches back to tab 0.
    ui(t).twViewStat->setCurrentIndex(tab);
    // The old text proves that a refusal replaces the label's content.
    ui(t).lblErrors->setText(QStringLiteral("earlier"));
    QPushButton *b = button == QLatin1String("add")      ? ui(t).btnAddCrossSec
                     : button == QLatin1String("delete") ? ui(t).btnDeleteCrossSec
                                                         : ui(t).btnCreateCrossChart;
    b->click();
    QCOMPARE(ui(t).lblErrors->text(), message);
    QVERIFY(!t->scene()->modes().crossSec);
    // The line drawn beforehand must survive, and nothing may be added to it.
    QCOMPARE(int(t->model()->lineCount()), load ? 1 : 0);
    QCOMPARE(ui(t).tblCrossSec->rowCount(), load ? 1 : 0);
    QVERIFY(plotWindows().isEmpty());
    QCOMPARE(t->lines().plotCount(), 0);
}

void TestCrossSection::profilePlot()
{
    load();
    Tarvex *t = app->t;
    draw(QPointF(5, 2), QPointF(5, 10));
    draw(QPointF(0, 0), QPointF(10, 10));
    // The chart is expected to take the layer current at the time of the click, which appears as 2
    // in the title and as valueAt(1, p) in the data.
    ui(t).hSbImages->setValue(2);
    selectLine(0);
    ui(t).btnCreateCrossChart->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(t->lines().plotCount(), 1);
    auto windows = plotWindows();
    QCOMPARE(windows.size(), 1);
    PlotWindow *w = windows.front();
    QCOMPARE(w->windowTitle(), QStringLiteral("Cross Section Plot 0"));
    QVERIFY(w->isWindow() && !w->parentWidget() && !w->isModal());
    QCustomPlot *plot = w->plot();
    auto *title = qobject_cast<QCPTextElement *>(plot->plotLayout()->element(0, 0));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Cross Section 0 Layer 2"));
    QCOMPARE(plot->xAxis->label(), QStringLiteral("Coordinate"));
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Intensity"));
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        QVERIFY(axis->grid()->visible());
        QCOMPARE(axis->grid()->pen().color(), QColor(QStringLiteral("grey")));
        QCOMPARE(axis->grid()->pen().style(), Qt::DotLine);
        QCOMPARE(axis->grid()->pen().widthF(), 1.0);
    }
    QCOMPARE(plot->graphCount(), 1);
    QCOMPARE(plot->graph(0)->lineStyle(), QCPGraph::lsLine);
    const auto data = plot->graph(0)->data();
    QCOMPARE(data->size(), 8);
    int i = 0;
    // Keys are sample indexes and values run down column 5: 10205 at key 0 up to 10905 at key 7.
    for (auto it = data->constBegin(); it != data->constEnd(); ++it, ++i) {
        QCOMPARE(it->key, double(i));
        QCOMPARE(it->value, double(valueAt(1, QPoint(5, 2 + i))));
    }
    QCOMPARE(w->dataText().split(QLatin1Char('\n')).mid(0, 5),
             QStringList({QStringLiteral("# file: stack.py"), QStringLiteral("# layer: 2"),
                          QStringLiteral("# line: 0 from (5,2) to (5,10)"),
                          QStringLiteral("coordinate,intensity"), QStringLiteral("0,10205")}));
    QVERIFY(plot->itemCount() == 0); // no note: the line has points

    // A second chart of the other line opens a window of its own.
    selectLine(1);
    ui(t).btnCreateCrossChart->click();
    windows = plotWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("Cross Section Plot 1"));
    QCOMPARE(windows[0]->plot()->graph(0)->data()->size(), 8);
    QCOMPARE(windows[1]->plot()->graph(0)->data()->size(), 10);
    QVERIFY(!QApplication::activeModalWidget());

    // Deleting the line and changing the layer leave the open plots as they were.
    selectLine(0);
    ui(t).btnDeleteCrossSec->click();
    ui(t).hSbImages->setValue(3);
    QCOMPARE(windows[0]->plot()->graph(0)->data()->size(), 8);
    // The slider now stands at 3, yet the first value is still 10205 from layer 2: an open plot
    // does not follow the model.
    QCOMPARE(windows[0]->plot()->graph(0)->data()->constBegin()->value, double(valueAt(1, QPoint(5, 2))));
    QCOMPARE(plotWindows().size(), 2);
}

void TestCrossSection::plotOfALineWithoutPoints()
{
    load();
    Tarvex *t = app->t;
    // Two clicks on one point make a line without samples. Its chart still opens, with an empty
    // graph and a text item in place of a curve.
    draw(QPointF(4, 4), QPointF(4, 4));
    selectLine(0);
    ui(t).btnCreateCrossChart->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    const auto windows = plotWindows();
    QCOMPARE(windows.size(), 1);
    QCustomPlot *plot = windows.front()->plot();
    QCOMPARE(plot->graph(0)->data()->size(), 0);
    QCOMPARE(plot->itemCount(), 1);
    auto *note = qobject_cast<QCPItemText *>(plot->item(0));
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("This line has no points on this layer."));
    // The data text ends after the column names. Layer 1 appears because the slider was not moved.
    QCOMPARE(windows.front()->dataText(),
             QStringLiteral(
                 "# file: stack.py\n# layer: 1\n# line: 0 from (4,4) to (4,4)\ncoordinate,intensity\n"));
}

// Provides a main() with a QApplication, which the widgets need. The class is declared in a source
// file with Q_OBJECT, so the generated moc code is included after it.
QTEST_MAIN(TestCrossSection)
#include "tst_crosssection.moc"
