// An ROI on the layer: whether it lies on the image, whether a move keeps it on the layer, and the vertex
// move of polygons on worker threads.
#include "roi/ROI.h"
#include "roi/Shift.h"

#include <QtTest>

class TestShift : public QObject {
    Q_OBJECT

private slots:
    // The four pairs take core::inside, core::validShift and core::shiftVertices in turn; the last
    // runs the vertex move again on a polygon big enough for real threading.
    void inside_data();
    void inside();
    void validShift_data();
    void validShift();
    void shiftVertices_data();
    void shiftVertices();
    void largePolygonSameOnAnyNumberOfThreads_data();
    void largePolygonSameOnAnyNumberOfThreads();
};

void TestShift::inside_data()
{
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<double>("y1");
    QTest::addColumn<double>("y2");
    QTest::addColumn<bool>("expected");

    // The image is 200 wide and 100 high.
    QTest::newRow("well inside") << 10.0 << 20.0 << 10.0 << 20.0 << true;
    // The edges count as inside: 0 and 200 across, 0 and 100 down are all accepted.
    QTest::newRow("touching all four edges") << 0.0 << 200.0 << 0.0 << 100.0 << true;
    // x reaches 190, more than the height of 100, so this row fails if width and height are
    // swapped in the check.
    QTest::newRow("x beyond the height, within the width") << 150.0 << 190.0 << 10.0 << 20.0 << true;
    QTest::newRow("right edge crossed") << 150.0 << 200.5 << 10.0 << 20.0 << false;
    QTest::newRow("bottom edge crossed") << 10.0 << 20.0 << 90.0 << 101.0 << false;
    QTest::newRow("left of the image") << -1.0 << 20.0 << 10.0 << 20.0 << false;
    QTest::newRow("above the image") << 10.0 << 20.0 << -0.1 << 20.0 << false;
    // The ends of a pair may come in either order, so the check has to look at the smaller and the
    // larger value, not at the first and the second.
    QTest::newRow("pair in reverse order") << 20.0 << 10.0 << 100.0 << 0.0 << true;
    QTest::newRow("reverse order, outside") << 201.0 << 10.0 << 5.0 << 0.0 << false;
}

void TestShift::inside()
{
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(double, y1);
    QFETCH(double, y2);
    QFETCH(bool, expected);
    QCOMPARE(core::inside(x1, x2, y1, y2, 200, 100), expected);
}

void TestShift::validShift_data()
{
    QTest::addColumn<int>("d");
    QTest::addColumn<bool>("alongX");
    QTest::addColumn<bool>("valid");
    // Bounds x 2..7, y 0..9 on a layer of 10 x 10.
    QTest::newRow("right to the last column") << 2 << true << true;
    QTest::newRow("right past the last column") << 3 << true << false;
    QTest::newRow("left to the first column") << -2 << true << true;
    QTest::newRow("left past the first column") << -3 << true << false;
    // With y spanning 0..9 the ROI fills the layer's height, so a step of one either way along y
    // leaves the layer.
    QTest::newRow("already at the top, up") << -1 << false << false;
    QTest::newRow("already at the bottom, down") << 1 << false << false;
    QTest::newRow("no move") << 0 << false << true;
}

void TestShift::validShift()
{
    QFETCH(int, d);
    QFETCH(bool, alongX);
    QFETCH(bool, valid);
    QCOMPARE(core::validShift(2, 7, 0, 9, d, alongX, 10, 10), valid);
}

void TestShift::shiftVertices_data()
{
    QTest::addColumn<QVector<QPointF>>("polygon");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QVector<QPointF>>("expected");
    const QVector<QPointF> triangle{QPointF(1, 2), QPointF(5, 2), QPointF(5, 9)};
    QTest::newRow("whole vertices") << triangle << 3 << -2
                                    << QVector<QPointF>{QPointF(4, 0), QPointF(8, 0), QPointF(8, 7)};
    // Fractions are cut toward zero after the move, on either side of zero.
    QTest::newRow("fractions") << QVector<QPointF>{QPointF(2.75, 3.5), QPointF(0.5, 1.25)} << -4 << 1
                               << QVector<QPointF>{QPointF(-1, 4), QPointF(-3, 2)};
    // An empty polygon must come back empty although four threads are asked for.
    QTest::newRow("empty") << QVector<QPointF>() << 1 << 1 << QVector<QPointF>();
}

void TestShift::shiftVertices()
{
    QFETCH(QVector<QPointF>, polygon);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(QVector<QPointF>, expected);
    // The thread count of 4 exceeds the number of vertices in each row, so the split has to cope
    // with fewer vertices than threads. The result is turned back into a plain vector to match the
    // type of the column.
    QCOMPARE(QVector<QPointF>(core::shiftVertices(QPolygonF(polygon), dx, dy, 4)), expected);
}

void TestShift::largePolygonSameOnAnyNumberOfThreads_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
    QTest::newRow("16") << 16;
}

// Large enough to be split into blocks; every vertex distinct, so a block out of place shows.
void TestShift::largePolygonSameOnAnyNumberOfThreads()
{
    QFETCH(int, threads);
    QPolygonF polygon;
    QPolygonF expected;
    // 100003 is not divisible by 2, 3 or 16, so equal blocks leave a remainder and a lost tail
    // would show.
    for (int i = 0; i < 100003; ++i) {
        polygon << QPointF(i + 0.5, i + 0.25);
        // The fractions disappear by truncation after the move: vertex 0 goes from (0.5, 0.25)
        // over (7.5, 3.25) to (7, 3).
        expected << QPointF(i + 7, i + 3);
    }
    QCOMPARE(core::shiftVertices(polygon, 7, 3, threads), expected);
}

QTEST_GUILESS_MAIN(TestShift)
#include "tst_shift.moc"
