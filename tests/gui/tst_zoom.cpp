// The zoom of the image view: pictures, scene, shapes, sampling and the scale bar at every ratio.
#include "GuiHarness.h"
#include "ModelEdits.h"

#include "app/DataTable.h"
#include "image/Background.h"
#include "image/Render.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// Drives the real controller, model and scene through their widgets and compares what they hold
// and draw with values worked out independently. Each test gets a new application, loads a
// generated stack whose pixel values follow a formula, makes shapes by pressing scene positions,
// and then sets the zoom spin box. Presses are in scene units, which are layer units times the
// ratio in force, so the same press means another layer point after a zoom. Expected shapes
// therefore come from the stored layer coordinates multiplied by the new ratio. Helpers read both
// sides, the model's outline and the scene's item.
Q_DECLARE_METATYPE(QVector<QPointF>)

namespace {

// Compared word for word with the error label. The tests expect it once the bar's length times the
// ratio exceeds the width of the image at zoom 1.
const QString kTooBig = QStringLiteral("Scale too big! Please select a smaller one.");

/// The intensity the test stacks hold at layer l, row y, column x: neighbours differ.
std::int64_t valueAt(int l, int y, int x)
{
    // One step in x changes the sum by 37 plus or minus at most 16, one step in y by 101 plus or
    // minus at most 16, so neighbours cannot meet again modulo 1000. Example: layer 1, row 20,
    // column 10 gives 370 + 2020 + 53 + 200 % 17 = 2456, so 456.
    return (x * 37 + y * 101 + l * 53 + (x * y) % 17) % 1000;
}

/// Writes a stack file of `layers` layers of `cols` x `rows` holding valueAt and returns its path.
QString writeStack(const QTemporaryDir &dir, const QString &name, int layers, int cols, int rows)
{
    // The name has to be new within the directory for each stack, or the earlier file is replaced;
    // callers append the counter `loads`.
    const QString path = dir.filePath(name + QStringLiteral(".py"));
    // Mind the order: this helper takes columns before rows, while stackText and valueAt take the
    // row first. Swapping them would go unnoticed on a square stack.
    harness::writeBytes(path, harness::stackText(layers, rows, cols, valueAt));
    return path;
}

// Arms the ROI mode with the rectangle entry of the combo box and presses two opposite corners.
// The corners are scene positions: to get layer corner (10, 10) at ratio 4 the caller passes (40,
// 40).
void addRectangle(Tarvex *t, QPointF a, QPointF b)
{
    ui(t).cbROI->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(a);
    t->scene()->press(b);
}

// Arms the ROI mode with the polygon entry and presses each click in turn. No separate call closes
// the polygon: the last click must lie a few scene units from the first, as (102, 102) does for
// (100, 100). That closing click is kept as a vertex of its own.
void addPolygon(Tarvex *t, const QVector<QPointF> &clicks)
{
    ui(t).cbROI->setCurrentIndex(1);
    ui(t).btnAddROI->click();
    for (const QPointF &p : clicks)
        t->scene()->press(p);
}

// Arms the cross-section mode and presses the two end points, again in scene units at the ratio in
// force.
void addLine(Tarvex *t, QPointF a, QPointF b)
{
    ui(t).btnAddCrossSec->click();
    t->scene()->press(a);
    t->scene()->press(b);
}

// Turns stored layer coordinates into the scene coordinates expected at ratio r: (13, 3) at ratio
// 4 becomes (52, 12).
QVector<QPointF> scaled(const QVector<QPointF> &pts, int r)
{
    QVector<QPointF> out;
    for (const QPointF &p : pts)
        out << p * r;
    return out;
}

/// True when every corner, vertex and bound of the ROI lies on the W x H layer picture.
bool insideLayer(const ROI &roi, int w, int h)
{
    // The far edges count as inside, since a corner is a grid point and not a pixel: a rectangle
    // ending at (400, 300) covers the last column, 399, and the last row, 299, of a 400 x 300
    // layer.
    for (const QPointF &p : roi.getOriginalCoord())
        if (p.x() < 0 || p.y() < 0 || p.x() > w || p.y() > h)
            return false;
    for (double v : roi.getX())
        if (v < 0 || v > w)
            return false;
    for (double v : roi.getY())
        if (v < 0 || v > h)
            return false;
    return true;
}

/// The scene's item of ROI k, checked to be of the ROI's kind; null when it is missing or of another kind.
QGraphicsItem *outlineOf(Tarvex *t, int k)
{
    // Index k must be valid in the model, because its kind decides which cast is tried. The cast
    // returns null both for a null item and for an item of another type, so callers need no check
    // of their own before it.
    QGraphicsItem *item = t->scene()->roiItem(k);
    switch (t->model()->roiAt(k).kind()) {
    case ROIType::Rectangle:
        return qgraphicsitem_cast<QGraphicsRectItem *>(item);
    case ROIType::Polygon:
        return qgraphicsitem_cast<QGraphicsPolygonItem *>(item);
    }
    // Reached when the kind is neither of the two cases; the switch has no default, so a compiler
    // can warn when a new kind is added.
    return nullptr;
}

/// The scene position of the item's drawn shape: rectangle corners or polygon vertices.
QVector<QPointF> itemPoints(const QGraphicsItem *item)
{
    // Both shapes are read in item coordinates. They equal scene coordinates as long as the item
    // stands at (0, 0) without a transform, so a zoom that moved or scaled the item instead of
    // changing its shape would fail the comparisons.
    if (const auto *rect = qgraphicsitem_cast<const QGraphicsRectItem *>(item))
        return {rect->rect().topLeft(), rect->rect().bottomRight()};
    if (const auto *poly = qgraphicsitem_cast<const QGraphicsPolygonItem *>(item))
        return poly->polygon();
    // A null item fails both casts and ends here too, so a missing outline compares unequal to the
    // expected points instead of crashing the test.
    return {};
}

/// The scene position of the outline's drawn shape: rectangle corners or polygon vertices.
QVector<QPointF> outlinePoints(const ROI &roi)
{
    // Read from the model's ROI and not from the scene. Tests check this and shownPoints against
    // the same expected points, so a model and a scene that drift apart are noticed.
    return roi.outline();
}

/// What the scene draws for ROI k: its item's corners or vertices; empty when the item is missing or not of
/// the ROI's kind.
QVector<QPointF> shownPoints(Tarvex *t, int k)
{
    return itemPoints(outlineOf(t, k));
}

/// The row showing the ROI whose ID is `id` in column 0 (the table may be sorted); -1 when none does.
int rowOf(const DataTable *table, int id)
{
    // Compares as integers, and a cell that holds no number converts to 0. Searching for ID 0
    // could thus hit an empty cell; the tests search for ID 3.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cell(r, 0).toInt() == id)
            return r;
    return -1;
}

/// Every cell of a table, row by row.
QVector<QVariant> cellsOf(const DataTable *table)
{
    // The cells are copied, so the list survives a rebuild of the table. Comparing two such lists
    // also notices a changed row order or row count, not just changed values.
    QVector<QVariant> cells;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->cell(r, c);
    return cells;
}

/// What the image scene shows, drawn whole at one screen pixel per scene unit.
QImage shownImage(GraphicsSceneV *scene)
{
    const QRectF rect = scene->sceneRect();
    QImage out(rect.size().toSize(), QImage::Format_RGB32);
    // Magenta marks whatever the scene leaves unpainted. A gap between enlarged pixels or at an
    // edge then differs from the expected picture instead of showing leftover memory.
    out.fill(Qt::magenta);
    QPainter painter(&out);
    // Source and target rectangles have the same size, so no scaling is added here and any
    // enlargement seen in the result is the scene's own.
    scene->render(&painter, QRectF(QPointF(0, 0), rect.size()), rect);
    return out;
}

/// A zoom-1 picture enlarged by Qt's nearest-neighbour scaling: every pixel an r x r square.
QImage enlarged(const QImage &zoom1, int r)
{
    // The conversion comes first so that colour, grey and threshold pictures all end in one 32-bit
    // format and can be compared word by word. A 400 x 300 picture at ratio 7 becomes 2800 x 2100.
    return zoom1.convertToFormat(QImage::Format_RGB32)
        .scaled(zoom1.size() * r, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

/// Checks that `shown` is `zoom1` with every pixel an r x r square, up to the right and bottom edges.
void verifySharpSquares(const QImage &shownImage, const QImage &zoom1Image, int r)
{
    const QImage shown = shownImage.convertToFormat(QImage::Format_RGB32);
    const QImage expected = enlarged(zoom1Image, r);
    // Has to come before the loops, which use the width and height of `shown` to index both
    // images. A failed check leaves just this helper; the calling test runs on, though it is
    // marked as failed.
    QCOMPARE(shown.size(), expected.size());
    for (int y = 0; y < shown.height(); ++y) {
        // Each RGB32 pixel is one QRgb with its top byte set to 0xff, so whole words can be
        // compared. Reading scan lines avoids a pixel() call for each of up to 12 million pixels
        // at ratio 10.
        const auto *row = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (row[x] != want[x])
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) at ratio %3 is not its image pixel's colour")
                                     .arg(x)
                                     .arg(y)
                                     .arg(r)));
    }
}

/// The view's own paint on the screen (the part of the scene in sight) against the enlarged picture.
void verifyViewport(QGraphicsView *view, const QImage &zoom1, int r)
{
    // Paints at once instead of waiting for the event loop, so the grab shows the zoom or layer
    // just set.
    view->viewport()->repaint();
    const QImage grabbed = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = enlarged(zoom1, r);
    // Where scene point (0, 0) falls in the viewport: beyond the corner when the view centres a
    // small scene. The loops start from that point, so the view must not be scrolled away from it.
    const QPoint origin = view->mapFromScene(QPointF(0, 0));
    // Limits the comparison to what is in sight. At ratio 10 the picture is 4000 x 3000 and far
    // larger than the viewport, while at ratio 1 it may fit whole.
    const int w = std::min(grabbed.width() - origin.x(), expected.width());
    const int h = std::min(grabbed.height() - origin.y(), expected.height());
    // Without this an empty overlap would skip both loops and count as a pass.
    QVERIFY(w > 0 && h > 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (grabbed.pixel(origin.x() + x, origin.y() + y) != expected.pixel(x, y))
                QFAIL(qPrintable(
                    QStringLiteral("view pixel (%1, %2) at ratio %3 differs").arg(x).arg(y).arg(r)));
}

} // namespace

// Qt Test calls the private slots as tests, in the order declared, and feeds a test the rows of
// the slot with the same name plus `_data`. The functions init and cleanup run around each row, so
// no row sees the shapes, ratio or threshold of another.
class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void picturesAndSceneFollowTheZoom();
    void sharpSquares_data();
    void sharpSquares();
    void mouseLabel_data();
    void mouseLabel();
    void rectangleClickedAtRatio2MovesToItsCorners();
    void polygonsRedrawnFromTheirVertices();
    void zoomMovesEveryObject();
    void pendingClicksDiscarded_data();
    void pendingClicksDiscarded();
    void zoomBeforeLoad_data();
    void zoomBeforeLoad();
    void thresholdViewAtEveryRatio();
    void repeatedZoomKeepsEverything();
    void roiBeyondTheLayerIsLeftUnsampled();
    void loadAtRatio7();

private:
    void load(int layers, int cols, int rows);
    // Lives from init to cleanup of one row; a test may keep raw pointers into it for its own
    // duration.
    std::unique_ptr<harness::App> app;
    // Shared by the whole run, unlike the application, and removed with its files when the test
    // object goes.
    QTemporaryDir tmp;
    // Counts the stacks written so far. It keeps rising across rows, which gives each file in the
    // shared directory its own name.
    int loads = 0;
};

void TestZoom::init()
{
    app = std::make_unique<harness::App>();
}

void TestZoom::cleanup()
{
    // Runs after a failed test as well, so the old window is gone before init builds the next.
    app.reset();
}

// Writes a new stack and loads it as the user's command would. The checks return from this helper
// alone, so after a failed load the calling test still goes on.
void TestZoom::load(int layers, int cols, int rows)
{
    const QString path = writeStack(tmp, QStringLiteral("stack%1").arg(loads++), layers, cols, rows);
    QVERIFY(app->t->loadImage(path));
    QCOMPARE(app->t->scene()->getOrigWidth(), cols);
    QCOMPARE(app->t->scene()->getOrigHeight(), rows);
}

// Follows one rectangle from ratio 1 to 3 and back. The pictures stay at zoom 1 and the layer
// item's transform enlarges them, while the rectangle's item gets new coordinates and its sampled
// values stay as they were.
void TestZoom::picturesAndSceneFollowTheZoom()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    addRectangle(t, QPointF(10, 20), QPointF(50, 60));
    QCOMPARE(t->model()->roiCount(), 1);
    // Selecting the ROI's row fills the per-pixel table, which has one row for each of the 40 x 40
    // pixels inside the corners (10, 20) and (50, 60).
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 40 * 40);
    // A copy, as `auto` drops the reference. A reference would follow the ROI through the zoom and
    // compare it with itself.
    const auto pixels = t->model()->roiAt(0).getPixels();
    const auto avg = cellsOf(ui(t).tblAvgStat);
    const auto perPixel = cellsOf(ui(t).tblROIStatistic);
    const auto list = cellsOf(ui(t).tblROI);

    ui(t).ibImgScale->setValue(3);
    QCOMPARE(t->model()->ratio(), 3);
    QCOMPARE(t->scene()->getScale(), 3);
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    QCOMPARE(ui(t).lblErrors->text(), QString());
    // The stores and the layer item keep their zoom-1 pictures; the item draws them three times as large.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(t->scene()->getPixColorAt(i).size(), QSize(400, 300));
        QCOMPARE(t->scene()->getPixGrayAt(i).size(), QSize(400, 300));
        QCOMPARE(core::ColorPictures(t->scene()->layerPictures())[i].size(), QSize(400, 300));
    }
    QCOMPARE(t->scene()->layerItem()->pixmap().size(), QSize(400, 300));
    QCOMPARE(t->scene()->layerItem()->transform(), QTransform::fromScale(3, 3));
    QCOMPARE(t->scene()->layerItem()->sceneBoundingRect(), QRectF(0, 0, 1200, 900));
    QCOMPARE(t->scene()->sceneRect(), QRectF(0, 0, 1200, 900));
    QCOMPARE(ui(t).gvView->sceneRect(), QRectF(0, 0, 1200, 900));

    // The rectangle three times as large at three times its corners, its values unchanged.
    const ROI &r = t->model()->roiAt(0);
    QCOMPARE(static_cast<const RectROI &>(r).sceneRect(), QRectF(QPointF(30, 60), QPointF(150, 180)));
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(30, 60), QPointF(150, 180)}));
    // Layer coordinates, width, height and area do not depend on the ratio; the scene rectangle
    // above is the one that scales.
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{QPointF(10, 20), QPointF(50, 60)}));
    QCOMPARE(r.getWidth(), 40.0);
    QCOMPARE(r.getHeight(), 40.0);
    QCOMPARE(r.getArea(), 1600.0);
    // False means that no sampling is left to do. The ROIs that reach past the layer in
    // roiBeyondTheLayerIsLeftUnsampled keep the flag set and their samples empty.
    QVERIFY(!r.getUpdated());
    QCOMPARE(r.getPixels(), pixels);
    // Samples start at the top left pixel, here row 20, column 10 of the second layer, whose value
    // is 456.
    QCOMPARE(r.getPixelsAt(1).front(), valueAt(1, 20, 10));
    QCOMPARE(cellsOf(ui(t).tblAvgStat), avg);
    QCOMPARE(cellsOf(ui(t).tblROIStatistic), perPixel);
    QCOMPARE(cellsOf(ui(t).tblROI), list);

    // Browsing at ratio 3 shows the other layer at the zoomed size.
    ui(t).hSbImages->setValue(2);
    // The slider counts layers from 1 and the stores from 0, so slider value 2 shows picture 1.
    QCOMPARE(t->scene()->layerItem()->pixmap().toImage(), t->scene()->getPixColorAt(1).toImage());
    QCOMPARE(t->scene()->layerItem()->sceneBoundingRect(), QRectF(0, 0, 1200, 900));

    // Back to 1: exactly the zoom-1 size.
    ui(t).ibImgScale->setValue(1);
    QCOMPARE(t->scene()->getScale(), 1);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(t->scene()->getPixColorAt(i).size(), QSize(400, 300));
        QCOMPARE(t->scene()->getPixGrayAt(i).size(), QSize(400, 300));
    }
    QCOMPARE(t->scene()->layerItem()->pixmap().size(), QSize(400, 300));
    // The transform must be the identity again. A zoom that multiplied onto the old transform,
    // instead of setting the new ratio, would leave a rest here.
    QCOMPARE(t->scene()->layerItem()->transform(), QTransform());
    QCOMPARE(t->scene()->sceneRect(), QRectF(0, 0, 400, 300));
    QCOMPARE(ui(t).gvView->sceneRect(), QRectF(0, 0, 400, 300));
    QCOMPARE(static_cast<const RectROI &>(t->model()->roiAt(0)).sceneRect(),
             QRectF(QPointF(10, 20), QPointF(50, 60)));
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(10, 20), QPointF(50, 60)}));
    QCOMPARE(t->model()->roiAt(0).getPixels(), pixels);
}

void TestZoom::sharpSquares_data()
{
    QTest::addColumn<QSize>("layer");
    // The ratios are set one after another and the picture is checked at the last, so {10, 7}
    // tests the way down to 7.
    QTest::addColumn<QVector<int>>("ratios");
    QTest::addColumn<QString>("picture");
    QTest::newRow("ratio 1") << QSize(400, 300) << QVector<int>{1} << "colour";
    QTest::newRow("1 -> 2") << QSize(400, 300) << QVector<int>{2} << "colour";
    QTest::newRow("1 -> 7, grey") << QSize(400, 300) << QVector<int>{7} << "grey";
    QTest::newRow("1 -> 10") << QSize(400, 300) << QVector<int>{10} << "colour";
    QTest::newRow("1 -> 10, threshold") << QSize(400, 300) << QVector<int>{10} << "threshold";
    // Down from a larger ratio: no pixel may come out as a 1 x 2 or 2 x 1 oblong.
    QTest::newRow("1 -> 10 -> 7") << QSize(400, 300) << QVector<int>{10, 7} << "colour";
    QTest::newRow("1 -> 4 -> 3, grey") << QSize(400, 300) << QVector<int>{4, 3} << "grey";
    // An odd-sized layer, whose picture falls one pixel short of it.
    QTest::newRow("371 x 103, ratio 2") << QSize(371, 103) << QVector<int>{2} << "colour";
    QTest::newRow("371 x 103, ratio 7, grey") << QSize(371, 103) << QVector<int>{7} << "grey";
    QTest::newRow("371 x 103, ratio 10, threshold") << QSize(371, 103) << QVector<int>{10} << "threshold";
}

// Takes the zoom-1 pictures of both layers first, zooms, and compares the scene's rendering and
// the view's own paint with those pictures enlarged by nearest neighbour.
void TestZoom::sharpSquares()
{
    QFETCH(QSize, layer);
    QFETCH(QVector<int>, ratios);
    QFETCH(QString, picture);
    Tarvex *t = app->t;
    const QString path =
        writeStack(tmp, QStringLiteral("odd%1").arg(loads++), 2, layer.width(), layer.height());
    QVERIFY(t->loadImage(path));
    using Store = GraphicsSceneV::Store;
    Store store = Store::Color;
    if (picture == QLatin1String("grey")) {
        // The check box switches the view to the grey pictures.
        ui(t).cbView->setChecked(true);
        store = Store::Gray;
    } else if (picture == QLatin1String("threshold")) {
        // Setting the value alone is not enough: the button applies it and turns the threshold
        // view on.
        ui(t).ibThresh->setValue(120);
        ui(t).btnThresh->click();
        QVERIFY(t->threshold().useThresh());
        store = Store::Threshold;
    }
    const QImage zoom1 = t->scene()->pictureAt(store, 0);
    const QImage zoom1Other = t->scene()->pictureAt(store, 1);
    // If both layers looked alike, the second half of the test would pass even with the wrong
    // layer on show.
    QVERIFY(zoom1 != zoom1Other);
    // The viewport is grabbed further down, so the window must have its final layout and be on the
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(app->window.get()));
    for (int r : ratios)
        ui(t).ibImgScale->setValue(r);
    const int r = ratios.back();
    // Computed from the picture and not from the layer, because the picture of an odd-sized layer
    // is smaller than the layer.
    QCOMPARE(t->scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(zoom1.size() * r)));
    verifySharpSquares(shownImage(t->scene()), zoom1, r);
    verifyViewport(ui(t).gvView, zoom1, r);
    // The next layer at the same ratio.
    ui(t).hSbImages->setValue(2);
    verifySharpSquares(shownImage(t->scene()), zoom1Other, r);
    verifyViewport(ui(t).gvView, zoom1Other, r);
}

void TestZoom::mouseLabel_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QPointF>("scenePos");
    QTest::addColumn<QString>("text");
    // The label shows the scene position divided by the ratio with one decimal: 9 / 2 = 4.5 and 4
    // / 2 = 2.0.
    QTest::newRow("ratio 2") << 2 << QPointF(9, 4) << QStringLiteral("x = 4.5, y = 2.0");
    QTest::newRow("ratio 3") << 3 << QPointF(10, 20) << QStringLiteral("x = 3.3, y = 6.7");
    // 1 / 4 = 0.25 and 3 / 4 = 0.75 are exact in binary, so these are true ties: they go to the
    // even digit, 0.2 and 0.8. Rounding halves up would give 0.3.
    QTest::newRow("ratio 4: halves to even") << 4 << QPointF(1, 3) << QStringLiteral("x = 0.2, y = 0.8");
    QTest::newRow("ratio 2: the far corner")
        << 2 << QPointF(800, 600) << QStringLiteral("x = 400.0, y = 300.0");
    // The far corner 800 still counts as inside and 800.5 does not, so the bounds are tested on
    // the position before its fraction is cut; cut first, it would be 800 and pass.
    QTest::newRow("ratio 2: beyond the image") << 2 << QPointF(800.5, 10) << QStringLiteral("unchanged");
    QTest::newRow("ratio 10: a fraction is cut")
        << 10 << QPointF(3999.9, 2999.9) << QStringLiteral("x = 399.9, y = 299.9");
}

void TestZoom::mouseLabel()
{
    QFETCH(int, ratio);
    QFETCH(QPointF, scenePos);
    QFETCH(QString, text);
    Tarvex *t = app->t;
    load(1, 400, 300);
    ui(t).ibImgScale->setValue(ratio);
    // A marker text: it tells a label left alone, as the row beyond the image expects, from one
    // that was written.
    ui(t).lblMousePos->setText(QStringLiteral("unchanged"));
    t->scene()->move(scenePos);
    QCOMPARE(ui(t).lblMousePos->text(), text);
}

// Shows that the clicked rectangle and the stored one may differ. Clicks at 15 and 25 at ratio 2
// are layer 7.5 and 12.5, stored as 7 and 12; until the next zoom the outline stays on the clicks.
void TestZoom::rectangleClickedAtRatio2MovesToItsCorners()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    ui(t).ibImgScale->setValue(2);
    addRectangle(t, QPointF(15, 15), QPointF(25, 25));
    QCOMPARE(t->model()->roiCount(), 1);
    const auto *rect = static_cast<const RectROI *>(&t->model()->roiAt(0));
    QCOMPARE(rect->sceneRect(), QRectF(QPointF(15, 15), QPointF(25, 25)));
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(15, 15), QPointF(25, 25)}));
    // The addresses of the ROI and its item are kept to prove later that a zoom changes both in
    // place and replaces neither.
    const ROI *const object = rect;
    QGraphicsItem *const item = t->scene()->roiItem(0);
    QCOMPARE(rect->getOriginalCoord(), (QVector<QPointF>{QPointF(7, 7), QPointF(12, 12)}));
    QCOMPARE(rect->getWidth(), 5.0);
    // The refresh samples the scene rectangle: 7.5 -> 8 and 12.5 -> 12, so columns and rows 8 to 11.
    QCOMPARE(rect->getPixelsAt(0).size(), std::size_t(16));
    QCOMPARE(rect->getPixelsAt(0).front(), valueAt(0, 8, 8));
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 16);

    // The next zoom draws it from the stored corners and samples columns and rows 7 to 11.
    ui(t).ibImgScale->setValue(3);
    rect = static_cast<const RectROI *>(&t->model()->roiAt(0));
    QCOMPARE(rect->sceneRect(), QRectF(QPointF(21, 21), QPointF(36, 36)));
    // The same ROI and item, moved.
    QCOMPARE(&t->model()->roiAt(0), object);
    QCOMPARE(t->scene()->roiItem(0), item);
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(21, 21), QPointF(36, 36)}));
    QCOMPARE(rect->getWidth(), 5.0);
    QCOMPARE(rect->getHeight(), 5.0);
    QCOMPARE(rect->getArea(), 25.0);
    QCOMPARE(rect->getPixelsAt(0).size(), std::size_t(25));
    // The samples now begin at column and row 7, where the first sampling began at 8; that is why
    // the count grows from 16 to 25.
    QCOMPARE(rect->getPixelsAt(0).front(), valueAt(0, 7, 7));
    QCOMPARE(rect->getPixelsAt(1).back(), valueAt(1, 11, 11));
    // The per-pixel table of the selected ROI is rebuilt for the new values.
    QCOMPARE(ui(t).tblAvgStat->currentRow(), 0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 25);

    ui(t).ibImgScale->setValue(2);
    rect = static_cast<const RectROI *>(&t->model()->roiAt(0));
    // At ratio 2 again, yet at 14 and 24 instead of the clicked 15 and 25, since 7 x 2 and 12 x 2
    // are drawn.
    QCOMPARE(rect->sceneRect(), QRectF(QPointF(14, 14), QPointF(24, 24)));
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(14, 14), QPointF(24, 24)}));

    // A redraw at the ratio in force draws the same ROI anew from its corners; the outline reads the
    // same pixels as before, so its samples stay, and its item stays where it is.
    harness::redrawRois(*t->model());
    QCOMPARE(&t->model()->roiAt(0), object);
    QCOMPARE(t->scene()->roiItem(0), item);
    rect = static_cast<const RectROI *>(&t->model()->roiAt(0));
    QCOMPARE(rect->sceneRect(), QRectF(QPointF(14, 14), QPointF(24, 24)));
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(14, 14), QPointF(24, 24)}));
    QCOMPARE(rect->getOriginalCoord(), (QVector<QPointF>{QPointF(7, 7), QPointF(12, 12)}));
    QCOMPARE(rect->getArea(), 25.0);
    QVERIFY(!rect->getUpdated());
    QCOMPARE(rect->getPixelsAt(0).size(), std::size_t(25));
    QCOMPARE(t->scene()->getScale(), 2);
}

// Polygons follow the same rule as rectangles: each vertex is divided by the ratio and cut to a
// whole layer coordinate, and later zooms start from those whole numbers.
void TestZoom::polygonsRedrawnFromTheirVertices()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    addPolygon(t, {QPointF(3, 3), QPointF(6, 3), QPointF(6, 6)});
    // Drawn at ratio 3, clicked off the grid of its original vertices.
    ui(t).ibImgScale->setValue(3);
    addPolygon(t, {QPointF(10, 10), QPointF(40, 11), QPointF(41, 40), QPointF(12, 14)});
    QCOMPARE(t->model()->roiCount(), 2);
    const QVector<QPointF> small{QPointF(3, 3), QPointF(6, 3), QPointF(6, 6)};
    // From the clicks at ratio 3: 10 / 3, 40 / 3 and 41 / 3 cut to 3, 13 and 13, 11 / 3 to 3, and
    // the closing click (12, 14) to (4, 4).
    const QVector<QPointF> large{QPointF(3, 3), QPointF(13, 3), QPointF(13, 13), QPointF(4, 4)};
    QCOMPARE(t->model()->roiAt(0).getOriginalCoord(), small);
    QCOMPARE(t->model()->roiAt(1).getOriginalCoord(), large);
    const double areas[] = {t->model()->roiAt(0).getArea(), t->model()->roiAt(1).getArea()};
    const auto pixels0 = t->model()->roiAt(0).getPixels();
    QVERIFY(areas[0] > 0 && areas[1] > 0);

    ui(t).ibImgScale->setValue(4);
    for (int k = 0; k < 2; ++k) {
        const auto &p = static_cast<const PolyROI &>(t->model()->roiAt(k));
        QCOMPARE(p.kind(), ROIType::Polygon);
        QCOMPARE(p.getOriginalCoord(), k == 0 ? small : large);
        QCOMPARE(p.getArea(), areas[k]);
        // The area and the number of samples have to agree in each layer, and both must outlive
        // the change of ratio.
        QCOMPARE(p.getPixelsAt(0).size(), std::size_t(areas[k]));
        QCOMPARE(p.getPixelsAt(1).size(), std::size_t(areas[k]));
    }
    QCOMPARE(static_cast<const PolyROI &>(t->model()->roiAt(0)).scenePolygon(),
             QPolygonF({QPointF(12, 12), QPointF(24, 12), QPointF(24, 24)}));
    QCOMPARE(shownPoints(t, 0), (QVector<QPointF>{QPointF(12, 12), QPointF(24, 12), QPointF(24, 24)}));
    QCOMPARE(static_cast<const PolyROI &>(t->model()->roiAt(1)).scenePolygon(), QPolygonF(scaled(large, 4)));
    QCOMPARE(shownPoints(t, 1), scaled(large, 4));
    QCOMPARE(t->model()->roiAt(0).getPixels(), pixels0);

    // Back at ratio 3 the second polygon stands on its stored vertices, not on its clicks.
    ui(t).ibImgScale->setValue(3);
    // The stored vertices times 3 start at (9, 9), while the click that made the first one was at
    // (10, 10).
    QCOMPARE(static_cast<const PolyROI &>(t->model()->roiAt(1)).scenePolygon(), QPolygonF(scaled(large, 3)));
    QCOMPARE(shownPoints(t, 1), scaled(large, 3));
}

// Checks identity, shape, style, samples and stacking order of five mixed shapes across one zoom,
// and that the model announces each zoom once.
void TestZoom::zoomMovesEveryObject()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    QSignalSpy redraws(t->model(), &MeasurementModel::linesRedrawn);
    ui(t).ibImgScale->setValue(2); // nothing to redraw: only the scale and the announcement
    QCOMPARE(redraws.count(), 1);
    // The two base items of a loaded image; with no shapes drawn there is nothing else in the
    // scene.
    QCOMPARE(t->scene()->items().size(), 2);
    ui(t).ibImgScale->setValue(1);

    addRectangle(t, QPointF(10, 10), QPointF(30, 30));
    addLine(t, QPointF(5, 5), QPointF(50, 40));
    addPolygon(t, {QPointF(100, 100), QPointF(140, 100), QPointF(140, 140), QPointF(102, 102)});
    addLine(t, QPointF(200, 10), QPointF(200, 90));
    addRectangle(t, QPointF(300, 200), QPointF(400, 300));
    QCOMPARE(t->model()->roiCount(), 3);
    QCOMPARE(t->model()->lineCount(), 2);
    // Pointers are kept to compare identity, while samples and profiles are copied to compare
    // content. The two kinds must not be mixed up: a pointer to the samples would show the new
    // values.
    std::vector<const ROI *> oldRois;
    std::vector<QGraphicsItem *> oldRoiItems;
    std::vector<std::vector<ROI::Values>> samples;
    std::vector<const CrossSection *> oldLines;
    std::vector<QGraphicsLineItem *> oldLineItems;
    std::vector<CrossSection::Values> profiles;
    for (int k = 0; k < t->model()->roiCount(); ++k) {
        oldRois.push_back(&t->model()->roiAt(k));
        oldRoiItems.push_back(t->scene()->roiItem(k));
        // Guards the later comparison, as two empty sample lists would be equal as well.
        QVERIFY(!t->model()->roiAt(k).getPixels().empty());
        samples.push_back(t->model()->roiAt(k).getPixels());
    }
    for (int j = 0; j < t->model()->lineCount(); ++j) {
        oldLines.push_back(&t->model()->lineAt(j));
        oldLineItems.push_back(t->scene()->lineItem(j));
        profiles.push_back(t->model()->lineAt(j).getPixelValAt(0));
    }
    const auto crossTable = cellsOf(ui(t).tblCrossSec);
    // Drops the announcements counted so far, among them the one for the zoom back to 1, so that
    // the next count covers a single zoom.
    redraws.clear();

    // The zoom moves every object and its item to its original shape at the new ratio; none is made anew,
    // and the ROIs keep the samples that still hold.
    ui(t).ibImgScale->setValue(5);
    QCOMPARE(redraws.count(), 1);
    for (int k = 0; k < 3; ++k) {
        const ROI &r = t->model()->roiAt(k);
        QCOMPARE(&r, oldRois[std::size_t(k)]);
        QCOMPARE(t->scene()->roiItem(k), oldRoiItems[std::size_t(k)]);
        QCOMPARE(r.kind(), k == 1 ? ROIType::Polygon : ROIType::Rectangle);
        QCOMPARE(outlinePoints(r), scaled(r.getOriginalCoord(), 5));
        QCOMPARE(shownPoints(t, k), scaled(r.getOriginalCoord(), 5));
        QVERIFY(!r.getUpdated());
        QVERIFY(r.getPixels() == samples[std::size_t(k)]);
    }
    for (int j = 0; j < 2; ++j) {
        const CrossSection &c = t->model()->lineAt(j);
        QCOMPARE(&c, oldLines[std::size_t(j)]);
        QGraphicsLineItem *item = t->scene()->lineItem(j);
        QCOMPARE(item, oldLineItems[std::size_t(j)]);
        const auto &oc = c.getOriginalCoord();
        QCOMPARE(c.sceneLine(), QLineF(oc[0] * 5, oc[1] * 5));
        QCOMPARE(item->line(), QLineF(oc[0] * 5, oc[1] * 5));
        QCOMPARE(item->pen(), t->scene()->getPen());
        // One profile for each of the two layers.
        QCOMPARE(c.getPixelValLen(), 2);
        QCOMPARE(c.getPixelValAt(0), profiles[std::size_t(j)]);
    }
    QCOMPARE(t->model()->lineAt(0).getOriginalCoord(), (QVector<QPoint>{QPoint(5, 5), QPoint(50, 40)}));
    QCOMPARE(cellsOf(ui(t).tblCrossSec), crossTable);

    // Bottom to top: the two base items, then the shapes in the order they were drawn, which the zoom
    // keeps.
    const QList<QGraphicsItem *> items = t->scene()->items(Qt::AscendingOrder);
    QCOMPARE(items.size(), 2 + 3 + 2);
    QCOMPARE(items[1], static_cast<QGraphicsItem *>(t->scene()->layerItem()));
    for (int k = 0; k < 3; ++k) {
        QVERIFY(outlineOf(t, k));
        // The cast is valid because outlineOf has confirmed a rectangle or a polygon item, and
        // both derive from this shape class. A line item does not, which is why lines are checked
        // apart.
        const auto *shape = static_cast<const QAbstractGraphicsShapeItem *>(outlineOf(t, k));
        QCOMPARE(shape->pen(), t->scene()->getPen());
        QCOMPARE(shape->brush(), t->scene()->getBrush());
    }
    const QList<QGraphicsItem *> drawn{t->scene()->roiItem(0), t->scene()->lineItem(0),
                                       t->scene()->roiItem(1), t->scene()->lineItem(1),
                                       t->scene()->roiItem(2)};
    // Leaves out the two base items and compares the rest with the order of drawing, in which ROIs
    // and lines alternate. Items made anew by type would come out grouped.
    QCOMPARE(items.mid(2), drawn);
}

void TestZoom::pendingClicksDiscarded_data()
{
    QTest::addColumn<int>("mode"); // 0 rectangle, 1 polygon, 2 cross section, 3 background
    QTest::addColumn<int>("fromRatio");
    QTest::addColumn<int>("toRatio");
    QTest::addColumn<QVector<QPointF>>("pending");
    QTest::addColumn<QVector<QPointF>>("fresh");
    QTest::addColumn<QVector<QPointF>>("originals");

    // The pending click lies near the far corner at the higher ratio; kept across a zoom down it would
    // stretch the shape far beyond the 400 x 300 layer.
    const QVector<QPointF> corner{QPointF(790, 590)};
    QTest::newRow("rectangle, one click, 2 -> 1")
        << 0 << 2 << 1 << corner << QVector<QPointF>{QPointF(10, 10), QPointF(100, 100)}
        << QVector<QPointF>{QPointF(10, 10), QPointF(100, 100)};
    // Zooming up: a click kept from ratio 1 would be read at ratio 4 as (97.5, 72.5) instead of
    // (390, 290). The new clicks divide evenly by 4, so cutting shifts none of them.
    QTest::newRow("rectangle, one click, 1 -> 4") << 0 << 1 << 4 << QVector<QPointF>{QPointF(390, 290)}
                                                  << QVector<QPointF>{QPointF(40, 40), QPointF(80, 120)}
                                                  << QVector<QPointF>{QPointF(10, 10), QPointF(20, 30)};
    QTest::newRow("polygon, two clicks, 2 -> 1")
        << 1 << 2 << 1 << QVector<QPointF>{QPointF(700, 500), QPointF(790, 500)}
        << QVector<QPointF>{QPointF(10, 10), QPointF(60, 10), QPointF(60, 60), QPointF(12, 12)}
        << QVector<QPointF>{QPointF(10, 10), QPointF(60, 10), QPointF(60, 60), QPointF(12, 12)};
    QTest::newRow("cross section, one click, 2 -> 1")
        << 2 << 2 << 1 << corner << QVector<QPointF>{QPointF(10, 10), QPointF(100, 50)}
        << QVector<QPointF>{QPointF(10, 10), QPointF(100, 50)};
    QTest::newRow("background, one click, 2 -> 1")
        << 3 << 2 << 1 << corner << QVector<QPointF>{QPointF(10, 10), QPointF(20, 20)}
        << QVector<QPointF>{QPointF(10, 10), QPointF(20, 20)};
}

// Leaves a shape half drawn, zooms, and then completes a new one without arming the mode again.
// The pending points must be gone while the mode itself stays on.
void TestZoom::pendingClicksDiscarded()
{
    QFETCH(int, mode);
    QFETCH(int, fromRatio);
    QFETCH(int, toRatio);
    QFETCH(QVector<QPointF>, pending);
    QFETCH(QVector<QPointF>, fresh);
    QFETCH(QVector<QPointF>, originals);
    Tarvex *t = app->t;
    load(1, 400, 300);
    ui(t).ibImgScale->setValue(fromRatio);
    // Presses the button of the mode under test. For modes 0 and 1 the number is also the index in
    // the ROI combo box.
    auto arm = [&] {
        if (mode == 0 || mode == 1) {
            ui(t).cbROI->setCurrentIndex(mode);
            ui(t).btnAddROI->click();
        } else if (mode == 2) {
            ui(t).btnAddCrossSec->click();
        } else {
            ui(t).btnSetBackground->click();
        }
    };
    arm();
    for (const QPointF &p : pending)
        t->scene()->press(p);
    // One marker for each pending click; it proves that the clicks arrived, so that the empty
    // lists after the zoom mean something.
    QCOMPARE(t->scene()->markers().size(), pending.size());

    ui(t).ibImgScale->setValue(toRatio);
    QVERIFY(t->scene()->markers().isEmpty());
    // All three lists are checked in each row, whichever mode is armed.
    QVERIFY(t->scene()->modes().coord.empty());
    QVERIFY(t->scene()->modes().cross.empty());
    QVERIFY(t->scene()->modes().backgroundCoord.empty());
    QCOMPARE(t->scene()->items().size(), 2); // the markers went with their clicks
    // The mode stays armed: the next clicks start a fresh shape.
    QCOMPARE(t->scene()->modes().add, mode <= 1);
    QCOMPARE(t->scene()->modes().crossSec, mode == 2);
    QCOMPARE(t->scene()->modes().setbackground, mode == 3);

    for (const QPointF &p : fresh)
        t->scene()->press(p);
    // The finished shape has used up its clicks, and their markers go with them.
    QVERIFY(t->scene()->markers().isEmpty());
    if (mode <= 1) {
        QCOMPARE(t->model()->roiCount(), 1);
        const ROI &r = t->model()->roiAt(0);
        QCOMPARE(r.getOriginalCoord(), originals);
        QVERIFY(insideLayer(r, 400, 300));
        // Scene coordinates equal the new clicks here because all of these are whole multiples of
        // the ratio; a click off that grid would differ after the next redraw.
        QCOMPARE(outlinePoints(r), fresh);
        QCOMPARE(shownPoints(t, 0), fresh);
    } else if (mode == 2) {
        QCOMPARE(t->model()->lineCount(), 1);
        const auto &oc = t->model()->lineAt(0).getOriginalCoord();
        QCOMPARE(QPointF(oc[0]), originals[0]);
        QCOMPARE(QPointF(oc[1]), originals[1]);
        QCOMPARE(t->model()->lineAt(0).getPixelValLen(), 1);
    } else {
        // The expected level is computed straight from the layer's data between the two clicked
        // corners, bypassing the scene, and must hold a value before it is read below.
        const auto level =
            core::blockMean(t->model()->stack()->layers[0], int(originals[0].x()), int(originals[0].y()),
                            int(originals[1].x()), int(originals[1].y()));
        QVERIFY(level);
        QCOMPARE(ui(t).txtBackground->toPlainText(), QString::number(*level));
    }
}

// The vertical place of the bar's view is the shown image height, at most 750, plus 70 for a
// bottom position. With height 0 that leaves 70; the top position gives 30.
void TestZoom::zoomBeforeLoad_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("viewY");
    // No image: its height counts as 0, so a bottom bar's view goes to the top of the image view.
    QTest::newRow("bottom right") << 0 << 70;
    QTest::newRow("top left") << 3 << 30;
}

// Zooms before there is an image. The ratio must reach the model and scene, but no picture, item
// or scale bar may appear, and the next load has to start again from ratio 1.
void TestZoom::zoomBeforeLoad()
{
    QFETCH(int, position);
    QFETCH(int, viewY);
    Tarvex *t = app->t;
    ui(t).cbScalePos->setCurrentIndex(position);
    // Still the starting place, 750 + 70, in both rows: choosing a position without an image does
    // not move the view, the zoom below does.
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 820));
    QSignalSpy ratios(t->model(), &MeasurementModel::ratioChanged);
    ui(t).ibImgScale->setValue(4);
    // The ratio is recorded, and the scene converts with it.
    QCOMPARE(t->model()->ratio(), 4);
    QCOMPARE(ratios.count(), 1);
    QCOMPARE(ratios.front().front().toInt(), 4);
    QCOMPARE(t->scene()->getScale(), 4);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, viewY));
    // Silent, and nothing else changes.
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    QCOMPARE(t->model()->roiCount(), 0);
    QCOMPARE(t->model()->lineCount(), 0);
    QVERIFY(t->scene()->items().isEmpty());
    QCOMPARE(t->scene()->pictureCount(GraphicsSceneV::Store::Color), 0);
    // The view is not attached to the image scene at this point.
    QCOMPARE(ui(t).gvView->scene(), nullptr);
    QCOMPARE(t->scaleBar().scene()->getRatio(), 1);
    QVERIFY(t->scaleBar().scene()->getImageCoords().isEmpty());
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    QVERIFY(!t->model()->stack());

    // The next load starts at ratio 1.
    load(1, 400, 300);
    QCOMPARE(ui(t).ibImgScale->value(), 1);
    QCOMPARE(t->model()->ratio(), 1);
    QCOMPARE(t->scene()->getScale(), 1);
    QCOMPARE(t->scene()->getPixColorAt(0).size(), QSize(400, 300));
    QCOMPARE(t->scene()->sceneRect(), QRectF(0, 0, 400, 300));
    QCOMPARE(t->scaleBar().scene()->getImageCoords(), (QVector<QPointF>{QPointF(0, 0), QPointF(400, 300)}));
}

void TestZoom::thresholdViewAtEveryRatio()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    using Store = GraphicsSceneV::Store;
    ui(t).ibImgScale->setValue(2);
    ui(t).ibThresh->setValue(140);
    ui(t).btnThresh->click();
    // Made at ratio 2, held at ratio 1: the threshold of each colour picture.
    std::vector<QImage> thresh;
    for (int l = 0; l < 2; ++l) {
        thresh.push_back(t->scene()->pictureAt(Store::Threshold, l));
        QCOMPARE(thresh[l].size(), QSize(400, 300));
        // The expected picture is made from the stored colour picture, so this holds at any ratio
        // as long as the stores stay at zoom 1.
        QCOMPARE(thresh[l], core::thresholdImage(t->scene()->pictureAt(Store::Color, l), 140));
    }
    verifySharpSquares(shownImage(t->scene()), thresh[0], 2);
    ui(t).ibImgScale->setValue(4);
    verifySharpSquares(shownImage(t->scene()), thresh[0], 4);
    ui(t).hSbImages->setValue(2);
    verifySharpSquares(shownImage(t->scene()), thresh[1], 4);
    ui(t).cbView->setChecked(true); // no effect while the threshold view is on
    verifySharpSquares(shownImage(t->scene()), thresh[1], 4);

    // Off: the colour or grey picture again, at the ratio in force.
    ui(t).ibThresh->setValue(-1);
    ui(t).btnThresh->click();
    // A threshold of -1, applied with the button, switches the view off.
    QVERIFY(!t->threshold().useThresh());
    // Grey, because the check box was set while the threshold view hid its effect; that choice
    // shows now.
    verifySharpSquares(shownImage(t->scene()), t->scene()->pictureAt(Store::Gray, 1), 4);
    ui(t).cbView->setChecked(false);
    ui(t).ibImgScale->setValue(5);
    verifySharpSquares(shownImage(t->scene()), t->scene()->pictureAt(Store::Color, 1), 5);

    // On again at another ratio: the same pictures.
    ui(t).ibThresh->setValue(140);
    ui(t).btnThresh->click();
    for (int l = 0; l < 2; ++l)
        QCOMPARE(t->scene()->pictureAt(Store::Threshold, l), thresh[l]);
    verifySharpSquares(shownImage(t->scene()), thresh[1], 5);
}

// Runs shapes made at ratios 1, 7 and 10 through nine zooms and compares everything with a
// snapshot, so that any rounding that adds up from zoom to zoom is found.
void TestZoom::repeatedZoomKeepsEverything()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    // Shapes made at several ratios, some on the layer's edges.
    addRectangle(t, QPointF(0, 0), QPointF(20, 20));
    addRectangle(t, QPointF(380, 280), QPointF(400, 300));
    addPolygon(t, {QPointF(100, 100), QPointF(150, 110), QPointF(130, 160), QPointF(104, 104)});
    addLine(t, QPointF(0, 0), QPointF(399, 299));
    addLine(t, QPointF(10, 200), QPointF(300, 200));
    ui(t).ibImgScale->setValue(7);
    // Made at ratio 7: 2700 / 7 and 2000 / 7 are cut to 385 and 285, and the other corner is
    // exactly (400, 300). The stored rectangle is 15 x 15 and touches the far edges.
    addRectangle(t, QPointF(2700, 2000), QPointF(2800, 2100));
    addLine(t, QPointF(7, 1400), QPointF(2793, 1400));
    ui(t).ibImgScale->setValue(10);
    // At ratio 10 the closing click (3905, 2905) is cut to (390, 290), the same point as the first
    // vertex.
    addPolygon(t, {QPointF(3900, 2900), QPointF(4000, 2900), QPointF(4000, 3000), QPointF(3905, 2905)});
    QCOMPARE(t->model()->roiCount(), 5);
    QCOMPARE(t->model()->lineCount(), 3);

    // Threshold view on, a bar of 50 µm at 1 px/µm shown at the bottom right.
    ui(t).ibThresh->setValue(120);
    ui(t).btnThresh->click();
    std::vector<QImage> thresh;
    for (int l = 0; l < 2; ++l)
        thresh.push_back(t->scene()->pictureAt(GraphicsSceneV::Store::Threshold, l));
    ui(t).dbScale->setValue(1.0);
    ui(t).ibScaleLength->setValue(50);
    ui(t).cbScale->click();
    // Must come before the snapshot. Fresh shapes are first sampled from their clicked outline,
    // and a zoom makes them follow the stored coordinates; a snapshot taken earlier could hold
    // samples that no later zoom gives again.
    ui(t).ibImgScale->setValue(1);

    struct Snapshot {
        ROIType type;
        QVector<QPointF> coords;
        double width, height, area;
        std::vector<ROI::Values> pixels;
    };
    std::vector<Snapshot> rois;
    for (int k = 0; k < t->model()->roiCount(); ++k) {
        const ROI &r = t->model()->roiAt(k);
        // Empty samples would compare equal for ever and hide an ROI that was not read.
        QVERIFY(!r.getPixels().empty());
        rois.push_back(
            {r.kind(), r.getOriginalCoord(), r.getWidth(), r.getHeight(), r.getArea(), r.getPixels()});
    }
    // The items, which every zoom moves and none makes anew.
    std::vector<QGraphicsItem *> roiItems;
    for (int k = 0; k < t->model()->roiCount(); ++k) {
        QVERIFY(outlineOf(t, k));
        roiItems.push_back(t->scene()->roiItem(k));
    }
    std::vector<QVector<QPoint>> lineCoords;
    std::vector<std::vector<CrossSection::Values>> profiles;
    std::vector<QGraphicsLineItem *> lineItems;
    for (int j = 0; j < t->model()->lineCount(); ++j) {
        lineCoords.push_back(t->model()->lineAt(j).getOriginalCoord());
        profiles.push_back(t->model()->lineAt(j).getPixelVal());
        QVERIFY(t->scene()->lineItem(j));
        lineItems.push_back(t->scene()->lineItem(j));
    }
    // The tables of each layer with ROI 3 selected.
    QVector<QVariant> avg[2], perPixel[2];
    // The slider values are 1 and 2, hence l - 1 for the snapshot arrays.
    for (int l = 1; l <= 2; ++l) {
        ui(t).hSbImages->setValue(l);
        ui(t).tblAvgStat->setCurrentCell(rowOf(ui(t).tblAvgStat, 3), 0);
        avg[l - 1] = cellsOf(ui(t).tblAvgStat);
        perPixel[l - 1] = cellsOf(ui(t).tblROIStatistic);
        // ROI 3 is the rectangle made at ratio 7, so its table has 15 x 15 = 225 rows.
        QCOMPARE(ui(t).tblROIStatistic->rowCount(), int(rois[3].area));
    }

    int layer = 2;
    // The layer flips before each zoom and a round has three ratios, so a ratio meets the other
    // layer in the next round: ratio 10 shows layer 1, then 2, then 1.
    for (int round = 0; round < 3; ++round) {
        for (int r : {10, 1, 7}) {
            // Names the failing pass in the message, as the same checks run nine times.
            const QByteArray where =
                QByteArray("round ") + QByteArray::number(round) + " ratio " + QByteArray::number(r);
            // Another layer now and then: it rebuilds the tables, so ROI 3 is selected again.
            layer = 3 - layer;
            ui(t).hSbImages->setValue(layer);
            // Selected before the zoom, so that the zoom itself has to keep the selection and
            // rebuild the pixel table.
            ui(t).tblAvgStat->setCurrentCell(rowOf(ui(t).tblAvgStat, 3), 0);
            ui(t).ibImgScale->setValue(r);
            QVERIFY2(t->model()->ratio() == r && t->scene()->getScale() == r, where);
            QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
            const QSize size(400 * r, 300 * r);
            for (int l = 0; l < 2; ++l) {
                QCOMPARE(t->scene()->getPixColorAt(l).size(), QSize(400, 300));
                QCOMPARE(t->scene()->getPixThreshAt(l).size(), QSize(400, 300));
            }
            // The threshold picture is shown, enlarged.
            QCOMPARE(t->scene()->layerItem()->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8),
                     thresh[layer - 1].convertToFormat(QImage::Format_Grayscale8));
            QCOMPARE(t->scene()->layerItem()->sceneBoundingRect(), QRectF(QPointF(0, 0), QSizeF(size)));
            QCOMPARE(t->scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
            QCOMPARE(ui(t).gvView->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));

            // The statistics of the current layer, and the rebuilt pixel table of the selected ROI.
            QCOMPARE(ui(t).tblAvgStat->currentRow(), rowOf(ui(t).tblAvgStat, 3));
            QVERIFY2(cellsOf(ui(t).tblAvgStat) == avg[layer - 1], where);
            QVERIFY2(cellsOf(ui(t).tblROIStatistic) == perPixel[layer - 1], where);

            QCOMPARE(t->model()->roiCount(), int(rois.size()));
            for (std::size_t k = 0; k < rois.size(); ++k) {
                const ROI &roi = t->model()->roiAt(int(k));
                QCOMPARE(roi.kind(), rois[k].type);
                QVERIFY2(insideLayer(roi, 400, 300), where);
                QCOMPARE(roi.getOriginalCoord(), rois[k].coords);
                QCOMPARE(roi.getWidth(), rois[k].width);
                QCOMPARE(roi.getHeight(), rois[k].height);
                QCOMPARE(roi.getArea(), rois[k].area);
                QVERIFY2(roi.getPixels() == rois[k].pixels, where);
                QCOMPARE(outlinePoints(roi), scaled(rois[k].coords, r));
                QCOMPARE(t->scene()->roiItem(int(k)), roiItems[k]);
                QCOMPARE(shownPoints(t, int(k)), scaled(rois[k].coords, r));
            }
            QCOMPARE(t->model()->lineCount(), int(lineCoords.size()));
            for (std::size_t j = 0; j < lineCoords.size(); ++j) {
                const CrossSection &c = t->model()->lineAt(int(j));
                QCOMPARE(c.getOriginalCoord(), lineCoords[j]);
                QCOMPARE(c.sceneLine(), QLineF(lineCoords[j][0] * r, lineCoords[j][1] * r));
                QCOMPARE(t->scene()->lineItem(int(j)), lineItems[j]);
                QCOMPARE(lineItems[j]->line(), QLineF(lineCoords[j][0] * r, lineCoords[j][1] * r));
                QVERIFY2(c.getPixelVal() == profiles[j], where);
            }
            const QList<QGraphicsItem *> items = t->scene()->items(Qt::AscendingOrder);
            // Two base items, five ROIs and three lines; a leftover or doubled item changes the
            // count.
            QCOMPARE(items.size(), 2 + 5 + 3);
            // Bottom to top: the base items, then the shapes in the order they were drawn.
            const QList<QGraphicsItem *> drawn{roiItems[0],  roiItems[1], roiItems[2],  lineItems[0],
                                               lineItems[1], roiItems[3], lineItems[2], roiItems[4]};
            QVERIFY2(items.mid(2) == drawn, where);

            // The bar: 50 px per ratio, as long as it fits the 400 px of the image at zoom 1.
            QVERIFY(ui(t).cbScale->isChecked());
            QCOMPARE(t->scaleBar().scene()->getRatio(), r);
            // The bar measures 50, 350 and 500 scene units at ratios 1, 7 and 10. It is held
            // against the 400 of zoom 1 and not against the enlarged image, so ratio 10 takes the
            // other branch.
            if (50 * r <= 400) {
                QCOMPARE(t->scaleBar().scene()->getScaleLines().size(), 4);
                const auto *bar =
                    qgraphicsitem_cast<QGraphicsLineItem *>(t->scaleBar().scene()->getScaleLines()[1]);
                // The right end is 10 short of the image's right edge, or 750 when the image is
                // wider than 791. Ratio 1 gives a bar from 340 to 390, ratio 7 one from 400 to
                // 750.
                const double x2 = 400.0 * r <= 791 ? 400.0 * r - 10 : 750;
                QCOMPARE(bar->line(), QLineF(x2 - 50 * r, 10, x2, 10));
                // Also shows that the message left by an earlier pass at ratio 10 has been
                // cleared.
                QCOMPARE(ui(t).lblErrors->text(), QString());
            } else {
                QVERIFY(t->scaleBar().scene()->items().isEmpty());
                QCOMPARE(ui(t).lblErrors->text(), kTooBig);
            }
            QCOMPARE(t->scaleBar().scene()->items().size(), t->scaleBar().scene()->getScaleLines().size());
            // The view sits 70 below the image height, capped at 750: 370 at ratio 1, and 820 at
            // ratios 7 and 10.
            QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, std::min(300 * r, 750) + 70));
        }
    }
}

void TestZoom::roiBeyondTheLayerIsLeftUnsampled()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    addRectangle(t, QPointF(10, 10), QPointF(20, 20));
    // Shapes reaching past the layer, as an unchecked ROI file could give: the zoom must not read them.
    harness::addRectangle(*t->model(), QPointF(390, 290), QPointF(450, 350));
    // The harness adds this one straight to the model, without scene clicks, so the corners past
    // the 400 x 300 layer are stored as given.
    QCOMPARE(t->model()->roiAt(1).getOriginalCoord(),
             (QVector<QPointF>{QPointF(390, 290), QPointF(450, 350)}));
    harness::addOriginalPolygon(*t->model(), {QPoint(395, 295), QPoint(420, 295), QPoint(420, 320)});
    QCOMPARE(t->model()->roiCount(), 3);

    ui(t).ibImgScale->setValue(2);
    QCOMPARE(t->model()->roiCount(), 3);
    // The ROI inside the layer keeps its 10 x 10 samples; its neighbours past the edge must not
    // stop it from being read.
    QCOMPARE(t->model()->roiAt(0).getPixelsAt(1).size(), std::size_t(100));
    for (std::size_t k = 1; k < 3; ++k) {
        // No part is sampled, not even the pixels that do lie on the layer, and the flag stays
        // set. The outlines still scale like any other, as checked below.
        QVERIFY(t->model()->roiAt(k).getPixels().empty());
        QVERIFY(t->model()->roiAt(k).getUpdated());
    }
    QCOMPARE(static_cast<const RectROI &>(t->model()->roiAt(1)).sceneRect(),
             QRectF(QPointF(780, 580), QPointF(900, 700)));
    QCOMPARE(shownPoints(t, 1), (QVector<QPointF>{QPointF(780, 580), QPointF(900, 700)}));
    QCOMPARE(shownPoints(t, 2), scaled({QPointF(395, 295), QPointF(420, 295), QPointF(420, 320)}, 2));
}

// Loads a smaller image while shapes, threshold view, scale bar and ratio 7 are all in use.
// Everything tied to the old image must go, but the scale bar's check box stays on and the bar is
// fitted to the new size.
void TestZoom::loadAtRatio7()
{
    Tarvex *t = app->t;
    load(2, 400, 300);
    addRectangle(t, QPointF(10, 10), QPointF(40, 40));
    addLine(t, QPointF(5, 5), QPointF(60, 5));
    ui(t).btnThresh->click();
    QVERIFY(t->threshold().useThresh());
    ui(t).dbScale->setValue(1.0);
    ui(t).ibScaleLength->setValue(50);
    ui(t).cbScale->click();
    ui(t).ibImgScale->setValue(7);
    // At ratio 7 the bar is 350 long and fits the 400 of the first image.
    QCOMPARE(t->scaleBar().scene()->getScaleLines().size(), 4);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 820));

    load(1, 200, 100);
    QCOMPARE(ui(t).ibImgScale->value(), 1);
    QCOMPARE(t->model()->ratio(), 1);
    QCOMPARE(t->scene()->getScale(), 1);
    QVERIFY(!t->threshold().useThresh());
    QVERIFY((t->model()->roiCount() == 0));
    QVERIFY((t->model()->lineCount() == 0));
    // Just the base items again: the rectangle and the line went with the old image.
    QCOMPARE(t->scene()->items().size(), 2);
    QCOMPARE(t->scene()->getPixColorAt(0).size(), QSize(200, 100));
    QCOMPARE(t->scene()->getPixGrayAt(0).size(), QSize(200, 100));
    QCOMPARE(t->scene()->layerItem()->pixmap().size(), QSize(200, 100));
    QCOMPARE(t->scene()->layerItem()->sceneBoundingRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(t->scene()->sceneRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(ui(t).gvView->sceneRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(ui(t).lblImageNr->text(), QStringLiteral("1\\1"));

    // The shown bar is drawn anew for the new image at ratio 1 (at ratio 7 it would not fit).
    QVERIFY(ui(t).cbScale->isChecked());
    QCOMPARE(t->scaleBar().scene()->getRatio(), 1);
    QCOMPARE(t->scaleBar().scene()->sceneRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(t->scaleBar().scene()->getImageCoords(), (QVector<QPointF>{QPointF(0, 0), QPointF(200, 100)}));
    QCOMPARE(t->scaleBar().scene()->getScaleLines().size(), 4);
    QCOMPARE(t->scaleBar().scene()->items().size(), 4);
    const auto *bar = qgraphicsitem_cast<QGraphicsLineItem *>(t->scaleBar().scene()->getScaleLines()[1]);
    // The image is 200 wide, so the bar ends at 190 and starts 50 before it.
    QCOMPARE(bar->line(), QLineF(140, 10, 190, 10));
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 170));
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));

    // The new image zooms like the first.
    ui(t).ibImgScale->setValue(7);
    QCOMPARE(t->scene()->layerItem()->sceneBoundingRect(), QRectF(0, 0, 1400, 700));
    // The same bar of 350 that fitted the first image is too long for the 200 of this one.
    QCOMPARE(ui(t).lblErrors->text(), kTooBig);
}

// Supplies a main function with a QApplication, which the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
