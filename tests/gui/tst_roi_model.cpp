// The ROI model and the cross-section record on real scene items, and the rebuild of every shape when
// the zoom ratio changes.
#include "crosssection/CrossSection.h"
#include "roi/PixelMembership.h"
#include "roi/ROI.h"
#include "scene/GraphicsSceneV.h"

#include <QGraphicsLineItem>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

Q_DECLARE_METATYPE(ROI::Pair)

namespace {

QPolygonF polygonOf(const QVector<QPointF> &points)
{
    return QPolygonF(points);
}

/// A rectangle ROI made by two clicks at zoom ratio `ratio`: item in scene units, corners original.
RectROI *clickedRectangle(GraphicsSceneV &scene, QPointF topLeft, QPointF bottomRight, int ratio)
{
    scene.setSceneRect(0, 0, 100000, 100000);
    scene.armRoi(ROIType::Rectangle, ratio);
    scene.press(topLeft);
    scene.press(bottomRight);
    return &static_cast<RectROI &>(scene.roiAt(scene.roiCount() - 1));
}

/// A polygon ROI drawn at zoom ratio `ratio` with the given scene vertices (multiples of the ratio).
PolyROI *scenePolygon(GraphicsSceneV &scene, const QPolygonF &vertices, int ratio)
{
    QVector<QPoint> original;
    for (const QPointF &v : vertices) {
        Q_ASSERT(std::fmod(v.x(), ratio) == 0 && std::fmod(v.y(), ratio) == 0);
        original << QPoint(int(v.x()) / ratio, int(v.y()) / ratio);
    }
    scene.armRoi(ROIType::Polygon, ratio);
    return scene.addPoly(original, 0, 0);
}

/// A cross-section line drawn by two clicks at zoom ratio `ratio`.
CrossSection *clickedLine(GraphicsSceneV &scene, QPointF p1, QPointF p2, int ratio)
{
    scene.redrawROI(ratio);
    scene.armLine();
    scene.press(p1);
    scene.press(p2);
    scene.finishLine();
    return scene.getLatestLine();
}

} // namespace

class TestRoiModel : public QObject {
    Q_OBJECT
private slots:
    void kindNumbers();
    void rectangleFromCorners_data();
    void rectangleFromCorners();
    void rectangleShift();
    void realCornersKeepTheirKindThroughAShift();
    void polygonFromItem_data();
    void polygonFromItem();
    void polygonPixelOrder();
    void polygonRecomputeChangesNothing();
    void polygonShiftRebuildsOriginalPolygon();
    void roisShareNoLists();
    void pixelsOfMissingLayer();

    void redrawRectangleAtRatioThree();
    void redrawMovesClickedRectangleToStoredCorners();
    void redrawPolygonAtRatioFour();
    void redrawSameRatioReplacesEveryObject();
    void redrawKeepsStackingAndRemovesOldItems();
    void redrawWithNothing();
    void redrawAtEveryRatioKeepsOriginals();

    void crossSectionRecord_data();
    void crossSectionRecord();
    void crossSectionsShareNoLists();
    void crossSectionRedraw();
};

void TestRoiModel::kindNumbers()
{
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
    QTest::newRow("flat") << QPointF(4, 7) << QPointF(30, 7) << 26.0 << 0.0 << 0.0;
    QTest::newRow("corners reversed") << QPointF(12, 9) << QPointF(2, 1) << 10.0 << 8.0 << 80.0;
}

void TestRoiModel::rectangleFromCorners()
{
    QFETCH(QPointF, c0);
    QFETCH(QPointF, c1);
    GraphicsSceneV scene;
    RectROI r(scene.addRect(QRectF(c0 * 2, c1 * 2)));
    // Until the original corners are stored, the values are those of the scene rectangle.
    QCOMPARE(r.getX(), (ROI::Pair{c0.x() * 2, c1.x() * 2}));
    QVERIFY(r.getOriginalCoord().isEmpty());
    r.setOriginalCoord({c0, c1});
    r.adjustAfterSetOriginal();
    QCOMPARE(r.kind(), ROIType::Rectangle);
    QTEST(r.getWidth(), "width");
    QTEST(r.getHeight(), "height");
    QTEST(r.getArea(), "area");
    QCOMPARE(r.getX(), (ROI::Pair{c0.x(), c1.x()}));
    QCOMPARE(r.getY(), (ROI::Pair{c0.y(), c1.y()}));
    QCOMPARE(r.getTopLeft(), c0 * 2);
    QCOMPARE(r.getBottomRight(), c1 * 2);
    QVERIFY(r.getUpdated());
    QVERIFY(!r.hasRealBounds());
}

void TestRoiModel::rectangleShift()
{
    GraphicsSceneV scene;
    RectROI *r = clickedRectangle(scene, {3, 3}, {6, 6}, 1);
    r->setupdateNeeded(false);
    r->shiftX(2);
    QVERIFY(r->getUpdated());
    QCOMPARE(r->getX(), (ROI::Pair{5, 8}));
    QCOMPARE(r->getY(), (ROI::Pair{3, 6}));
    QCOMPARE(r->getOriginalCoord(), (QVector<QPointF>{{5, 3}, {8, 6}}));
    QCOMPARE(r->getWidth(), 3.0);
    QCOMPARE(r->getHeight(), 3.0);
    QCOMPARE(r->getArea(), 9.0);
    r->shiftY(-3);
    QCOMPARE(r->getY(), (ROI::Pair{0, 3}));
    QCOMPARE(r->getOriginalCoord(), (QVector<QPointF>{{5, 0}, {8, 3}}));
    // The item is moved by the command, not by the model.
    QCOMPARE(r->sceneRect(), QRectF(3, 3, 3, 3));
}

void TestRoiModel::realCornersKeepTheirKindThroughAShift()
{
    GraphicsSceneV scene;
    RectROI r(scene.addRect(QRectF(3, 15, 12, 5)));
    r.setOriginalCoord({QPointF(3, 15), QPointF(15, 20)});
    r.setRealCorners(true);
    r.adjustAfterSetOriginal();
    QVERIFY(r.hasRealCorners());
    QVERIFY(r.hasRealBounds());
    r.shiftX(4);
    // The bounds stay real numbers; the corners become whole-number points.
    QVERIFY(r.hasRealBounds());
    QVERIFY(!r.hasRealCorners());
    QCOMPARE(r.getX(), (ROI::Pair{7, 19}));
    // Recomputing from whole-number corners gives whole-number bounds.
    r.adjustAfterSetOriginal();
    QVERIFY(!r.hasRealBounds());
}

void TestRoiModel::polygonFromItem_data()
{
    QTest::addColumn<QPolygonF>("scene");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QVector<QPointF>>("original");
    QTest::addColumn<ROI::Pair>("x");
    QTest::addColumn<ROI::Pair>("y");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("area");
    const QVector<QPointF> square{{10, 10}, {14, 10}, {14, 14}, {10, 14}};
    QTest::newRow("square") << polygonOf(square) << 1 << square << ROI::Pair{10, 14} << ROI::Pair{10, 14}
                            << 4.0 << 4.0 << 16.0;
    const QVector<QPointF> leftward{{20, 5}, {15, 9}, {10, 5}, {15, 1}};
    QTest::newRow("right to left") << polygonOf(leftward) << 1 << leftward << ROI::Pair{10, 20}
                                   << ROI::Pair{1, 9} << 10.0 << 8.0
                                   << double(core::polygonArea(polygonOf(leftward)));
    const QVector<QPointF> row{{2, 5}, {8, 5}, {4, 5}};
    QTest::newRow("one row") << polygonOf(row) << 1 << row << ROI::Pair{2, 8} << ROI::Pair{5, 5} << 6.0 << 0.0
                             << 0.0;
    const QVector<QPointF> diagonal{{0, 0}, {5, 5}, {10, 10}};
    QTest::newRow("diagonal") << polygonOf(diagonal) << 1 << diagonal << ROI::Pair{0, 10} << ROI::Pair{0, 10}
                              << 10.0 << 10.0 << 10.0;
    QTest::newRow("ratio 3") << polygonOf({{10, 10}, {20, 10}, {20, 20}}) << 3
                             << QVector<QPointF>{{3, 3}, {6, 3}, {6, 6}} << ROI::Pair{3, 6} << ROI::Pair{3, 6}
                             << 3.0 << 3.0 << double(core::polygonArea(polygonOf({{3, 3}, {6, 3}, {6, 6}})));
    QTest::newRow("ratio 2, odd scene units")
        << polygonOf({{21, 41}, {61, 43}, {39, 79}}) << 2 << QVector<QPointF>{{10, 20}, {30, 21}, {19, 39}}
        << ROI::Pair{10, 30} << ROI::Pair{20, 39} << 20.0 << 19.0
        << double(core::polygonArea(polygonOf({{10, 20}, {30, 21}, {19, 39}})));
}

void TestRoiModel::polygonFromItem()
{
    QFETCH(QPolygonF, scene);
    QFETCH(int, ratio);
    QFETCH(QVector<QPointF>, original);
    GraphicsSceneV s;
    PolyROI p(s.addPolygon(scene), ratio);
    QCOMPARE(p.kind(), ROIType::Polygon);
    QCOMPARE(p.scenePolygon(), scene);
    QCOMPARE(p.getOriginalCoord(), original);
    QTEST(p.getX(), "x");
    QTEST(p.getY(), "y");
    QTEST(p.getWidth(), "width");
    QTEST(p.getHeight(), "height");
    QTEST(p.getArea(), "area");
    QCOMPARE(p.getArea(), double(p.getPixelSet().size()));
    // The original polygon belongs to no scene and has the default pen.
    QVERIFY(p.getOriginalPoly());
    QCOMPARE(p.getOriginalPoly()->scene(), nullptr);
    QCOMPARE(p.getOriginalPoly()->polygon(), polygonOf(original));
    QCOMPARE(p.getOriginalPoly()->pen(), QPen());
    QVERIFY(p.getUpdated());
}

void TestRoiModel::polygonPixelOrder()
{
    GraphicsSceneV s;
    PolyROI p(s.addPolygon(polygonOf({{10, 10}, {14, 10}, {14, 14}, {10, 14}})), 1);
    std::vector<QPoint> expected;
    for (int x = 10; x < 14; ++x)
        for (int y = 10; y < 14; ++y)
            expected.emplace_back(x, y);
    QCOMPARE(p.getPixelSet(), expected);
    // Every pixel the item itself reports as contained, and none besides.
    for (const QPoint &q : p.getPixelSet())
        QVERIFY(p.getOriginalPoly()->contains(q));
}

void TestRoiModel::polygonRecomputeChangesNothing()
{
    GraphicsSceneV s;
    PolyROI p(s.addPolygon(polygonOf({{61, 8}, {20, 40}, {9, 3}, {33, 1}})), 2);
    const auto coords = p.getOriginalCoord();
    const auto x = p.getX();
    const auto y = p.getY();
    const double area = p.getArea();
    const auto pixels = p.getPixelSet();
    p.setAfterCopy(2);
    p.adjustAfterSet();
    QCOMPARE(p.getOriginalCoord(), coords);
    QCOMPARE(p.getX(), x);
    QCOMPARE(p.getY(), y);
    QCOMPARE(p.getWidth(), x[1] - x[0]);
    QCOMPARE(p.getHeight(), y[1] - y[0]);
    QCOMPARE(p.getArea(), area);
    QCOMPARE(p.getPixelSet(), pixels);
    // With another ratio, everything is recomputed from the scene item.
    p.setAfterCopy(1);
    QCOMPARE(p.getOriginalCoord(), (QVector<QPointF>{{61, 8}, {20, 40}, {9, 3}, {33, 1}}));
    QCOMPARE(p.getX(), (ROI::Pair{9, 61}));
}

void TestRoiModel::polygonShiftRebuildsOriginalPolygon()
{
    GraphicsSceneV s;
    PolyROI *p = scenePolygon(s, polygonOf({{10, 10}, {20, 12}, {15, 25}}), 1);
    const double area = p->getArea();
    std::vector<QPoint> moved = p->getPixelSet();
    for (QPoint &q : moved)
        q += QPoint(5, -2);
    p->setupdateNeeded(false);
    p->shiftX(5);
    p->shiftY(-2);
    QVERIFY(p->getUpdated());
    QCOMPARE(p->getOriginalCoord(), (QVector<QPointF>{{15, 8}, {25, 10}, {20, 23}}));
    QCOMPARE(p->getOriginalPoly()->polygon(), polygonOf({{15, 8}, {25, 10}, {20, 23}}));
    QCOMPARE(p->getX(), (ROI::Pair{15, 25}));
    QCOMPARE(p->getY(), (ROI::Pair{8, 23}));
    QCOMPARE(p->getArea(), area);
    QCOMPARE(p->getPixelSet(), moved);
    QCOMPARE(p->scenePolygon(), polygonOf({{10, 10}, {20, 12}, {15, 25}}));
}

void TestRoiModel::roisShareNoLists()
{
    GraphicsSceneV s;
    RectROI *a = clickedRectangle(s, {1, 1}, {4, 4}, 1);
    RectROI *b = clickedRectangle(s, {1, 1}, {4, 4}, 1);
    a->appendPixelArray({1, 2, 3});
    a->appendPixelArray({4});
    QCOMPARE(a->getPixels().size(), 2u);
    QVERIFY(b->getPixels().empty());
    a->shiftX(1);
    QCOMPARE(b->getOriginalCoord(), (QVector<QPointF>{{1, 1}, {4, 4}}));
    // setOriginalCoord keeps its own copy of the list it is given.
    QVector<QPointF> corners{{2, 2}, {5, 5}};
    b->setOriginalCoord(corners);
    corners[0] = QPointF(9, 9);
    QCOMPARE(b->getOriginalCoord()[0], QPointF(2, 2));
}

void TestRoiModel::pixelsOfMissingLayer()
{
    GraphicsSceneV s;
    RectROI *a = clickedRectangle(s, {1, 1}, {4, 4}, 1);
    a->appendPixelArray({7, 8});
    QCOMPARE(a->getPixelsAt(0), (ROI::Values{7, 8}));
    QVERIFY(a->getPixelsAt(1).empty());
    QVERIFY(a->getPixelsAt(-1).empty());
}

void TestRoiModel::redrawRectangleAtRatioThree()
{
    GraphicsSceneV s;
    clickedRectangle(s, {7, 7}, {12, 12}, 1);
    s.redrawROI(3);
    QCOMPARE(s.getScale(), 3);
    const auto &r = static_cast<const RectROI &>(s.roiAt(0));
    QCOMPARE(r.sceneRect(), QRectF(QPointF(21, 21), QPointF(36, 36)));
    QCOMPARE(r.getWidth(), 5.0);
    QCOMPARE(r.getHeight(), 5.0);
    QCOMPARE(r.getArea(), 25.0);
    QCOMPARE(r.getRect()->pen(), s.getPen());
    QVERIFY(r.getUpdated());
    QVERIFY(r.getPixels().empty());
}

void TestRoiModel::redrawMovesClickedRectangleToStoredCorners()
{
    GraphicsSceneV s;
    clickedRectangle(s, {15, 15}, {25, 25}, 2);
    QCOMPARE(s.roiAt(0).getOriginalCoord(), (QVector<QPointF>{{7, 7}, {12, 12}}));
    s.redrawROI(2);
    const auto &r = static_cast<const RectROI &>(s.roiAt(0));
    QCOMPARE(r.sceneRect(), QRectF(QPointF(14, 14), QPointF(24, 24)));
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{7, 7}, {12, 12}}));
}

void TestRoiModel::redrawPolygonAtRatioFour()
{
    GraphicsSceneV s;
    const double area = scenePolygon(s, polygonOf({{3, 3}, {6, 3}, {6, 6}}), 1)->getArea();
    s.redrawROI(4);
    const auto &p = static_cast<const PolyROI &>(s.roiAt(0));
    QCOMPARE(p.scenePolygon(), polygonOf({{12, 12}, {24, 12}, {24, 24}}));
    QCOMPARE(p.getOriginalCoord(), (QVector<QPointF>{{3, 3}, {6, 3}, {6, 6}}));
    QCOMPARE(p.getArea(), area);
    QCOMPARE(p.getPoly()->pen(), s.getPen());
}

void TestRoiModel::redrawSameRatioReplacesEveryObject()
{
    GraphicsSceneV s;
    RectROI *file = clickedRectangle(s, {6, 8}, {30, 40}, 2);
    file->setOriginalCoord({QPointF(3, 4), QPointF(15, 20)});
    file->setRealCorners(true);
    file->adjustAfterSetOriginal();
    scenePolygon(s, polygonOf({{10, 10}, {40, 12}, {22, 36}}), 2);
    for (int k = 0; k < s.roiCount(); ++k) {
        s.roiAt(k).appendPixelArray({1});
        s.roiAt(k).setupdateNeeded(false);
    }
    std::vector<const ROI *> before;
    std::vector<QVector<QPointF>> coords;
    std::vector<std::array<double, 5>> sizes;
    for (int k = 0; k < s.roiCount(); ++k) {
        const ROI &r = s.roiAt(k);
        before.push_back(&r);
        coords.push_back(r.getOriginalCoord());
        sizes.push_back({r.getX()[0], r.getX()[1], r.getY()[0], r.getWidth(), r.getArea()});
    }
    s.redrawROI(2);
    QCOMPARE(s.roiCount(), 2);
    for (std::size_t i = 0; i < std::size_t(s.roiCount()); ++i) {
        const ROI &r = s.roiAt(int(i));
        QVERIFY(&r != before[i]);
        QCOMPARE(r.getOriginalCoord(), coords[i]);
        QCOMPARE((std::array<double, 5>{r.getX()[0], r.getX()[1], r.getY()[0], r.getWidth(), r.getArea()}),
                 sizes[i]);
        QVERIFY(r.getUpdated());
        QVERIFY(r.getPixels().empty());
    }
    QCOMPARE(s.roiAt(0).kind(), ROIType::Rectangle);
    QCOMPARE(s.roiAt(1).kind(), ROIType::Polygon);
    // Corners read as real numbers stay real numbers.
    QVERIFY(s.roiAt(0).hasRealBounds());
}

void TestRoiModel::redrawKeepsStackingAndRemovesOldItems()
{
    GraphicsSceneV s;
    s.addBaseItems(QPixmap(50, 50));
    clickedRectangle(s, {1, 1}, {5, 5}, 1);
    clickedLine(s, {0, 0}, {9, 9}, 1);
    scenePolygon(s, polygonOf({{10, 10}, {20, 10}, {20, 20}}), 1);
    QCOMPARE(s.items().size(), 5);
    s.redrawROI(2);
    s.redrawCrossSec();
    const QList<QGraphicsItem *> items = s.items(Qt::AscendingOrder);
    QCOMPARE(items.size(), 5);
    // The new outlines lie above everything, ROIs in list order, the lines above them.
    QCOMPARE(items[2], static_cast<QGraphicsItem *>(static_cast<RectROI &>(s.roiAt(0)).getRect()));
    QCOMPARE(items[3], static_cast<QGraphicsItem *>(static_cast<PolyROI &>(s.roiAt(1)).getPoly()));
    QCOMPARE(items[4], static_cast<QGraphicsItem *>(s.lineAt(0).getLine()));
}

void TestRoiModel::redrawWithNothing()
{
    GraphicsSceneV s;
    QSignalSpy redrawn(s.c(), &Communicate::crossSectionRedraw);
    QSignalSpy created(s.c(), &Communicate::createROI);
    s.redrawROI(7);
    QCOMPARE(s.getScale(), 7);
    QCOMPARE(s.roiCount(), 0);
    QCOMPARE(redrawn.count(), 0);
    s.redrawCrossSec();
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(created.count(), 0);
    QVERIFY(s.items().isEmpty());
}

void TestRoiModel::redrawAtEveryRatioKeepsOriginals()
{
    GraphicsSceneV s;
    clickedRectangle(s, {0, 1}, {97, 83}, 1);
    scenePolygon(s, polygonOf({{1, 2}, {99, 7}, {50, 77}, {3, 60}}), 1);
    const auto rect = s.roiAt(0).getOriginalCoord();
    const auto poly = s.roiAt(1).getOriginalCoord();
    const double polyArea = s.roiAt(1).getArea();
    for (int r : {2, 3, 7, 10, 1, 9}) {
        s.redrawROI(r);
        QCOMPARE(s.roiAt(0).getOriginalCoord(), rect);
        QCOMPARE(s.roiAt(0).getArea(), 97.0 * 82.0);
        QCOMPARE(s.roiAt(1).getOriginalCoord(), poly);
        QCOMPARE(s.roiAt(1).getArea(), polyArea);
    }
}

void TestRoiModel::crossSectionRecord_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QVector<QPoint>>("original");
    QTest::addColumn<double>("length");
    QTest::newRow("ratio 1") << QLineF(3, 4, 10, 12) << 1 << QVector<QPoint>{{3, 4}, {10, 12}}
                             << std::sqrt(113.0);
    QTest::newRow("ratio 2") << QLineF(11, 3, 11, 9) << 2 << QVector<QPoint>{{5, 1}, {5, 4}} << 6.0;
    QTest::newRow("ratio 3, right to left")
        << QLineF(29.5, 8, 2, 17) << 3 << QVector<QPoint>{{9, 2}, {0, 5}} << QLineF(29.5, 8, 2, 17).length();
}

void TestRoiModel::crossSectionRecord()
{
    QFETCH(QLineF, line);
    QFETCH(int, scale);
    QFETCH(QVector<QPoint>, original);
    GraphicsSceneV s;
    QGraphicsLineItem *item = s.addLine(line, s.getPen());
    CrossSection c(item, scale);
    QCOMPARE(c.getLine(), item);
    QCOMPARE(c.getX(), (std::array<double, 2>{line.x1(), line.x2()}));
    QCOMPARE(c.getY(), (std::array<double, 2>{line.y1(), line.y2()}));
    QTEST(c.getLength(), "length");
    QCOMPARE(c.getOriginalCoord(), original);
    QVERIFY(c.getOriginalLine());
    QCOMPARE(c.getOriginalLine()->scene(), nullptr);
    QCOMPARE(c.getOriginalLine()->line(), QLineF(original[0], original[1]));
    const QPen pen = c.getOriginalLine()->pen();
    QCOMPARE(pen.widthF(), 1.0);
    QCOMPARE(pen.capStyle(), Qt::SquareCap);
    QCOMPARE(c.getPixelValLen(), 0);
    QVERIFY(c.getxAxis().empty());
    c.appendPixelVal({4, 5, 6});
    c.appendPixelVal({7});
    for (int i = 0; i < 3; ++i)
        c.appendxAxis(i);
    QCOMPARE(c.getPixelValLen(), 2);
    QCOMPARE(c.getPixelValLenAt(0), 3);
    QCOMPARE(c.getPixelValAt(1), (CrossSection::Values{7}));
    QCOMPARE(c.getPixelValLenAt(5), 0);
    QCOMPARE(c.getxAxis(), (std::vector<int>{0, 1, 2}));
}

void TestRoiModel::crossSectionsShareNoLists()
{
    GraphicsSceneV s;
    CrossSection a(s.addLine(QLineF(0, 0, 5, 5), s.getPen()), 1);
    CrossSection b(s.addLine(QLineF(0, 0, 5, 5), s.getPen()), 1);
    a.appendPixelVal({1, 2});
    a.appendxAxis(0);
    QCOMPARE(b.getPixelValLen(), 0);
    QVERIFY(b.getxAxis().empty());
}

void TestRoiModel::crossSectionRedraw()
{
    GraphicsSceneV s;
    s.setSceneRect(0, 0, 100, 100);
    clickedLine(s, {11, 3}, {11, 9}, 2)->appendPixelVal({1, 2, 3});
    const CrossSection *old = &s.lineAt(0);
    QSignalSpy redrawn(s.c(), &Communicate::crossSectionRedraw);
    s.redrawROI(3);
    s.redrawCrossSec();
    QCOMPARE(redrawn.count(), 1);
    const CrossSection &c = s.lineAt(0);
    QVERIFY(&c != old);
    QCOMPARE(c.getLine()->line(), QLineF(15, 3, 15, 12));
    QCOMPARE(c.getOriginalCoord(), (QVector<QPoint>{{5, 1}, {5, 4}}));
    QCOMPARE(c.getPixelValLen(), 0);
    QCOMPARE(s.items().size(), 1);
}

QTEST_MAIN(TestRoiModel)
#include "tst_roi_model.moc"
