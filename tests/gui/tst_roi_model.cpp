// The ROI kinds and the cross-section record, the measurement model's edits on them, and the zoom, which
// draws every shape anew at the new ratio while the objects, their items and the samples that still hold
// stay.
#include "SceneHarness.h"
#include "base/Parallel.h"
#include "crosssection/CrossSection.h"
#include "model/MeasurementModel.h"
#include "roi/PixelMembership.h"
#include "roi/ROI.h"
#include "scene/GraphicsSceneV.h"
#include "stats/Statistics.h"

#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

// Puts ROI::Pair into Qt's type system so that the data tables below can hold it in a column and
// QTEST can compare it. It must stand at global scope, ahead of the first addColumn that names the
// type.
Q_DECLARE_METATYPE(ROI::Pair)

namespace {

// Takes a vector so that tests can write vertices in braces. The points are passed on as they are;
// the first vertex is not repeated at the end.
QPolygonF polygonOf(const QVector<QPointF> &points)
{
    return QPolygonF(points);
}

/// The intensity the test stacks hold at layer l, column x, row y: every sample names its place.
std::int64_t valueAt(int l, int x, int y)
{
    // Layer 1, column 4, row 5 holds 1005004. The numbers are unique as long as columns and rows
    // stay below 1000, which the stacks here, at most 100 x 100, keep to. The casts make the
    // products 64 bits wide.
    return std::int64_t(l) * 1000000 + std::int64_t(y) * 1000 + x;
}

/// A stack of `layers` layers of cols x rows holding valueAt.
std::shared_ptr<const core::ImageStack> codedStack(int layers, int cols, int rows)
{
    // Columns come first in this function's arguments, but the layer's constructor and at() both
    // take the row first.
    auto stack = std::make_shared<core::ImageStack>();
    for (int l = 0; l < layers; ++l) {
        core::Layer layer(rows, cols);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                layer.at(y, x) = valueAt(l, x, y);
        // The layer is moved into the stack, so it must be filled before this line and not be
        // touched after it.
        stack->layers.push_back(std::move(layer));
    }
    // The pointer turns into one to a constant stack here, so a test cannot change the samples it
    // later compares with.
    return stack;
}

// blockValues and pointValues build lists for this many layers, so they match only stacks made by
// load() or with the same count. A test with another number of layers uses valuesAt.
constexpr int kLayers = 2;

/// Loads a two-layer coded stack of cols x rows into the model and shows it at zoom ratio `ratio`.
void load(harness::SceneWithModel &s, int cols, int rows, int ratio = 1)
{
    // QSize takes the width first, so columns precede rows here as well. Both calls get the size
    // in original pixels; the ratio is passed separately.
    s.model.setStack(codedStack(kLayers, cols, rows), QSize(cols, rows));
    s.showImage(cols, rows, ratio);
}

/// What a rectangle samples from the block of columns xa .. xb - 1 and rows ya .. yb - 1: every layer,
/// column by column, each column from top to bottom.
std::vector<ROI::Values> blockValues(int xa, int ya, int xb, int yb)
{
    // blockValues(3, 3, 6, 6) gives nine values a layer, on layer 0 starting 3003, 4003, 5003 and
    // then 3004 for the next column. As the comparisons are between whole lists, the order counts
    // as much as the values.
    std::vector<ROI::Values> lists(kLayers);
    for (int l = 0; l < kLayers; ++l)
        for (int x = xa; x < xb; ++x)
            for (int y = ya; y < yb; ++y)
                lists[std::size_t(l)].push_back(valueAt(l, x, y));
    return lists;
}

/// What sampling reads at the given pixels, in their order, on every layer.
std::vector<ROI::Values> pointValues(const std::vector<QPoint> &pixels)
{
    // The pixels are read in the order given, so passing a polygon's pixel set also checks that
    // its samples follow the set's order.
    std::vector<ROI::Values> lists(kLayers);
    for (int l = 0; l < kLayers; ++l)
        for (const QPoint &p : pixels)
            lists[std::size_t(l)].push_back(valueAt(l, p.x(), p.y()));
    return lists;
}

/// What sampling reads at the given pixels, in their order, on each of `layers` layers.
std::vector<ROI::Values> valuesAt(const std::vector<QPoint> &pixels, int layers)
{
    // Does the same as pointValues but with the layer count as an argument, for the test that
    // loads four layers.
    std::vector<ROI::Values> lists(static_cast<std::size_t>(layers));
    for (int l = 0; l < layers; ++l)
        for (const QPoint &p : pixels)
            lists[std::size_t(l)].push_back(valueAt(l, p.x(), p.y()));
    return lists;
}

/// The pixels of the block of columns xa .. xb - 1 and rows ya .. yb - 1, column by column.
std::vector<QPoint> blockPixels(int xa, int ya, int xb, int yb)
{
    // Uses the same loop order as blockValues, so valuesAt over these pixels yields the lists
    // blockValues would.
    std::vector<QPoint> pixels;
    for (int x = xa; x < xb; ++x)
        for (int y = ya; y < yb; ++y)
            pixels.emplace_back(x, y);
    return pixels;
}

/// Whether the statistics are those of the list, in every field.
bool statsOf(const std::optional<core::Stats> &s, const ROI::Values &list)
{
    // Both sides must be present, so a list without statistics gives false. The average is
    // compared exactly, with no tolerance, which asks that both sides reach it by equivalent
    // arithmetic.
    const std::optional<core::Stats> e = core::summarize(list);
    return s && e && s->min == e->min && s->max == e->max && s->sum == e->sum && s->count == e->count &&
           s->average == e->average;
}

/// A rectangle ROI made by two clicks on the scene, at the model's ratio.
RectROI &clickedRectangle(harness::SceneWithModel &s, QPointF topLeft, QPointF bottomRight)
{
    // The tool has to be armed before the presses, and the second press completes the rectangle.
    // The new ROI is then the last in the model, which is what the index and the cast rely on.
    // Callers keep the reference across later model edits, so the model must not move its objects.
    s.scene.armRoi(ROIType::Rectangle);
    s.scene.press(topLeft);
    s.scene.press(bottomRight);
    return static_cast<RectROI &>(s.model.roiAt(s.model.roiCount() - 1));
}

/// A polygon ROI with whole-number original vertices, always accepted.
PolyROI &originalPolygon(MeasurementModel &m, const QVector<QPoint> &vertices)
{
    // The vertices are original pixels, not scene units. Callers must pass a polygon the model
    // accepts, since a null result is caught by an assertion alone, and Q_ASSERT does nothing in
    // builds with QT_NO_DEBUG.
    PolyROI *p = m.addOriginalPolygon(vertices, 0, 0);
    Q_ASSERT(p);
    return *p;
}

/// A cross-section line drawn by two clicks on the scene.
CrossSection &clickedLine(harness::SceneWithModel &s, QPointF p1, QPointF p2)
{
    // Arm, two presses, then finishLine, in that order; the line is taken from the end of the
    // model's list afterwards. It comes back already sampled when a stack is loaded, as
    // crossSectionZoom checks.
    s.scene.armLine();
    s.scene.press(p1);
    s.scene.press(p2);
    s.scene.finishLine();
    return s.model.lineAt(s.model.lineCount() - 1);
}

// Gives null when item k is not a rectangle item, so a test that fetches a pointer first can check
// the item's type with it.
QGraphicsRectItem *rectItem(const harness::SceneWithModel &s, int k)
{
    return qgraphicsitem_cast<QGraphicsRectItem *>(s.scene.roiItem(k));
}

// The counterpart for polygons: null when item k is of another item type.
QGraphicsPolygonItem *polygonItem(const harness::SceneWithModel &s, int k)
{
    return qgraphicsitem_cast<QGraphicsPolygonItem *>(s.scene.roiItem(k));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. Each test builds its own model, scene or
// record, so nothing carries over between them and they can run singly or in another order.
class TestRoiModel : public QObject {
    Q_OBJECT
private slots:
    void kindNumbers();
    void rectangleFromCorners_data();
    void rectangleFromCorners();
    void modelRectangleCorners_data();
    void modelRectangleCorners();
    void rectangleShift_data();
    void rectangleShift();
    void realCornersKeepTheirKindThroughAShift_data();
    void realCornersKeepTheirKindThroughAShift();
    void polygonFromScene_data();
    void polygonFromScene();
    void polygonPixelOrder();
    void polygonRedrawChangesNothing();
    void polygonShiftMovesShapeAndOutline_data();
    void polygonShiftMovesShapeAndOutline();
    void roisShareNoLists();
    void pixelsOfMissingLayer();
    void listsReadOnRequest_data();
    void listsReadOnRequest();

    void zoomRectangleToRatioThree();
    void redrawMovesClickedRectangleToStoredCorners();
    void zoomPolygonToRatioFour();
    void redrawKeepsEveryObjectAndTheSamplesThatHold();
    void zoomKeepsSamplesThatStillHold();
    void zoomKeepsItemsAndStacking();
    void zoomWithNothing();
    void zoomToEveryRatioKeepsOriginals();

    void crossSectionRecord_data();
    void crossSectionRecord();
    void crossSectionsShareNoLists();
    void crossSectionRedrawDropsProfiles();
    void crossSectionZoom();
};

void TestRoiModel::kindNumbers()
{
    // Pins the numbers behind the kinds: reordering the enumerators would still compile, but fails
    // here.
    QCOMPARE(static_cast<int>(ROIType::Rectangle), 0);
    QCOMPARE(static_cast<int>(ROIType::Polygon), 1);
}

void TestRoiModel::rectangleFromCorners_data()
{
    QTest::addColumn<QPointF>("c0");
    QTest::addColumn<QPointF>("c1");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("area");
    QTest::newRow("3,3 to 6,6") << QPointF(3, 3) << QPointF(6, 6) << 3.0 << 3.0 << 9.0;
    // Both corners lie on row 7, so the height and with it the area are zero; such a rectangle is
    // still a valid object.
    QTest::newRow("flat") << QPointF(4, 7) << QPointF(30, 7) << 26.0 << 0.0 << 0.0;
    // The sizes are absolute: 12 - 2 = 10 wide and 9 - 1 = 8 high. The bounds are not sorted,
    // though, and the test expects the x pair to stay 12, 2.
    QTest::newRow("corners reversed") << QPointF(12, 9) << QPointF(2, 1) << 10.0 << 8.0 << 80.0;
}

void TestRoiModel::rectangleFromCorners()
{
    QFETCH(QPointF, c0);
    QFETCH(QPointF, c1);
    // The scene rectangle is twice the original one, so a getter that reads the wrong one of the
    // two shows up. The last argument, false, goes with the checks below that neither bounds nor
    // corners count as real numbers.
    const RectROI r(QRectF(c0 * 2, c1 * 2), c0, c1, false);
    QCOMPARE(r.kind(), ROIType::Rectangle);
    QTEST(r.getWidth(), "width");
    QTEST(r.getHeight(), "height");
    QTEST(r.getArea(), "area");
    // The bounds are the original corners, the outline the scene rectangle as given.
    QCOMPARE(r.getX(), (ROI::Pair{c0.x(), c1.x()}));
    QCOMPARE(r.getY(), (ROI::Pair{c0.y(), c1.y()}));
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{c0, c1}));
    QCOMPARE(r.filePoints(), r.getOriginalCoord());
    QCOMPARE(r.getTopLeft(), c0 * 2);
    QCOMPARE(r.getBottomRight(), c1 * 2);
    QCOMPARE(r.sceneOutline(), QPolygonF(QRectF(c0 * 2, c1 * 2)));
    // A new ROI starts out marked for sampling and without lists.
    QVERIFY(r.getUpdated());
    QVERIFY(r.getPixels().empty());
    QVERIFY(!r.hasRealBounds());
    QVERIFY(!r.hasRealCorners());
}

void TestRoiModel::modelRectangleCorners_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QRectF>("scene");
    QTest::addColumn<QVector<QPointF>>("corners");
    // Scene units are divided by the ratio and cut: 10 / 3 gives 3 and 20 / 3 gives 6. The scene
    // rectangle is not snapped to these corners but stays where it was drawn.
    QTest::newRow("drawn, ratio 3") << 3 << false << QPointF(10, 10) << QPointF(20, 20)
                                    << QRectF(10, 10, 10, 10) << QVector<QPointF>{{3, 3}, {6, 6}};
    // 15 / 2 = 7.5 becomes 7 and 25 / 2 = 12.5 becomes 12, so the outline at 15 lies half an
    // original pixel beyond its stored corner.
    QTest::newRow("drawn, ratio 2") << 2 << false << QPointF(15, 15) << QPointF(25, 25)
                                    << QRectF(15, 15, 10, 10) << QVector<QPointF>{{7, 7}, {12, 12}};
    // At ratio 1 the cut is visible by itself: 3.7 becomes 3 and 60.9 becomes 60, where rounding
    // would give 4 and 61.
    QTest::newRow("drawn, ratio 1, real positions")
        << 1 << false << QPointF(2.5, 3.7) << QPointF(40.2, 60.9)
        << QRectF(QPointF(2.5, 3.7), QPointF(40.2, 60.9)) << QVector<QPointF>{{2, 3}, {40, 60}};
    // The second corner lies above and to the left of the first. The scene rectangle then has the
    // negative size -20 x -25, and the corners keep the order they were given in.
    QTest::newRow("drawn unnormalised")
        << 1 << false << QPointF(30, 40) << QPointF(10, 15) << QRectF(QPointF(30, 40), QPointF(10, 15))
        << QVector<QPointF>{{30, 40}, {10, 15}};
    // Corners from a file are original coordinates, so here the ratio multiplies: 1.5 becomes 3
    // and 10.75 becomes 21.5 in the scene. The stored corners keep their fractions.
    QTest::newRow("file, ratio 2, real corners")
        << 2 << true << QPointF(1.5, 2.25) << QPointF(10.75, 20) << QRectF(QPointF(3, 4.5), QPointF(21.5, 40))
        << QVector<QPointF>{{1.5, 2.25}, {10.75, 20}};
}

void TestRoiModel::modelRectangleCorners()
{
    QFETCH(int, ratio);
    QFETCH(bool, fromFile);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(QVector<QPointF>, corners);
    harness::SceneWithModel s;
    // The ratio must be set before the rectangle is added, because the model converts between
    // scene and original coordinates while adding. No stack is loaded, as nothing is sampled here.
    s.showImage(100, 100, ratio);
    // The spy has to exist before the add, or the signal would be missed.
    QSignalSpy added(&s.model, &MeasurementModel::roiAdded);
    const RectROI &r = fromFile ? s.model.addFileRectangle(a, b) : s.model.addRectangle(a, b);
    QCOMPARE(added.count(), 1);
    QCOMPARE(s.model.roiCount(), 1);
    // The returned reference is the object the model holds, not a copy of it.
    QCOMPARE(&s.model.roiAt(0), static_cast<const ROI *>(&r));
    QTEST(r.sceneRect(), "scene");
    QCOMPARE(r.getOriginalCoord(), corners);
    QCOMPARE(r.getX(), (ROI::Pair{corners[0].x(), corners[1].x()}));
    QCOMPARE(r.getY(), (ROI::Pair{corners[0].y(), corners[1].y()}));
    // The absolute value is needed for the unnormalised row, where the second corner is the
    // smaller: |10 - 30| = 20.
    QCOMPARE(r.getWidth(), std::abs(corners[1].x() - corners[0].x()));
    QCOMPARE(r.getHeight(), std::abs(corners[1].y() - corners[0].y()));
    QCOMPARE(r.getArea(), r.getWidth() * r.getHeight());
    // It is the way the rectangle was added that decides its kind; the drawn rows with fractional
    // clicks still count as whole-number corners.
    QCOMPARE(r.hasRealCorners(), fromFile);
    QCOMPARE(r.hasRealBounds(), fromFile);
    // The scene draws the outline as given, unnormalised.
    const QGraphicsRectItem *item = rectItem(s, 0);
    // The cast gives null for a missing item or one of another type, so this must be checked
    // before the item is used.
    QVERIFY(item);
    QTEST(item->rect(), "scene");
    QCOMPARE(item->pen(), s.scene.getPen());
    QCOMPARE(item->scene(), &s.scene);
}

void TestRoiModel::rectangleShift_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QRectF>("afterX");
    QTest::addColumn<QRectF>("afterY");
    QTest::newRow("ratio 1") << 1 << QPointF(3, 3) << QPointF(6, 6) << QRectF(5, 3, 3, 3)
                             << QRectF(5, 0, 3, 3);
    // The outline moves by whole scene pixels of the ratio and keeps its whole-pixel size.
    QTest::newRow("ratio 2, real clicks")
        << 2 << QPointF(6.5, 7) << QPointF(13, 12.9) << QRectF(10.5, 7, 6, 5) << QRectF(10.5, 1, 6, 5);
}

void TestRoiModel::rectangleShift()
{
    QFETCH(int, ratio);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    harness::SceneWithModel s;
    s.showImage(50, 50, ratio);
    RectROI &r = clickedRectangle(s, a, b);
    // Both rows reach the same original corners, in the second through 6.5 / 2, 7 / 2, 13 / 2 and
    // 12.9 / 2 cut to 3, 3, 6 and 6. The checks on original coordinates below therefore serve
    // both.
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{3, 3}, {6, 6}}));
    QSignalSpy moved(&s.model, &MeasurementModel::roiMoved);
    // Clears the mark by hand, so that the check after the shift proves the shift itself sets it
    // again.
    r.setupdateNeeded(false);
    // The shift is given in original pixels, 2 to the right here; the last argument is the number
    // of threads.
    s.model.shiftRoi(0, 2, 0, 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 0);
    QVERIFY(r.getUpdated());
    QCOMPARE(r.getX(), (ROI::Pair{5, 8}));
    QCOMPARE(r.getY(), (ROI::Pair{3, 6}));
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{5, 3}, {8, 6}}));
    QCOMPARE(r.getWidth(), 3.0);
    QCOMPARE(r.getHeight(), 3.0);
    QCOMPARE(r.getArea(), 9.0);
    // In the ratio 2 row, two original pixels are four scene units, so the left edge goes from 6.5
    // to 10.5. The size is cut to whole units: 13 - 6.5 = 6.5 becomes 6 and 12.9 - 7 = 5.9 becomes
    // 5.
    QTEST(r.sceneRect(), "afterX");
    QCOMPARE(rectItem(s, 0)->rect(), r.sceneRect());
    // The second shift starts from the result of the first and brings the top edge exactly to row
    // 0. At ratio 2 the outline's top goes from 7 to 1, six scene units for three original pixels.
    s.model.shiftRoi(0, 0, -3, 1);
    QCOMPARE(r.getY(), (ROI::Pair{0, 3}));
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{5, 0}, {8, 3}}));
    QCOMPARE(r.getArea(), 9.0);
    QTEST(r.sceneRect(), "afterY");
    QCOMPARE(rectItem(s, 0)->rect(), r.sceneRect());
    QCOMPARE(moved.count(), 2);
}

void TestRoiModel::realCornersKeepTheirKindThroughAShift_data()
{
    QTest::addColumn<QPointF>("c0");
    QTest::addColumn<QPointF>("c1");
    QTest::addColumn<int>("dx");
    QTest::addColumn<ROI::Pair>("x");
    QTest::addColumn<QVector<QPointF>>("corners");
    // The corners hold whole values but come from a file, so they count as real numbers all the
    // same until the shift.
    QTest::newRow("whole numbers") << QPointF(3, 15) << QPointF(15, 20) << 4 << ROI::Pair{7, 19}
                                   << QVector<QPointF>{{7, 15}, {19, 20}};
    // The bounds move with their fractions, 2.5 to 3.5 and 10.75 to 11.75, while the corners end
    // up at those positions cut to whole numbers, 3 and 11. The y corner 4.25 becomes 4 although
    // the shift is along x only.
    QTest::newRow("real numbers") << QPointF(2.5, 4.25) << QPointF(10.75, 9) << 1 << ROI::Pair{3.5, 11.75}
                                  << QVector<QPointF>{{3, 4}, {11, 9}};
}

void TestRoiModel::realCornersKeepTheirKindThroughAShift()
{
    QFETCH(QPointF, c0);
    QFETCH(QPointF, c1);
    QFETCH(int, dx);
    QFETCH(QVector<QPointF>, corners);
    // The model works without a scene here; bounds, corners and copies do not need one.
    MeasurementModel m;
    RectROI &r = m.addFileRectangle(c0, c1);
    QVERIFY(r.hasRealCorners());
    QVERIFY(r.hasRealBounds());
    m.shiftRoi(0, dx, 0, 1);
    // The bounds stay real numbers; the corners become whole-number points.
    QVERIFY(r.hasRealBounds());
    QVERIFY(!r.hasRealCorners());
    QTEST(r.getX(), "x");
    QCOMPARE(r.getOriginalCoord(), corners);
    // A copy is made from the whole-number corners and has whole-number bounds.
    m.copyRoi(0);
    const ROI &copy = m.roiAt(1);
    // For the real-number row the copy spans 3 to 11 while its source still spans 3.5 to 11.75, so
    // a copy of a shifted file rectangle need not have the bounds of its source.
    QVERIFY(!copy.hasRealBounds());
    QVERIFY(!copy.hasRealCorners());
    QCOMPARE(copy.getOriginalCoord(), corners);
    QCOMPARE(copy.getX(), (ROI::Pair{corners[0].x(), corners[1].x()}));
}

void TestRoiModel::polygonFromScene_data()
{
    QTest::addColumn<QPolygonF>("scene");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QVector<QPointF>>("original");
    QTest::addColumn<ROI::Pair>("x");
    QTest::addColumn<ROI::Pair>("y");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("area");
    // The area is a count of pixels: columns 10 to 13 by rows 10 to 13, hence 16. The vertices at
    // 14 add no column or row.
    const QVector<QPointF> square{{10, 10}, {14, 10}, {14, 14}, {10, 14}};
    QTest::newRow("square") << polygonOf(square) << 1 << square << ROI::Pair{10, 14} << ROI::Pair{10, 14}
                            << 4.0 << 4.0 << 16.0;
    // The vertices start at the right and run leftward. The bounds must still come out ascending,
    // unlike those of a rectangle with reversed corners.
    const QVector<QPointF> leftward{{20, 5}, {15, 9}, {10, 5}, {15, 1}};
    QTest::newRow("right to left") << polygonOf(leftward) << 1 << leftward << ROI::Pair{10, 20}
                                   << ROI::Pair{1, 9} << 10.0 << 8.0
                                   << double(core::polygonArea(polygonOf(leftward)));
    // The outline goes to column 8 and turns back to 4, so the width has to come from the
    // extremes, 8 - 2 = 6, and not from the first and last vertex. No pixel is covered.
    const QVector<QPointF> row{{2, 5}, {8, 5}, {4, 5}};
    QTest::newRow("one row") << polygonOf(row) << 1 << row << ROI::Pair{2, 8} << ROI::Pair{5, 5} << 6.0 << 0.0
                             << 0.0;
    // Three vertices on one slanted line enclose no surface, yet the pixel count is 10. The area
    // is thus not the geometric one, which would be 0.
    const QVector<QPointF> diagonal{{0, 0}, {5, 5}, {10, 10}};
    QTest::newRow("diagonal") << polygonOf(diagonal) << 1 << diagonal << ROI::Pair{0, 10} << ROI::Pair{0, 10}
                              << 10.0 << 10.0 << 10.0;
    // The vertices are cut like rectangle corners, 10 / 3 to 3 and 20 / 3 to 6, and the area is
    // that of the cut polygon, not of the drawn one divided by the ratio squared.
    QTest::newRow("ratio 3") << polygonOf({{10, 10}, {20, 10}, {20, 20}}) << 3
                             << QVector<QPointF>{{3, 3}, {6, 3}, {6, 6}} << ROI::Pair{3, 6} << ROI::Pair{3, 6}
                             << 3.0 << 3.0 << double(core::polygonArea(polygonOf({{3, 3}, {6, 3}, {6, 6}})));
    // Nearly all coordinates are odd, so the division leaves halves to cut: 21 to 10, 41 to 20, 43
    // to 21 and 79 to 39. The height follows from the cut values, 39 - 20 = 19.
    QTest::newRow("ratio 2, odd scene units")
        << polygonOf({{21, 41}, {61, 43}, {39, 79}}) << 2 << QVector<QPointF>{{10, 20}, {30, 21}, {19, 39}}
        << ROI::Pair{10, 30} << ROI::Pair{20, 39} << 20.0 << 19.0
        << double(core::polygonArea(polygonOf({{10, 20}, {30, 21}, {19, 39}})));
}

void TestRoiModel::polygonFromScene()
{
    QFETCH(QPolygonF, scene);
    QFETCH(int, ratio);
    QFETCH(QVector<QPointF>, original);
    const PolyROI p(scene, ratio);
    QCOMPARE(p.kind(), ROIType::Polygon);
    // The outline stays as drawn, even where its vertices fall between original pixels; a later
    // redraw is what snaps it.
    QCOMPARE(p.scenePolygon(), scene);
    QCOMPARE(p.sceneOutline(), scene);
    QCOMPARE(p.getOriginalCoord(), original);
    QTEST(p.getX(), "x");
    QTEST(p.getY(), "y");
    QTEST(p.getWidth(), "width");
    QTEST(p.getHeight(), "height");
    QTEST(p.getArea(), "area");
    // The area and the pixel set must agree, since samples are read pixel by pixel from that set.
    QCOMPARE(p.getArea(), double(p.getPixelSet().size()));
    // An ROI file holds the original vertices.
    QCOMPARE(p.filePoints(), original);
    QVERIFY(p.getUpdated());
    QVERIFY(p.getPixels().empty());
    QVERIFY(!p.hasRealBounds());
}

void TestRoiModel::polygonPixelOrder()
{
    harness::SceneWithModel s;
    s.showImage(50, 50);
    // No stack is loaded, so this looks at the shape alone: the pixel set exists before anything
    // is sampled.
    const PolyROI &p = s.model.addPolygon(polygonOf({{10, 10}, {14, 10}, {14, 14}, {10, 14}}));
    // Sixteen pixels are expected, column by column and each column from top to bottom. The order
    // matters because a polygon's samples are stored in it.
    std::vector<QPoint> expected;
    for (int x = 10; x < 14; ++x)
        for (int y = 10; y < 14; ++y)
            expected.emplace_back(x, y);
    QCOMPARE(p.getPixelSet(), expected);
    // Every pixel is one the item reports as contained; at zoom 1 the item draws the original polygon.
    const QGraphicsPolygonItem *item = polygonItem(s, 0);
    QVERIFY(item);
    QCOMPARE(item->polygon(), polygonOf(p.getOriginalCoord()));
    for (const QPoint &q : p.getPixelSet())
        QVERIFY(item->contains(q));
}

void TestRoiModel::polygonRedrawChangesNothing()
{
    // Most coordinates are odd, so cutting at ratio 2 loses halves, 61 to 30 and 33 to 16. That
    // makes the outline differ from the one redrawn from the vertices, which the test needs.
    PolyROI p(polygonOf({{61, 8}, {20, 40}, {9, 3}, {33, 1}}), 2);
    const auto coords = p.getOriginalCoord();
    QCOMPARE(coords, (QVector<QPointF>{{30, 4}, {10, 20}, {4, 1}, {16, 0}}));
    const auto x = p.getX();
    const auto y = p.getY();
    const double area = p.getArea();
    const auto pixels = p.getPixelSet();
    // A copy at another ratio reads the scene outline at that ratio.
    const std::unique_ptr<ROI> other = p.copy(1);
    // At ratio 1 nothing is lost, so the copy's vertices are the scene vertices themselves, about
    // twice as large as those of the source.
    QCOMPARE(other->kind(), ROIType::Polygon);
    QCOMPARE(other->getOriginalCoord(), (QVector<QPointF>{{61, 8}, {20, 40}, {9, 3}, {33, 1}}));
    QCOMPARE(other->getX(), (ROI::Pair{9, 61}));
    // Drawn anew at its own ratio, the outline snaps to whole original pixels and the shape stays.
    p.redraw(2);
    // Each vertex is now its original times 2: 61 went to 30 and comes back as 60. Dividing 60 by
    // 2 gives 30 again, so further redraws at this ratio would not drift.
    QCOMPARE(p.scenePolygon(), polygonOf({{60, 8}, {20, 40}, {8, 2}, {32, 0}}));
    QCOMPARE(p.getOriginalCoord(), coords);
    QCOMPARE(p.getX(), x);
    QCOMPARE(p.getY(), y);
    QCOMPARE(p.getWidth(), x[1] - x[0]);
    QCOMPARE(p.getHeight(), y[1] - y[0]);
    QCOMPARE(p.getArea(), area);
    QCOMPARE(p.getPixelSet(), pixels);
    // So does a copy at its own ratio.
    const std::unique_ptr<ROI> same = p.copy(2);
    QCOMPARE(same->getOriginalCoord(), coords);
    QCOMPARE(same->getArea(), area);
    // The cast is sound because copy() keeps the kind, as checked above on the other copy.
    QCOMPARE(static_cast<const PolyROI &>(*same).getPixelSet(), pixels);
}

void TestRoiModel::polygonShiftMovesShapeAndOutline_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QPolygonF>("before");
    QTest::addColumn<QPolygonF>("after");
    QTest::newRow("ratio 1") << 1 << 1 << polygonOf({{10, 10}, {20, 12}, {15, 25}})
                             << polygonOf({{15, 8}, {25, 10}, {20, 23}});
    // The shift of 5, -2 original pixels is 10, -4 scene units at ratio 2, taking 20, 20 to 30,
    // 16. Four threads must give the same result as one.
    QTest::newRow("ratio 2, threads")
        << 2 << 4 << polygonOf({{20, 20}, {40, 24}, {30, 50}}) << polygonOf({{30, 16}, {50, 20}, {40, 46}});
}

void TestRoiModel::polygonShiftMovesShapeAndOutline()
{
    QFETCH(int, ratio);
    QFETCH(int, threads);
    harness::SceneWithModel s;
    s.showImage(50, 50, ratio);
    // The vertices are given in original pixels, so the ratio 2 row expects the scene polygon at
    // double the coordinates.
    PolyROI &p = originalPolygon(s.model, {{10, 10}, {20, 12}, {15, 25}});
    QTEST(p.scenePolygon(), "before");
    const double area = p.getArea();
    // The expected set is the old one with each pixel moved, in the same order. A shift must
    // therefore neither gain nor lose pixels nor reorder them.
    std::vector<QPoint> moved = p.getPixelSet();
    for (QPoint &q : moved)
        q += QPoint(5, -2);
    QSignalSpy movedSignal(&s.model, &MeasurementModel::roiMoved);
    // The mark is cleared by hand so that the shift has to set it.
    p.setupdateNeeded(false);
    s.model.shiftRoi(0, 5, -2, threads);
    QCOMPARE(movedSignal.count(), 1);
    QVERIFY(p.getUpdated());
    QCOMPARE(p.getOriginalCoord(), (QVector<QPointF>{{15, 8}, {25, 10}, {20, 23}}));
    QCOMPARE(p.filePoints(), p.getOriginalCoord());
    QCOMPARE(p.getX(), (ROI::Pair{15, 25}));
    QCOMPARE(p.getY(), (ROI::Pair{8, 23}));
    QCOMPARE(p.getArea(), area);
    QCOMPARE(p.getPixelSet(), moved);
    QTEST(p.scenePolygon(), "after");
    QCOMPARE(polygonItem(s, 0)->polygon(), p.scenePolygon());
}

void TestRoiModel::roisShareNoLists()
{
    harness::SceneWithModel s;
    s.showImage(50, 50);
    // Two rectangles from the same clicks are equal in shape, so what separates them is identity
    // alone; a list or outline held in common would show as a change in both.
    RectROI &a = clickedRectangle(s, {1, 1}, {4, 4});
    const ROI &b = clickedRectangle(s, {1, 1}, {4, 4});
    // Each call adds the list of one further layer, so two calls make two layers, whatever the
    // length of the lists.
    a.appendPixelArray({1, 2, 3});
    a.appendPixelArray({4});
    QCOMPARE(a.getPixels().size(), 2u);
    QVERIFY(b.getPixels().empty());
    s.model.shiftRoi(0, 1, 0, 1);
    // Shifting the first rectangle must leave the second one's corners and its item where they
    // were.
    QCOMPARE(b.getOriginalCoord(), (QVector<QPointF>{{1, 1}, {4, 4}}));
    QCOMPARE(rectItem(s, 1)->rect(), QRectF(1, 1, 3, 3));
    // A copy starts without lists, has an item of its own and shares nothing with its source.
    s.model.copyRoi(0);
    QCOMPARE(s.model.roiCount(), 3);
    ROI &copy = s.model.roiAt(2);
    // The source has two lists at this point, so an empty copy shows that lists are left behind
    // while the shape is taken over, including the shift to 2, 1.
    QVERIFY(copy.getPixels().empty());
    QVERIFY(copy.getUpdated());
    QCOMPARE(copy.getOriginalCoord(), (QVector<QPointF>{{2, 1}, {5, 4}}));
    QVERIFY(s.scene.roiItem(2) && s.scene.roiItem(2) != s.scene.roiItem(0));
    // Writes to the copy first and then moves it; the source must keep both its lists and its
    // place.
    copy.appendPixelArray({9});
    QCOMPARE(a.getPixels(), (std::vector<ROI::Values>{{1, 2, 3}, {4}}));
    s.model.shiftRoi(2, 0, 1, 1);
    QCOMPARE(a.getOriginalCoord(), (QVector<QPointF>{{2, 1}, {5, 4}}));
    QCOMPARE(rectItem(s, 0)->rect(), QRectF(2, 1, 3, 3));
}

void TestRoiModel::pixelsOfMissingLayer()
{
    MeasurementModel m;
    RectROI &a = m.addRectangle({1, 1}, {4, 4});
    a.appendPixelArray({7, 8});
    QCOMPARE(a.getPixelsAt(0), (ROI::Values{7, 8}));
    // Asking for a layer past the end or below zero gives an empty list and no failure, so callers
    // need not check the index first.
    QVERIFY(a.getPixelsAt(1).empty());
    QVERIFY(a.getPixelsAt(-1).empty());
}

void TestRoiModel::listsReadOnRequest_data()
{
    QTest::addColumn<bool>("polygon");
    QTest::newRow("rectangle") << false;
    QTest::newRow("polygon") << true;
}

// An ROI the model samples reads a layer's list when it is first asked for, and the shape it was sampled
// with even after a move; the statistics asked for before that come from the layer and are the list's.
void TestRoiModel::listsReadOnRequest()
{
    // Both kinds go through the same steps, because rectangles and polygons find their pixels in
    // different ways but must keep the same promise.
    QFETCH(bool, polygon);
    constexpr int layers = 4;
    harness::SceneWithModel s;
    s.model.setStack(codedStack(layers, 40, 40), QSize(40, 40));
    s.showImage(40, 40, 1);
    ROI &r = polygon ? static_cast<ROI &>(originalPolygon(s.model, {{3, 3}, {12, 4}, {8, 14}}))
                     : clickedRectangle(s, {5, 6}, {15, 12});
    // Samples the ROIs that are marked and clears the mark. The lists themselves are not read yet,
    // as the checks below show.
    s.model.sampleStale();
    QVERIFY(!r.getUpdated());
    // For a polygon this returns the current pixel set and ignores dx and dy, since the set moves
    // with the shape. For a rectangle the block is worked out from the offsets. A result for the
    // shape before the move must therefore be taken before the move.
    const auto shapePixels = [&](int dx, int dy) {
        return polygon ? static_cast<const PolyROI &>(r).getPixelSet()
                       : blockPixels(5 + dx, 6 + dy, 15 + dx, 12 + dy);
    };
    // Taken now, ahead of the shift, and kept as the reference for what was sampled.
    const std::vector<ROI::Values> sampled = valuesAt(shapePixels(0, 0), layers);
    // Guards the comparisons below: with an empty shape they would pass without proving anything.
    QVERIFY(!sampled.front().empty());

    // The number of sampled layers is known although no list has been read, so it does not equal
    // the number of lists held.
    QCOMPARE(r.sampledLayers(), std::size_t(layers));
    for (int l = 0; l < layers; ++l) {
        QVERIFY(!r.holdsListOf(l));
        QVERIFY(statsOf(r.summaryAt(l), sampled[std::size_t(l)]));
    }
    QVERIFY(!r.holdsListOf(0)); // statistics read no list
    // Asking for layer 2 reads that list and no other; its statistics must be the same before and
    // after.
    QCOMPARE(r.getPixelsAt(2), sampled[2]);
    QVERIFY(r.holdsListOf(2));
    QVERIFY(!r.holdsListOf(1));
    QVERIFY(statsOf(r.summaryAt(2), sampled[2]));

    // Moved but not sampled again: the lists still read the shape that was sampled, also when several
    // threads ask for them at once.
    s.model.shiftRoi(0, 2, 1, 1);
    QVERIFY(r.getUpdated());
    // Layers 3, 1 and 0 are not read yet and appear twice each, so two tasks may ask for the same
    // unread list at once. Layer 2 was read before the move and must still be given as it was.
    const std::vector<int> asked = {3, 1, 0, 3, 1, 0, 2};
    // Sized before the tasks start, so each task writes to its own element and the vector needs no
    // lock.
    std::vector<ROI::Values> got(asked.size());
    std::vector<std::size_t> tasks(asked.size());
    std::iota(tasks.begin(), tasks.end(), std::size_t(0));
    core::parallelMap(tasks, [&](std::size_t k) { got[k] = r.getPixelsAt(asked[k]); });
    for (std::size_t k = 0; k < asked.size(); ++k)
        QCOMPARE(got[k], sampled[std::size_t(asked[k])]);
    // Asking for the lists of all layers together must agree with asking one by one.
    QCOMPARE(r.getPixels(), sampled);

    // Sampled again: the moved shape.
    s.model.sampleStale();
    // New sampling drops the lists read for the old shape, layer 0 among them, so they have to be
    // read again on request.
    QVERIFY(!r.holdsListOf(0));
    // The offsets 2, 1 are those of the shift above; for the polygon, the pixel set already
    // includes them.
    QCOMPARE(r.getPixels(), valuesAt(shapePixels(2, 1), layers));
}

void TestRoiModel::zoomRectangleToRatioThree()
{
    harness::SceneWithModel s;
    load(s, 40, 40);
    const RectROI &r = clickedRectangle(s, {7, 7}, {12, 12});
    const QGraphicsItem *item = s.scene.roiItem(0);
    // The spies come after the click so that they count the zoom's signals only.
    QSignalSpy ratio(&s.model, &MeasurementModel::ratioChanged);
    QSignalSpy redrawn(&s.model, &MeasurementModel::roisRedrawn);
    s.model.setRatio(3);
    // The scene follows the model's ratio; the test sets it in the model and nowhere else.
    QCOMPARE(s.scene.getScale(), 3);
    QCOMPARE(ratio.count(), 1);
    QCOMPARE(ratio.at(0).at(0).toInt(), 3);
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(&s.model.roiAt(0), static_cast<const ROI *>(&r));
    // Each corner is multiplied by the new ratio: 7 x 3 = 21 and 12 x 3 = 36.
    QCOMPARE(r.sceneRect(), QRectF(QPointF(21, 21), QPointF(36, 36)));
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{7, 7}, {12, 12}}));
    QCOMPARE(r.getWidth(), 5.0);
    QCOMPARE(r.getHeight(), 5.0);
    // Sizes are in original pixels, so the area stays 5 x 5 = 25 while the outline is three times
    // as wide and high.
    QCOMPARE(r.getArea(), 25.0);
    // The same item, moved to the new outline.
    QCOMPARE(s.scene.roiItem(0), item);
    QCOMPARE(rectItem(s, 0)->rect(), r.sceneRect());
    QCOMPARE(rectItem(s, 0)->pen(), s.scene.getPen());
    // Never sampled before: the zoom samples the original corners.
    QVERIFY(!r.getUpdated());
    // The region holds the first column and row and then the ones just past the end, so 7, 7, 12,
    // 12 covers the 25 pixels of columns and rows 7 to 11.
    QCOMPARE(r.getSampledRect(), std::optional<ROI::Region>(ROI::Region{7, 7, 12, 12}));
    QCOMPARE(r.getPixels(), blockValues(7, 7, 12, 12));
}

void TestRoiModel::redrawMovesClickedRectangleToStoredCorners()
{
    harness::SceneWithModel s;
    load(s, 40, 40, 2);
    const RectROI &r = clickedRectangle(s, {15, 15}, {25, 25});
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{7, 7}, {12, 12}}));
    // Sampled first, so that there are samples for the redraw to drop.
    s.model.sampleStale();
    QVERIFY(!r.getUpdated());
    QSignalSpy redrawn(&s.model, &MeasurementModel::roisRedrawn);
    // Draws at the current ratio and does not sample, in contrast to setRatio, after which the
    // ROIs on the layer are sampled already.
    s.model.redrawRois();
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(s.model.ratio(), 2);
    // The outline snaps from 15..25 to 14..24, that is 7 x 2 to 12 x 2. In original pixels it had
    // started at 7.5 and now starts at 7.
    QCOMPARE(r.sceneRect(), QRectF(QPointF(14, 14), QPointF(24, 24)));
    QCOMPARE(rectItem(s, 0)->rect(), r.sceneRect());
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{7, 7}, {12, 12}}));
    // The redraw drops the samples: the next refresh samples again.
    QVERIFY(r.getUpdated());
    QVERIFY(r.getPixels().empty());
    QVERIFY(!r.getSampledRect());
}

void TestRoiModel::zoomPolygonToRatioFour()
{
    harness::SceneWithModel s;
    load(s, 40, 40);
    const PolyROI &p = originalPolygon(s.model, {{3, 3}, {6, 3}, {6, 6}});
    const double area = p.getArea();
    s.model.setRatio(4);
    // The scene polygon is the original one times 4, so 3 becomes 12 and 6 becomes 24; the
    // original vertices and the area must not notice the zoom.
    QCOMPARE(p.scenePolygon(), polygonOf({{12, 12}, {24, 12}, {24, 24}}));
    QCOMPARE(p.getOriginalCoord(), (QVector<QPointF>{{3, 3}, {6, 3}, {6, 6}}));
    QCOMPARE(p.getArea(), area);
    QCOMPARE(polygonItem(s, 0)->polygon(), p.scenePolygon());
    QCOMPARE(polygonItem(s, 0)->pen(), s.scene.getPen());
    // Sampled at the zoom, pixel by pixel in the order of the pixel set.
    QVERIFY(!p.getUpdated());
    QCOMPARE(p.getPixels(), pointValues(p.getPixelSet()));
}

void TestRoiModel::redrawKeepsEveryObjectAndTheSamplesThatHold()
{
    harness::SceneWithModel s;
    load(s, 40, 40, 2);
    s.model.addFileRectangle(QPointF(3, 4), QPointF(15, 20));
    originalPolygon(s.model, {{5, 5}, {20, 6}, {11, 18}});
    // Clicked between pixels: its outline reads the block from 4, 4; drawn anew from its corners 3, 3.
    s.model.addRectangle(QPointF(7, 7), QPointF(25, 25));
    s.model.sampleStale();
    // The outline 7..25 at ratio 2 is 3.5..12.5, sampled as 4 to 12, while the stored corners are
    // 3 and 12. After a redraw the block starts at 3, so these samples cannot be kept.
    QCOMPARE(s.model.roiAt(2).getSampledRect(), (ROI::Region{4, 4, 12, 12}));
    // Addresses, items, vertices and sizes are noted before the redraw. Comparing pointers shows
    // that objects and items are the same ones and not equal replacements.
    std::vector<const ROI *> before;
    std::vector<const QGraphicsItem *> items;
    std::vector<QVector<QPointF>> coords;
    std::vector<std::array<double, 5>> sizes;
    for (int k = 0; k < s.model.roiCount(); ++k) {
        const ROI &r = s.model.roiAt(k);
        QVERIFY(!r.getUpdated());
        QCOMPARE(r.getPixels().size(), std::size_t(kLayers));
        before.push_back(&r);
        items.push_back(s.scene.roiItem(k));
        coords.push_back(r.getOriginalCoord());
        sizes.push_back({r.getX()[0], r.getX()[1], r.getY()[0], r.getWidth(), r.getArea()});
    }
    s.model.redrawRois();
    QCOMPARE(s.model.roiCount(), 3);
    for (int k = 0; k < s.model.roiCount(); ++k) {
        const ROI &r = s.model.roiAt(k);
        const auto i = std::size_t(k);
        QCOMPARE(&r, before[i]);
        QCOMPARE(static_cast<const QGraphicsItem *>(s.scene.roiItem(k)), items[i]);
        QCOMPARE(r.getOriginalCoord(), coords[i]);
        QCOMPARE((std::array<double, 5>{r.getX()[0], r.getX()[1], r.getY()[0], r.getWidth(), r.getArea()}),
                 sizes[i]);
        // The outline drawn anew reads the same pixels for the first two: their lists stay. The third
        // reads another block now: it samples again at the next refresh.
        if (k < 2) {
            QVERIFY(!r.getUpdated());
            QCOMPARE(r.getPixels().size(), std::size_t(kLayers));
        } else {
            QVERIFY(r.getUpdated());
            QVERIFY(r.getPixels().empty());
            QVERIFY(!r.getSampledRect());
        }
    }
    // The corners 3 and 12 times 2 give 6 and 24, so the item has moved from the clicked 7..25.
    QCOMPARE(rectItem(s, 2)->rect(), QRectF(QPointF(6, 6), QPointF(24, 24)));
    QCOMPARE(s.model.roiAt(0).kind(), ROIType::Rectangle);
    QCOMPARE(s.model.roiAt(1).kind(), ROIType::Polygon);
    QCOMPARE(rectItem(s, 0)->rect(), QRectF(QPointF(6, 8), QPointF(30, 40)));
    QCOMPARE(polygonItem(s, 1)->polygon(), polygonOf({{10, 10}, {40, 12}, {22, 36}}));
    // Corners read as real numbers stay real numbers.
    QVERIFY(s.model.roiAt(0).hasRealBounds());
    QVERIFY(s.model.roiAt(0).hasRealCorners());
}

void TestRoiModel::zoomKeepsSamplesThatStillHold()
{
    harness::SceneWithModel s;
    load(s, 40, 40, 3);
    // 0: the clicks round to a larger block than the truncated corners hold.
    clickedRectangle(s, {10, 10}, {20, 20});
    // 1: the clicks round to exactly the corners.
    clickedRectangle(s, {9, 9}, {21, 21});
    // 2: a sampled polygon.
    originalPolygon(s.model, {{2, 2}, {9, 3}, {5, 8}});
    // 3: a rectangle sampled, then moved.
    clickedRectangle(s, {30, 30}, {45, 45});
    s.model.sampleStale();
    // Sampling rounds the outline, 10 / 3 to 3 and 20 / 3 to 7, and reads 4 x 4 pixels. The
    // corners are cut instead, 3 to 6, and hold 3 x 3. This gap is what the zoom closes further
    // down.
    QCOMPARE(s.model.roiAt(0).getSampledRect(), std::optional<ROI::Region>(ROI::Region{3, 3, 7, 7}));
    QCOMPARE(s.model.roiAt(0).getPixels(), blockValues(3, 3, 7, 7));
    // 9 and 21 divide by 3 without remainder, so rounding and cutting agree on 3 to 7 and the
    // samples will still hold after the zoom.
    QCOMPARE(s.model.roiAt(1).getSampledRect(), std::optional<ROI::Region>(ROI::Region{3, 3, 7, 7}));
    // The corners 10..15 move to 12..17 in x and 11..16 in y. The samples taken before the move
    // are out of date and must not survive the zoom.
    s.model.shiftRoi(3, 2, 1, 1);
    QVERIFY(s.model.roiAt(3).getUpdated());
    // 4: a polygon never sampled.
    originalPolygon(s.model, {{20, 20}, {30, 22}, {25, 29}});
    // 5: a rectangle beyond the layer, with lists it holds from before.
    s.model.addFileRectangle(QPointF(30, 30), QPointF(45, 45));
    // Lists that are kept are not read again: mark those of 1, 2 and 5.
    const std::vector<ROI::Values> marked{{-1}, {-2}};
    // The marks are negative and valueAt is not, so a list read afresh can never look like a
    // marked one. Clearing the flag makes the ROIs count as sampled.
    for (int k : {1, 2, 5}) {
        ROI &r = s.model.roiAt(k);
        r.setPixels(marked);
        r.setupdateNeeded(false);
    }
    // Number 5 was added after the sampling, so its region is set by hand. It reaches to 45 on a
    // layer 40 wide, which makes the rectangle one that cannot be sampled.
    s.model.roiAt(5).setSampledRect(ROI::Region{30, 30, 45, 45});

    std::vector<const ROI *> before;
    std::vector<const QGraphicsItem *> items;
    for (int k = 0; k < s.model.roiCount(); ++k) {
        before.push_back(&s.model.roiAt(k));
        items.push_back(s.scene.roiItem(k));
    }
    // One zoom puts all six cases to the test: kept, sampled again, sampled for the first time, or
    // dropped.
    s.model.setRatio(1);
    QCOMPARE(s.model.roiCount(), 6);
    for (int k = 0; k < s.model.roiCount(); ++k) {
        QCOMPARE(&s.model.roiAt(k), before[std::size_t(k)]);
        QCOMPARE(static_cast<const QGraphicsItem *>(s.scene.roiItem(k)), items[std::size_t(k)]);
    }
    const ROI &rounded = s.model.roiAt(0);
    QVERIFY(!rounded.getUpdated());
    // Drawn from its corners, the outline now covers 3 to 6, so the 16 values a layer had are
    // replaced by 9.
    QCOMPARE(rounded.getSampledRect(), std::optional<ROI::Region>(ROI::Region{3, 3, 6, 6}));
    QCOMPARE(rounded.getPixels(), blockValues(3, 3, 6, 6));
    const ROI &exact = s.model.roiAt(1);
    QVERIFY(!exact.getUpdated());
    QCOMPARE(exact.getSampledRect(), std::optional<ROI::Region>(ROI::Region{3, 3, 7, 7}));
    // The marks are still there, which shows the lists were kept and not read again to the same
    // effect.
    QCOMPARE(exact.getPixels(), marked);
    QVERIFY(!s.model.roiAt(2).getUpdated());
    QCOMPARE(s.model.roiAt(2).getPixels(), marked);
    const ROI &moved = s.model.roiAt(3);
    QCOMPARE(moved.getOriginalCoord(), (QVector<QPointF>{{12, 11}, {17, 16}}));
    QVERIFY(!moved.getUpdated());
    QCOMPARE(moved.getPixels(), blockValues(12, 11, 17, 16));
    const auto &fresh = static_cast<const PolyROI &>(s.model.roiAt(4));
    QVERIFY(!fresh.getUpdated());
    QCOMPARE(fresh.getPixels(), pointValues(fresh.getPixelSet()));
    // Off the layer nothing is sampled, and what it held goes.
    const ROI &beyond = s.model.roiAt(5);
    QVERIFY(!s.model.liesOnLayer(beyond));
    // It stays marked for sampling, so its empty lists are not taken for a result.
    QVERIFY(beyond.getUpdated());
    QVERIFY(beyond.getPixels().empty());
    QVERIFY(!beyond.getSampledRect());
}

void TestRoiModel::zoomKeepsItemsAndStacking()
{
    harness::SceneWithModel s;
    load(s, 50, 50);
    clickedRectangle(s, {1, 1}, {5, 5});
    // The line is drawn between the two ROIs, so an ROI's place in the stacking differs from its
    // index in the model.
    clickedLine(s, {0, 0}, {9, 9});
    originalPolygon(s.model, {{10, 10}, {20, 10}, {20, 20}});
    const QList<QGraphicsItem *> before = s.scene.items(Qt::AscendingOrder);
    // Two items are there before the first object, so the rectangle, the line and the polygon make
    // five.
    QCOMPARE(before.size(), 5);
    QSignalSpy lines(&s.model, &MeasurementModel::linesRedrawn);
    s.model.setRatio(2);
    QCOMPARE(lines.count(), 1);
    // No item is made anew: they lie in the order their objects were added, above the picture.
    const QList<QGraphicsItem *> items = s.scene.items(Qt::AscendingOrder);
    // The lists hold pointers, lowest item first, so this compares both the identity of the items
    // and their stacking.
    QCOMPARE(items, before);
    QCOMPARE(items[2], s.scene.roiItem(0));
    QCOMPARE(items[3], static_cast<QGraphicsItem *>(s.scene.lineItem(0)));
    QCOMPARE(items[4], s.scene.roiItem(1));
    QCOMPARE(rectItem(s, 0)->rect(), QRectF(QPointF(2, 2), QPointF(10, 10)));
    QCOMPARE(s.scene.lineItem(0)->line(), QLineF(0, 0, 18, 18));
    QCOMPARE(polygonItem(s, 1)->polygon(), polygonOf({{20, 20}, {40, 20}, {40, 40}}));
}

// With no image, ROI or line the zoom still sets the ratio and sends each of its signals once, so
// listeners need no special case for an empty model.
void TestRoiModel::zoomWithNothing()
{
    harness::SceneWithModel s;
    QSignalSpy ratio(&s.model, &MeasurementModel::ratioChanged);
    QSignalSpy rois(&s.model, &MeasurementModel::roisRedrawn);
    QSignalSpy lines(&s.model, &MeasurementModel::linesRedrawn);
    QSignalSpy added(&s.model, &MeasurementModel::roiAdded);
    int created = 0;
    // Counts what the scene's communicator reports as a created ROI, to prove that a zoom does not
    // go through the path that makes new ones.
    QObject::connect(s.scene.c(), &Communicate::createROI, [&created] { ++created; });
    s.model.setRatio(7);
    QCOMPARE(s.scene.getScale(), 7);
    QCOMPARE(s.model.roiCount(), 0);
    QCOMPARE(s.model.lineCount(), 0);
    QCOMPARE(ratio.count(), 1);
    QCOMPARE(rois.count(), 1);
    QCOMPARE(lines.count(), 1);
    // Redrawing the ROIs alone sends their signal a second time and leaves the lines and the ratio
    // as they are.
    s.model.redrawRois();
    QCOMPARE(rois.count(), 2);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(s.model.ratio(), 7);
    QCOMPARE(added.count(), 0);
    QCOMPARE(created, 0);
    QVERIFY(s.scene.items().isEmpty());
}

void TestRoiModel::zoomToEveryRatioKeepsOriginals()
{
    harness::SceneWithModel s;
    load(s, 100, 100);
    clickedRectangle(s, {0, 1}, {97, 83});
    originalPolygon(s.model, {{1, 2}, {99, 7}, {50, 77}, {3, 60}});
    const auto rect = s.model.roiAt(0).getOriginalCoord();
    const auto poly = s.model.roiAt(1).getOriginalCoord();
    const double polyArea = s.model.roiAt(1).getArea();
    std::vector<std::vector<ROI::Values>> sampled;
    // The ratios go up, down to 1 and up again, with the same objects throughout. An error from
    // computing a shape out of the last outline would add up over the steps and show here.
    for (int r : {2, 3, 7, 10, 1, 9}) {
        s.model.setRatio(r);
        QCOMPARE(s.model.roiAt(0).getOriginalCoord(), rect);
        // The corners 0, 1 and 97, 83 give 97 columns by 83 - 1 = 82 rows.
        QCOMPARE(s.model.roiAt(0).getArea(), 97.0 * 82.0);
        QCOMPARE(s.model.roiAt(1).getOriginalCoord(), poly);
        QCOMPARE(s.model.roiAt(1).getArea(), polyArea);
        QCOMPARE(rectItem(s, 0)->rect(), QRectF(QPointF(0, r), QPointF(97 * r, 83 * r)));
        QPolygonF scaled;
        for (const QPointF &v : poly)
            scaled << v * r;
        QCOMPARE(polygonItem(s, 1)->polygon(), scaled);
        // Sampled at the first zoom, then kept: the original shapes do not change.
        if (sampled.empty()) {
            // Filled on the first pass, at ratio 2. The rectangle's lists are checked against the
            // known values there, so later passes compare with something proven.
            for (int k = 0; k < 2; ++k)
                sampled.push_back(s.model.roiAt(k).getPixels());
            QCOMPARE(sampled[0], blockValues(0, 1, 97, 83));
        }
        for (int k = 0; k < 2; ++k) {
            QVERIFY(!s.model.roiAt(k).getUpdated());
            QCOMPARE(s.model.roiAt(k).getPixels(), sampled[std::size_t(k)]);
        }
    }
}

void TestRoiModel::crossSectionRecord_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QVector<QPoint>>("original");
    QTest::addColumn<double>("length");
    // The offsets are 7 and 8, so the length is the root of 49 + 64 = 113.
    QTest::newRow("ratio 1") << QLineF(3, 4, 10, 12) << 1 << QVector<QPoint>{{3, 4}, {10, 12}}
                             << std::sqrt(113.0);
    // The end points are cut, 11 / 2 to 5, 3 / 2 to 1 and 9 / 2 to 4. The length stays in scene
    // units, 9 - 3 = 6, and not the 3 of the original points.
    QTest::newRow("ratio 2") << QLineF(11, 3, 11, 9) << 2 << QVector<QPoint>{{5, 1}, {5, 4}} << 6.0;
    // 29.5 / 3 is cut to 9 and 2 / 3 to 0. The end points keep the order they were drawn in, from
    // right to left.
    QTest::newRow("ratio 3, right to left")
        << QLineF(29.5, 8, 2, 17) << 3 << QVector<QPoint>{{9, 2}, {0, 5}} << QLineF(29.5, 8, 2, 17).length();
}

void TestRoiModel::crossSectionRecord()
{
    QFETCH(QLineF, line);
    QFETCH(int, scale);
    QFETCH(QVector<QPoint>, original);
    CrossSection c(line, scale);
    QCOMPARE(c.sceneLine(), line);
    // Here getX and getY are scene coordinates, unlike those of an ROI, which are original ones.
    QCOMPARE(c.getX(), (std::array<double, 2>{line.x1(), line.x2()}));
    QCOMPARE(c.getY(), (std::array<double, 2>{line.y1(), line.y2()}));
    QTEST(c.getLength(), "length");
    QCOMPARE(c.getOriginalCoord(), original);
    QCOMPARE(c.getPixelValLen(), 0);
    QVERIFY(c.getxAxis().empty());
    const auto stack = codedStack(kLayers, 10, 10);
    // The caller chooses the pixels. Those given here need not lie on the line, which shows that
    // sample() reads what it is handed and does not work out a path itself.
    c.sample(*stack, {{4, 5}, {5, 5}, {6, 7}});
    // This is the number of layers, 2, whereas the call with a layer index gives the number of
    // samples in that profile, 3.
    QCOMPARE(c.getPixelValLen(), 2);
    QCOMPARE(c.getPixelValLenAt(0), 3);
    QCOMPARE(c.getPixelValAt(1),
             (CrossSection::Values{valueAt(1, 4, 5), valueAt(1, 5, 5), valueAt(1, 6, 7)}));
    // As with the ROI lists, a layer that does not exist gives a length of zero or an empty
    // profile.
    QCOMPARE(c.getPixelValLenAt(5), 0);
    QVERIFY(c.getPixelValAt(-1).empty());
    // The axis has one position per sample, counted from 0, and is shared by the profiles of all
    // layers.
    QCOMPARE(c.getxAxis(), (std::vector<int>{0, 1, 2}));
    // Sampling again replaces the profiles.
    c.sample(*stack, {{1, 2}});
    QCOMPARE(c.getPixelVal(), (std::vector<CrossSection::Values>{{valueAt(0, 1, 2)}, {valueAt(1, 1, 2)}}));
    QCOMPARE(c.getxAxis(), (std::vector<int>{0}));
    QCOMPARE(c.sceneLine(), line);
}

void TestRoiModel::crossSectionsShareNoLists()
{
    const auto stack = codedStack(kLayers, 10, 10);
    // Two records of the same line, of which one is sampled; the other must stay without profiles
    // and axis.
    CrossSection a(QLineF(0, 0, 5, 5), 1);
    const CrossSection b(QLineF(0, 0, 5, 5), 1);
    a.sample(*stack, {{1, 1}, {2, 2}});
    QCOMPARE(a.getPixelValLen(), 2);
    QCOMPARE(b.getPixelValLen(), 0);
    QVERIFY(b.getxAxis().empty());
}

void TestRoiModel::crossSectionRedrawDropsProfiles()
{
    const auto stack = codedStack(kLayers, 10, 10);
    CrossSection c(QLineF(11, 3, 11, 9), 2);
    c.sample(*stack, {{5, 1}, {5, 2}});
    // The new line comes from the original end points 5, 1 and 5, 4 times 3, not from the old
    // scene line. Scaling 11 from ratio 2 to 3 would give 16.5 and not 15.
    c.redraw(3);
    QCOMPARE(c.sceneLine(), QLineF(15, 3, 15, 12));
    QCOMPARE(c.getOriginalCoord(), (QVector<QPoint>{{5, 1}, {5, 4}}));
    // The length follows the new scene line, 12 - 3 = 9, where it was 6 at ratio 2.
    QCOMPARE(c.getLength(), 9.0);
    // redraw() on the record leaves it empty; sampling again is up to the caller, which on a zoom
    // is the model.
    QCOMPARE(c.getPixelValLen(), 0);
    QVERIFY(c.getxAxis().empty());
}

void TestRoiModel::crossSectionZoom()
{
    harness::SceneWithModel s;
    load(s, 40, 40, 2);
    const CrossSection &c = clickedLine(s, {11, 3}, {11, 9});
    QCOMPARE(c.getOriginalCoord(), (QVector<QPoint>{{5, 1}, {5, 4}}));
    // The line was sampled when it was finished, with one profile per layer and no call to
    // sampleStale.
    QCOMPARE(c.getPixelValLen(), kLayers);
    const QGraphicsLineItem *item = s.scene.lineItem(0);
    QVERIFY(item);
    QSignalSpy redrawn(&s.model, &MeasurementModel::linesRedrawn);
    s.model.setRatio(3);
    QCOMPARE(redrawn.count(), 1);
    // The same record and item, drawn from the original end points at the new ratio and sampled again
    // along its column, the far end excluded.
    QCOMPARE(&s.model.lineAt(0), &c);
    QCOMPARE(static_cast<const QGraphicsLineItem *>(s.scene.lineItem(0)), item);
    QCOMPARE(c.sceneLine(), QLineF(15, 3, 15, 12));
    QCOMPARE(item->line(), c.sceneLine());
    QCOMPARE(c.getOriginalCoord(), (QVector<QPoint>{{5, 1}, {5, 4}}));
    // Column 5, rows 1 to 3: the end point at row 4 is left out, so the three original pixels of
    // length give three samples.
    QCOMPARE(c.getPixelVal(), pointValues({{5, 1}, {5, 2}, {5, 3}}));
    QCOMPARE(c.getxAxis(), (std::vector<int>{0, 1, 2}));
    // The two items that were there before and the one line; a second line item left over from the
    // zoom would make four.
    QCOMPARE(s.scene.items().size(), 3);
}

// Makes the application object that the graphics items need and runs the slots. The moc output has
// to be included after it because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_MAIN(TestRoiModel)
#include "tst_roi_model.moc"
