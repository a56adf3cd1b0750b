// Compares the row-by-row membership scan with Qt's own graphics items, point by point, on many
// random polygons and lines. The items decide membership in the application's design, so any
// difference here is a wrong pixel in an ROI or a profile.

#include "roi/PixelMembership.h"

#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QPen>
#include <QtTest>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using Rng = std::mt19937;

int uniformInt(Rng &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

QString describe(const QPolygonF &poly)
{
    QStringList parts;
    for (const QPointF &p : poly)
        parts << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    return parts.join(QStringLiteral(", "));
}

QString describe(const QLineF &line, const QPen &pen)
{
    return QStringLiteral("(%1, %2) - (%3, %4), pen width %5")
        .arg(line.x1(), 0, 'g', 17)
        .arg(line.y1(), 0, 'g', 17)
        .arg(line.x2(), 0, 'g', 17)
        .arg(line.y2(), 0, 'g', 17)
        .arg(pen.widthF());
}

/// The scan x from trunc(left) to trunc(right) - 1, y likewise, each point asked of `contains`.
std::vector<QPoint> bruteForceScan(const QRectF &bounds, const std::function<bool(const QPointF &)> &contains)
{
    std::vector<QPoint> out;
    const int left = static_cast<int>(std::trunc(bounds.left()));
    const int right = static_cast<int>(std::trunc(bounds.right()));
    const int top = static_cast<int>(std::trunc(bounds.top()));
    const int bottom = static_cast<int>(std::trunc(bounds.bottom()));
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (contains(QPointF(x, y)))
                out.emplace_back(x, y);
        }
    }
    return out;
}

/// Empty when equal, else a description of the first difference.
QString firstDifference(const std::vector<QPoint> &expected, const std::vector<QPoint> &actual)
{
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i])
            return QStringLiteral("point %1: Qt (%2, %3), scan (%4, %5)")
                .arg(i)
                .arg(expected[i].x())
                .arg(expected[i].y())
                .arg(actual[i].x())
                .arg(actual[i].y());
    }
    if (expected.size() != actual.size())
        return QStringLiteral("Qt has %1 points, scan %2").arg(expected.size()).arg(actual.size());
    return {};
}

enum class PolyKind {
    Convex,
    Concave,
    SelfCrossing,
    Collinear,
    SingleRow,
    Duplicates,
    OnBounds,
    Fractional,
    Large,
    Tangled,
    Jagged
};

QPolygonF randomPolygon(PolyKind kind, Rng &rng)
{
    QPolygonF poly;
    switch (kind) {
    case PolyKind::Convex: {
        // Vertices on a circle, in angle order (either direction).
        const double cx = uniformInt(rng, 10, 40);
        const double cy = uniformInt(rng, 10, 40);
        const double r = uniformInt(rng, 2, 12);
        const int n = uniformInt(rng, 3, 9);
        const bool clockwise = uniformInt(rng, 0, 1) == 1;
        for (int i = 0; i < n; ++i) {
            const double a = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
            poly << QPointF(std::trunc(cx + r * std::cos(a)), std::trunc(cy + r * std::sin(a)));
        }
        break;
    }
    case PolyKind::Concave: {
        // A star: alternating outer and inner radius.
        const double cx = uniformInt(rng, 15, 40);
        const double cy = uniformInt(rng, 15, 40);
        const int n = uniformInt(rng, 3, 7);
        for (int i = 0; i < 2 * n; ++i) {
            const double r = (i % 2 == 0) ? uniformInt(rng, 8, 14) : uniformInt(rng, 1, 5);
            const double a = M_PI * i / n;
            poly << QPointF(std::trunc(cx + r * std::cos(a)), std::trunc(cy + r * std::sin(a)));
        }
        break;
    }
    case PolyKind::SelfCrossing: {
        const int n = uniformInt(rng, 4, 10);
        for (int i = 0; i < n; ++i)
            poly << QPointF(uniformInt(rng, 0, 30), uniformInt(rng, 0, 30));
        break;
    }
    case PolyKind::Collinear: {
        // Points on one straight line (diagonal, steep or shallow), in any order.
        const int dx = uniformInt(rng, -3, 3);
        const int dy = uniformInt(rng, -3, 3);
        const int x0 = uniformInt(rng, 10, 20);
        const int y0 = uniformInt(rng, 10, 20);
        const int n = uniformInt(rng, 2, 5);
        for (int i = 0; i < n; ++i) {
            const int t = uniformInt(rng, -4, 4);
            poly << QPointF(x0 + t * dx, y0 + t * dy);
        }
        break;
    }
    case PolyKind::SingleRow: {
        const int y = uniformInt(rng, 0, 20);
        const int n = uniformInt(rng, 2, 5);
        const bool column = uniformInt(rng, 0, 1) == 1;
        for (int i = 0; i < n; ++i) {
            const int v = uniformInt(rng, 0, 20);
            poly << (column ? QPointF(y, v) : QPointF(v, y));
        }
        break;
    }
    case PolyKind::Duplicates: {
        const int n = uniformInt(rng, 3, 6);
        for (int i = 0; i < n; ++i) {
            const QPointF p(uniformInt(rng, 0, 25), uniformInt(rng, 0, 25));
            poly << p;
            if (uniformInt(rng, 0, 1) == 1)
                poly << p;
        }
        if (uniformInt(rng, 0, 1) == 1)
            poly << poly.first(); // explicitly closed
        break;
    }
    case PolyKind::OnBounds: {
        // Axis-parallel rectangles and staircases: many vertices and edges on the bounding rectangle.
        const int x0 = uniformInt(rng, 0, 10);
        const int y0 = uniformInt(rng, 0, 10);
        const int w = uniformInt(rng, 1, 15);
        const int h = uniformInt(rng, 1, 15);
        if (uniformInt(rng, 0, 1) == 1) {
            poly << QPointF(x0, y0) << QPointF(x0 + w, y0) << QPointF(x0 + w, y0 + h) << QPointF(x0, y0 + h);
        } else {
            poly << QPointF(x0, y0) << QPointF(x0 + w, y0) << QPointF(x0 + w, y0 + h / 2)
                 << QPointF(x0 + w / 2, y0 + h / 2) << QPointF(x0 + w / 2, y0 + h) << QPointF(x0, y0 + h);
        }
        if (uniformInt(rng, 0, 1) == 1)
            std::reverse(poly.begin(), poly.end());
        break;
    }
    case PolyKind::Fractional: {
        // Half and quarter units and negative coordinates: bounds truncate toward zero.
        const int n = uniformInt(rng, 3, 8);
        for (int i = 0; i < n; ++i)
            poly << QPointF(uniformInt(rng, -40, 40) / 4.0, uniformInt(rng, -40, 40) / 4.0);
        break;
    }
    case PolyKind::Large: {
        // Many vertices on a wobbly circle, as an outline traced by spot detection would give.
        const int n = uniformInt(rng, 30, 120);
        const double cx = 60;
        const double cy = 60;
        for (int i = 0; i < n; ++i) {
            const double r = uniformInt(rng, 25, 50);
            const double a = 2 * M_PI * i / n;
            poly << QPointF(std::trunc(cx + r * std::cos(a)), std::trunc(cy + r * std::sin(a)));
        }
        break;
    }
    case PolyKind::Tangled: {
        // Long shallow edges back and forth across a wide strip: from one row to the next many edges
        // swap places, so the crossings of a row are far from the order of the row before.
        const int n = uniformInt(rng, 60, 120);
        for (int i = 0; i < n; ++i)
            poly << QPointF(uniformInt(rng, 0, 1000), uniformInt(rng, 0, 10));
        break;
    }
    case PolyKind::Jagged: {
        // Hundreds of vertices whose distance from the centre jumps from one to the next: many nearly
        // radial edges cross every row, each near the place it crossed the row before.
        const int n = uniformInt(rng, 150, 250);
        for (int i = 0; i < n; ++i) {
            const double r = uniformInt(rng, 20, 60);
            const double a = 2 * M_PI * i / n;
            poly << QPointF(std::trunc(70 + r * std::cos(a)), std::trunc(70 + r * std::sin(a)));
        }
        break;
    }
    }
    return poly;
}

} // namespace

class TestMembershipOracle : public QObject {
    Q_OBJECT

private slots:
    void polygonPixelsMatchPolygonItem_data();
    void polygonPixelsMatchPolygonItem();
    void lineScanMatchesLineItem_data();
    void lineScanMatchesLineItem();
    void scanOfPathMatchesPathContains();
};

void TestMembershipOracle::polygonPixelsMatchPolygonItem_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("convex") << int(PolyKind::Convex) << 60;
    QTest::newRow("concave") << int(PolyKind::Concave) << 60;
    QTest::newRow("self-crossing") << int(PolyKind::SelfCrossing) << 80;
    QTest::newRow("collinear") << int(PolyKind::Collinear) << 40;
    QTest::newRow("single row or column") << int(PolyKind::SingleRow) << 30;
    QTest::newRow("duplicate vertices") << int(PolyKind::Duplicates) << 40;
    QTest::newRow("vertices on the bounds") << int(PolyKind::OnBounds) << 40;
    QTest::newRow("fractional and negative") << int(PolyKind::Fractional) << 40;
    QTest::newRow("many vertices") << int(PolyKind::Large) << 6;
    QTest::newRow("many edges swapping places") << int(PolyKind::Tangled) << 6;
    QTest::newRow("jagged outline of many vertices") << int(PolyKind::Jagged) << 2;
}

void TestMembershipOracle::polygonPixelsMatchPolygonItem()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    Rng rng(20240611u + static_cast<unsigned>(kind));
    for (int i = 0; i < count; ++i) {
        const QPolygonF poly = randomPolygon(static_cast<PolyKind>(kind), rng);
        const QGraphicsPolygonItem item(poly);
        const std::vector<QPoint> expected =
            bruteForceScan(poly.boundingRect(), [&item](const QPointF &p) { return item.contains(p); });
        const std::vector<QPoint> actual = core::polygonPixels(poly);
        const QString diff = firstDifference(expected, actual);
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("polygon %1: %2\n  %3").arg(i).arg(describe(poly), diff)));
        QCOMPARE(core::polygonArea(poly), static_cast<std::int64_t>(expected.size()));
    }
}

void TestMembershipOracle::lineScanMatchesLineItem_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<bool>("redPen");
    QTest::addColumn<qreal>("penWidth");
    QTest::addColumn<int>("count");
    for (int ratio = 1; ratio <= 10; ++ratio) {
        QTest::addRow("ratio %d, red pen", ratio) << ratio << true << qreal(1) << 40;
        QTest::addRow("ratio %d, default pen", ratio) << ratio << false << qreal(1) << 10;
    }
    QTest::newRow("ratio 3, pen width 0") << 3 << false << qreal(0) << 20;
    QTest::newRow("ratio 2, pen width 2") << 2 << false << qreal(2) << 20;
    QTest::newRow("ratio 4, pen width 3.5") << 4 << false << qreal(3.5) << 20;
}

void TestMembershipOracle::lineScanMatchesLineItem()
{
    QFETCH(int, ratio);
    QFETCH(bool, redPen);
    QFETCH(qreal, penWidth);
    QFETCH(int, count);
    Rng rng(7000u + 97u * static_cast<unsigned>(ratio) + (redPen ? 1u : 0u) +
            static_cast<unsigned>(penWidth * 10));
    for (int i = 0; i < count; ++i) {
        // Original end points; some lines vertical, horizontal, from the origin, off the image or of zero
        // length.
        QPointF o1(uniformInt(rng, 0, 40), uniformInt(rng, 0, 40));
        QPointF o2(uniformInt(rng, 0, 40), uniformInt(rng, 0, 40));
        switch (i % 8) {
        case 1:
            o2.setX(o1.x());
            break;
        case 2:
            o2.setY(o1.y());
            break;
        case 3:
            o1 = QPointF(0, 0);
            break;
        case 4:
            o2 = o1;
            break;
        case 5:
            o2 = o1 + QPointF(uniformInt(rng, -1, 1), uniformInt(rng, -1, 1));
            break;
        case 6:
            // Clicked left of or above the image: the scan bounds truncate toward zero.
            o1 = QPointF(uniformInt(rng, -15, 0), uniformInt(rng, -15, 0));
            break;
        default:
            break;
        }
        // Scene points: original times the ratio, plus a click offset inside the pixel, sometimes half a
        // unit.
        auto toScene = [&](const QPointF &o) {
            const double half = uniformInt(rng, 0, 3) == 0 ? 0.5 : 0.0;
            return QPointF(o.x() * ratio + uniformInt(rng, 0, ratio - 1) + half,
                           o.y() * ratio + uniformInt(rng, 0, ratio - 1) + half);
        };
        const QLineF line(toScene(o1), toScene(o2));
        QGraphicsLineItem item(line);
        QPen pen = redPen ? QPen(Qt::red) : QPen();
        if (!redPen)
            pen.setWidthF(penWidth);
        if (redPen || penWidth != 1)
            item.setPen(pen);
        const std::vector<QPoint> expected =
            bruteForceScan(item.boundingRect(), [&item](const QPointF &p) { return item.contains(p); });
        const std::vector<QPoint> actual = core::lineScanPoints(line, penWidth);
        const QString diff = firstDifference(expected, actual);
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("line %1: %2\n  %3").arg(i).arg(describe(line, pen), diff)));
        QCOMPARE(core::lineItemBoundingRect(line, pen), item.boundingRect());
    }
}

void TestMembershipOracle::scanOfPathMatchesPathContains()
{
    // A round cap and join bring curves into the shape; rows they reach are decided point by point.
    Rng rng(99u);
    for (int i = 0; i < 20; ++i) {
        QPolygonF poly;
        for (int k = 0; k < 4; ++k)
            poly << QPointF(uniformInt(rng, 0, 30), uniformInt(rng, 0, 30));
        QPen pen(Qt::black, uniformInt(rng, 1, 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        QGraphicsPolygonItem item(poly);
        item.setPen(pen);
        const QRectF bounds = item.boundingRect();
        const std::vector<QPoint> expected =
            bruteForceScan(bounds, [&item](const QPointF &p) { return item.contains(p); });
        const std::vector<QPoint> actual = core::scanShape(
            core::polygonItemShape(poly, pen), static_cast<int>(std::trunc(bounds.left())),
            static_cast<int>(std::trunc(bounds.right())), static_cast<int>(std::trunc(bounds.top())),
            static_cast<int>(std::trunc(bounds.bottom())));
        const QString diff = firstDifference(expected, actual);
        if (!diff.isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("round-pen polygon %1: %2\n  %3").arg(i).arg(describe(poly), diff)));
    }
}

QTEST_MAIN(TestMembershipOracle)
#include "tst_membership_oracle.moc"
