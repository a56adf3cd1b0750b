// The rows of the Results window and `tarvex measure`: the statistics of an ROI's values with its pixel
// positions, their exactness at the ends of the 64-bit range, and the cells and CSV lines made of them.
#include "model/MeasurementModel.h"
#include "model/Results.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

namespace {

/// A layer of 4 columns x 3 rows holding 10 x row + column.
core::ImageStack smallStack(int layers = 1)
{
    // Values are distinct within a layer and give away their position: row 2, column 3 of layer 1
    // holds 10 * 2 + 3 + 100 = 123.
    core::ImageStack stack;
    for (int l = 0; l < layers; ++l) {
        // The constructor takes rows before columns, as does at(); swapping them would turn the 4
        // x 3 layer on its side.
        core::Layer layer(3, 4);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                layer.at(r, c) = 10 * r + c + 100 * l;
        stack.layers.push_back(std::move(layer));
    }
    return stack;
}

// Builds the ROI through fileRoi() from the content of an ROI file. The second corner is
// exclusive: rectangle(1, 0, 3, 2) covers columns 1 and 2 of rows 0 and 1, so 4 pixels.
std::unique_ptr<ROI> rectangle(int x0, int y0, int x1, int y1)
{
    core::RoiFileContent file;
    file.kind = ROIType::Rectangle;
    file.points = {QPoint(x0, y0), QPoint(x1, y1)};
    return MeasurementModel::fileRoi(file, 1);
}

// The vertices are corner points of the outline; which pixels belong to the shape is left to the
// ROI's own pixel list.
std::unique_ptr<ROI> polygon(const QVector<QPoint> &vertices)
{
    core::RoiFileContent file;
    file.kind = ROIType::Polygon;
    file.points = vertices;
    return MeasurementModel::fileRoi(file, 1);
}

// Samples the shape on the stack and computes the statistics of the first layer, so the stack
// needs at least one. The result is empty when values and positions do not match in number. The
// default background of 100 is the one stats() counts on.
std::optional<core::RoiLayerStats> statsOn(const core::ImageStack &stack, const ROI &roi,
                                           std::optional<std::int64_t> background = 100)
{
    const auto samples = roi.shapeSamples(stack);
    return core::roiLayerStats(samples.front(), roi, roi.shapeRegion(), background);
}

using MaybeDouble = std::optional<double>;

/// Every digit a double needs to be told apart from its neighbours; "" for none.
QString allDigits(const MaybeDouble &v)
{
    return v ? QString::number(*v, 'g', 17) : QString();
}

} // namespace

// These types travel through the columns of the data tables, which needs a metatype for each; the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(MaybeDouble)
Q_DECLARE_METATYPE(std::shared_ptr<ROI>)

class TestResults : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in this order and pairs each "_data" slot with the test of
    // the same name, calling the test once per row. Renaming one of a pair means renaming both.
    void stats_data();
    void stats();
    void exactAtTheEndsOfTheRange_data();
    void exactAtTheEndsOfTheRange();
    void sumsBeyond64BitsOf32BitValues();
    void roundedOnceToTheNearestDouble_data();
    void roundedOnceToTheNearestDouble();
    void aShapeWithoutPixels();
    void valuesThatDoNotMatchThePositions();
    void csvLine();
    void cellsRoundToFourDecimalsHalfToEven_data();
    void cellsRoundToFourDecimalsHalfToEven();
    void pixelLines();
    void modelRows();
};

void TestResults::stats_data()
{
    // The pointer is shared because the table copies its values, which a std::unique_ptr does not
    // allow. Names and types of the columns must match the QFETCH lines in stats().
    QTest::addColumn<std::shared_ptr<ROI>>("roi");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<MaybeDouble>("sd");
    QTest::addColumn<double>("centroidX");
    QTest::addColumn<double>("centroidY");
    QTest::addColumn<MaybeDouble>("weightedX");
    QTest::addColumn<MaybeDouble>("weightedY");

    // Columns 1 and 2 of rows 0 and 1: 1, 11, 2, 12. Positions are the centres of the pixels' squares.
    QTest::newRow("rectangle") << std::shared_ptr<ROI>(rectangle(1, 0, 3, 2)) << qint64(4) << qint64(1)
                               << qint64(12) << qint64(26) << MaybeDouble(std::sqrt(101.0 / 3)) << 2.0 << 1.0
                               << MaybeDouble(53.0 / 26) << MaybeDouble(36.0 / 26);
    // The whole layer, up to its right and bottom edges.
    QTest::newRow("rectangle over the whole layer")
        << std::shared_ptr<ROI>(rectangle(0, 0, 4, 3)) << qint64(12) << qint64(0) << qint64(23) << qint64(138)
        << MaybeDouble(std::sqrt(815.0 / 11)) << 2.0 << 1.5 << MaybeDouble(291.0 / 138)
        << MaybeDouble(287.0 / 138);
    // With n = 1 the divisor n - 1 would be 0, so the deviation is missing rather than 0. The
    // weighted centre is the pixel's own centre: 23 * 3.5 / 23 = 3.5.
    QTest::newRow("single pixel: no deviation")
        << std::shared_ptr<ROI>(rectangle(3, 2, 4, 3)) << qint64(1) << qint64(23) << qint64(23) << qint64(23)
        << MaybeDouble() << 3.5 << 2.5 << MaybeDouble(3.5) << MaybeDouble(2.5);
    // The pixels of the triangle (0,0), (2,0), (0,2) on the edge of the layer, as its pixel list gives them.
    const std::shared_ptr<ROI> triangle(polygon({QPoint(0, 0), QPoint(2, 0), QPoint(0, 2)}));
    // The expected numbers start from the ROI's own pixel set, so this row checks the statistics
    // and not which pixels the outline takes in. The cast relies on polygon() giving a PolyROI.
    const auto &pixels = static_cast<const PolyROI &>(*triangle).getPixelSet();
    // The starting values of lo and hi lie outside the layer's 0 to 23, so the first pixel
    // replaces both.
    qint64 sum = 0, sumX = 0, sumY = 0, wx = 0, wy = 0, lo = 1000, hi = -1;
    for (const QPoint &p : pixels) {
        // The same formula as in smallStack() for layer 0; the two have to change together.
        const qint64 v = 10 * p.y() + p.x();
        sum += v;
        sumX += p.x();
        sumY += p.y();
        wx += v * p.x();
        wy += v * p.y();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const auto n = qint64(pixels.size());
    // The squares are taken about the mean in a second pass, since the mean needs the complete sum
    // first.
    double squares = 0;
    for (const QPoint &p : pixels)
        squares += std::pow(10 * p.y() + p.x() - double(sum) / n, 2);
    // Sums over pixel indices become positions by adding 0.5 at the end: moving each x by 0.5
    // moves the plain and the weighted average by just 0.5. A sum of 0 leaves nothing to divide
    // by, hence no weighted centre.
    QTest::newRow("polygon") << triangle << n << lo << hi << sum
                             << (n > 1 ? MaybeDouble(std::sqrt(squares / (n - 1))) : MaybeDouble())
                             << double(sumX) / n + 0.5 << double(sumY) / n + 0.5
                             << (sum ? MaybeDouble(double(wx) / sum + 0.5) : MaybeDouble())
                             << (sum ? MaybeDouble(double(wy) / sum + 0.5) : MaybeDouble());
}

void TestResults::stats()
{
    QFETCH(std::shared_ptr<ROI>, roi);
    QFETCH(qint64, count);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, sum);
    QFETCH(MaybeDouble, sd);
    QFETCH(double, centroidX);
    QFETCH(double, centroidY);
    QFETCH(MaybeDouble, weightedX);
    QFETCH(MaybeDouble, weightedY);

    const auto s = statsOn(smallStack(), *roi);
    QVERIFY(s);
    QCOMPARE(s->count, count);
    QCOMPARE(s->min, min);
    QCOMPARE(s->max, max);
    // The sum is held in a type wider than 64 bits; the cast loses nothing here because the
    // table's sums are small.
    QCOMPARE(qint64(s->sum), sum);
    // QCOMPARE lets doubles differ by about one part in 10^12, so this test does not see an error
    // in the last digit. roundedOnceToTheNearestDouble() compares text for that.
    QCOMPARE(s->mean, double(sum) / double(count));
    // Presence is compared first, so that the values are dereferenced only where both sides have
    // one.
    QCOMPARE(s->sd.has_value(), sd.has_value());
    if (sd)
        QCOMPARE(*s->sd, *sd);
    QCOMPARE(s->centroidX, centroidX);
    QCOMPARE(s->centroidY, centroidY);
    QCOMPARE(s->weightedX.has_value(), weightedX.has_value());
    // Both weighted coordinates share the divisor, the sum of the values, so weightedX stands for
    // the presence of both.
    if (weightedX) {
        QCOMPARE(*s->weightedX, *weightedX);
        QCOMPARE(*s->weightedY, *weightedY);
    }
    QVERIFY(s->meanMinusBackground);
    // The 100 is the default background of statsOn(). For the first rectangle this is (26 - 400) /
    // 4 = -93.5.
    QCOMPARE(*s->meanMinusBackground, double(sum - 100 * count) / double(count));
    // Without a background level there is no difference to it.
    QVERIFY(!statsOn(smallStack(), *roi, std::nullopt)->meanMinusBackground);
}

void TestResults::exactAtTheEndsOfTheRange_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<QString>("sumText");
    QTest::addColumn<double>("sd");
    QTest::addColumn<MaybeDouble>("weightedX");

    // Two values just above 2^62 add up to more than 2^63 - 1: (2^62 + 1) + (2^62 + 3) = 2^63 + 4,
    // the expected text of the first row.
    constexpr qint64 big = qint64(1) << 62;
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    // Squares of 2^62 lose the difference of 1 and 3 in any floating-point sum; the spread is sqrt(2).
    QTest::newRow("near 2^62, sum beyond 64 bits")
        << big + 1 << big + 3 << QStringLiteral("9223372036854775812") << std::sqrt(2.0) << MaybeDouble(1.0);
    // Two values a distance d apart have the deviation d / sqrt(2); here d = 2^64 - 1, which is
    // sqrt(2) * (2^63 - 0.5). The weighted x is (0.5 * lo + 1.5 * hi) / -1 = -(2^63 - 1.5), and
    // the nearest double to that is the same as for -hi.
    QTest::newRow("both ends") << lo << hi << QStringLiteral("-1")
                               << std::sqrt(2.0) * (std::ldexp(1.0, 63) - 0.5) << MaybeDouble(-hi);
    // The sum is 2^64 - 2, and the deviation has to be exactly 0: a rounding remainder in the
    // squares would show here.
    QTest::newRow("equal values: no spread")
        << hi << hi << QStringLiteral("18446744073709551614") << 0.0 << MaybeDouble(1.0);
    // The sum is 0 although the values are not, so the weighted centre is missing while the
    // deviation still exists: sqrt((25 + 25) / 1).
    QTest::newRow("opposite values: no weighted centre")
        << qint64(-5) << qint64(5) << QStringLiteral("0") << std::sqrt(50.0) << MaybeDouble();
}

void TestResults::exactAtTheEndsOfTheRange()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(QString, sumText);
    QFETCH(double, sd);
    QFETCH(MaybeDouble, weightedX);

    // Two pixels side by side: columns 0 and 1 of row 0.
    core::ImageStack stack;
    // One row of two columns, so the pixel centres are at x = 0.5 and 1.5.
    core::Layer layer(1, 2);
    layer.at(0, 0) = a;
    layer.at(0, 1) = b;
    stack.layers.push_back(std::move(layer));
    const auto roi = rectangle(0, 0, 2, 1);
    const auto s = statsOn(stack, *roi);
    QVERIFY(s);
    // Fifteen separators make sixteen columns; the sum is the one at index 9 below.
    QCOMPARE(QString::fromStdString(core::resultHeader(',')).count(QLatin1Char(',')), 15);
    core::ResultRow row;
    row.stats = s;
    std::string line;
    core::appendResultLine(line, row, ',');
    // The sum is checked as CSV text because 2^63 + 4 and 2^64 - 2 do not fit a qint64. Splitting
    // at plain commas works because the row has no file name that contains one.
    QCOMPARE(QString::fromStdString(line).split(QLatin1Char(','))[9], sumText);
    QVERIFY(s->sd);
    QCOMPARE(*s->sd, sd);
    QCOMPARE(s->weightedX.has_value(), weightedX.has_value());
    if (weightedX)
        QCOMPARE(*s->weightedX, *weightedX);
}

void TestResults::sumsBeyond64BitsOf32BitValues()
{
    // 32-bit values whose squares add up beyond 64 bits: 2^31 - 1 at even columns, -2^31 at odd ones.
    constexpr qint64 a = 2147483647;
    // 2147483648 does not fit a 32-bit int, so the LL makes the literal 64 bits wide before the
    // minus applies.
    constexpr qint64 b = -2147483648LL;
    core::ImageStack stack;
    core::Layer layer(1, 6);
    for (int c = 0; c < 6; ++c)
        layer.at(0, c) = c % 2 ? b : a;
    stack.layers.push_back(std::move(layer));
    const auto roi = rectangle(0, 0, 6, 1);
    const auto s = statsOn(stack, *roi);
    QVERIFY(s);
    // Three pairs of (2^31 - 1) - 2^31 = -1 each give -3, so a tiny sum stands against huge
    // squares.
    QCOMPARE(qint64(s->sum), qint64(-3));
    // The mean is -0.5 and each value lies 2147483647.5 from it, so the variance is 6 * d^2 / 5.
    QCOMPARE(*s->sd, 2147483647.5 * std::sqrt(6.0 / 5));
    // The even columns 0, 2, 4 add up to 6 and the odd ones 1, 3, 5 to 9, which are the factors of
    // a and b. With mixed signs the centre may lie far outside the shape.
    QCOMPARE(*s->weightedX, (6.0 * a + 9.0 * b) / -3 + 0.5); // 2147483650.5
    QCOMPARE(s->centroidX, 3.0);
}

void TestResults::roundedOnceToTheNearestDouble_data()
{
    // The expected numbers are the doubles nearest to the exact values of the formulas, worked out with
    // exact rational arithmetic apart from this program.
    QTest::addColumn<QVector<qint64>>("row"); // a layer of one row
    QTest::addColumn<int>("from");            // the rectangle's columns: from .. to - 1
    QTest::addColumn<int>("to");
    QTest::addColumn<qint64>("background");
    // The numbers are text with 17 significant digits, as allDigits() writes them; an empty text
    // stands for a missing value.
    QTest::addColumn<QStringList>("numbers"); // mean, sd, centroid x, weighted x, mean - background

    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    // Chosen so that taking away a background of 100 gives -2^63 - 1, one step below the 64-bit
    // range; at lo + 100 the difference would still fit.
    constexpr qint64 nearLo = lo + 99;
    // From 2^62 on doubles are 1024 apart, so 2^62 + 512 is a tie that goes to the even 2^62. The
    // true mean of 2^62 + 512 and 2^62 + 513 is half a unit higher and has to go up to 2^62 +
    // 1024, printed as 4.6116860184273889e+18.
    constexpr qint64 big = qint64(1) << 62;
    const auto numbers = [](const char *mean, const char *sd, const char *cx, const char *wx,
                            const char *mmb) {
        return QStringList{QLatin1String(mean), QLatin1String(sd), QLatin1String(cx), QLatin1String(wx),
                           QLatin1String(mmb)};
    };
    // Below -2^63 the difference to the background wrapped to +2^63 in 64 bits.
    QTest::newRow("one pixel at -2^63 + 99, background 100")
        << QVector<qint64>{nearLo, 1} << 0 << 1 << qint64(100)
        << numbers("-9.2233720368547758e+18", "", "0.5", "0.5", "-9.2233720368547758e+18");
    // The difference is 2^63 + 99, above the range this time. Doubles are 2048 apart there, so it
    // and the mean both round to 2^63.
    QTest::newRow("one pixel at 2^63 - 1, background -100")
        << QVector<qint64>{hi} << 0 << 1 << qint64(-100)
        << numbers("9.2233720368547758e+18", "", "0.5", "0.5", "9.2233720368547758e+18");
    // The same pair as "both ends" above, now digit by digit. The mean is -1 / 2 and the
    // difference (-1 - 200) / 2 = -100.5, so the small results must survive the huge terms.
    QTest::newRow("two pixels at -2^63 and 2^63 - 1")
        << QVector<qint64>{lo, hi} << 0 << 2 << qint64(100)
        << numbers("-0.5", "1.3043817825332783e+19", "1", "-9.2233720368547758e+18", "-100.5");
    // The rectangle ends before the third pixel, so the 2 must not count. The value 1 is too small
    // beside the other to move the weighted centre visibly from 0.5.
    QTest::newRow("two pixels near -2^63 and small")
        << QVector<qint64>{nearLo, 1, 2} << 0 << 2 << qint64(100)
        << numbers("-4.6116860184273879e+18", "6.5219089126663905e+18", "1", "0.5",
                   "-4.6116860184273879e+18");
    // The whole quotient 2^62 + 512 is a tie in double and goes down; the half that follows is lost.
    QTest::newRow("mean of 2^62 + 512 and 2^62 + 513: 1 ulp above the whole quotient plus the rest")
        << QVector<qint64>{big + 512, big + 513} << 0 << 2 << qint64(0)
        << numbers("4.6116860184273889e+18", "0.70710678118654757", "1", "1", "4.6116860184273889e+18");
    // sqrt(double(bracket) / double(n (n - 1))) rounds twice and misses by 1 ulp.
    QTest::newRow("sd 1 ulp above the double formula")
        << QVector<qint64>{18651, 46964, 25283, 58133, 43820} << 0 << 5 << qint64(0)
        << numbers("38570.199999999997", "16233.019087649716", "2.5", "2.8189353438665083",
                   "38570.199999999997");
    QTest::newRow("sd 1 ulp below the double formula")
        << QVector<qint64>{1478, 30257, 23295, 11013} << 0 << 4 << qint64(0)
        << numbers("16510.75", "12795.757952670616", "2", "2.163855366957891", "16510.75");
    // The values have mixed signs and the sum -582934955, so the weighted x is 531633948.5 /
    // -582934955 = -0.91, left of the rectangle.
    QTest::newRow("sd 1 ulp off, the bracket beyond 2^53")
        << QVector<qint64>{-1088461400, 187951464, 317574981} << 0 << 3 << qint64(0)
        << numbers("-194311651.66666666", "777063957.06742489", "1.5", "-0.911995316012573",
                   "-194311651.66666666");
    // The rectangle starts at column 1, so positions must count from the layer's edge and not from
    // the shape's: (1 * 1.5 + 2 * 2.5) / 3 = 2.1666...
    QTest::newRow("two pixels: centres at 1.5 and 2.5")
        << QVector<qint64>{0, 1, 2} << 1 << 3 << qint64(0)
        << numbers("1.5", "0.70710678118654757", "2", "2.1666666666666665", "1.5");
}

void TestResults::roundedOnceToTheNearestDouble()
{
    QFETCH(QVector<qint64>, row);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(qint64, background);
    QFETCH(QStringList, numbers);

    core::ImageStack stack;
    core::Layer layer(1, row.size());
    for (int c = 0; c < row.size(); ++c)
        layer.at(0, c) = row[c];
    stack.layers.push_back(std::move(layer));
    const auto roi = rectangle(from, 0, to, 1);
    const auto s = statsOn(stack, *roi, background);
    QVERIFY(s);
    // Comparing the text makes a difference of one unit in the last place fail, and a missing
    // value differs from any number because its text is empty.
    QCOMPARE(allDigits(s->mean), numbers[0]);
    QCOMPARE(allDigits(s->sd), numbers[1]);
    QCOMPARE(allDigits(s->centroidX), numbers[2]);
    // The layer has a single row, so both y centres are 0.5 in each case of the table.
    QCOMPARE(allDigits(s->centroidY), QStringLiteral("0.5"));
    QCOMPARE(allDigits(s->weightedX), numbers[3]);
    QCOMPARE(allDigits(s->weightedY), QStringLiteral("0.5"));
    QCOMPARE(allDigits(s->meanMinusBackground), numbers[4]);
    // The CSV writes the same doubles, in the shortest text that reads back as each.
    core::ResultRow result;
    result.stats = s;
    result.background = background;
    std::string line;
    core::appendResultLine(line, result, ',');
    // trimmed() takes off the line end, which would otherwise stick to the last field, the mean
    // minus background.
    const QStringList fields = QString::fromStdString(line).trimmed().split(QLatin1Char(','));
    QCOMPARE(fields.size(), 16);
    // Index 6 is the mean and 15 the mean minus background. Reading the text back has to give the
    // same 17 digits as the statistics themselves.
    QCOMPARE(allDigits(fields[6].toDouble()), numbers[0]);
    QCOMPARE(allDigits(fields[15].toDouble()), numbers[4]);
}

void TestResults::aShapeWithoutPixels()
{
    // Corners the wrong way round give a rectangle without pixels: its sum is 0 and nothing else is known.
    const auto swapped = rectangle(3, 2, 1, 0);
    const auto s = statsOn(smallStack(), *swapped);
    // A shape without pixels still gets statistics, with a count of 0. An empty optional is kept
    // for values that do not fit the positions or a shape off the image.
    QVERIFY(s);
    QCOMPARE(s->count, qint64(0));
    QCOMPARE(qint64(s->sum), qint64(0));
    QVERIFY(!s->sd && !s->weightedX && !s->meanMinusBackground);
    core::ResultRow row;
    row.file = QStringLiteral("a.spe");
    // The area is set by hand and does not come from the count, so the line can show 4 beside no
    // pixels.
    row.area = 4;
    row.stats = s;
    row.background = 100;
    std::string line;
    core::appendResultLine(line, row, ',');
    // From index 5 on the fields are min, mean, deviation, max, sum, centroid x and y, weighted x
    // and y, background, and mean minus background. With a count of 0 only the sum and the given
    // background are written.
    QCOMPARE(QString::fromStdString(line), QStringLiteral("a.spe,1,0,Rectangle,4,,,,,0,,,,,100,\r\n"));
    const core::Row cells = core::resultCells(row);
    // The cells follow the same order as the CSV fields, and those without a number have to be
    // invalid variants, not zeros.
    for (int c = 5; c < cells.size(); ++c) {
        if (c == 9)
            QCOMPARE(cells[c], QVariant(qlonglong(0)));
        else if (c == 14)
            QCOMPARE(cells[c], QVariant(qlonglong(100)));
        else
            QVERIFY2(!cells[c].isValid(), qPrintable(core::resultColumns()[c]));
    }
    // So it is in the rows of the program's model.
    MeasurementModel model;
    model.setStack(std::make_shared<const core::ImageStack>(smallStack()));
    model.apply(core::Edit::addRoi(rectangle(3, 2, 1, 0)));
    model.sampleStale();
    const std::vector<core::ResultRow> rows = core::modelResultRows(model, QStringLiteral("f.py"));
    QCOMPARE(rows.size(), std::size_t(1));
    QVERIFY(rows[0].stats);
    QCOMPARE(rows[0].stats->count, qint64(0));
    QCOMPARE(qint64(rows[0].stats->sum), qint64(0));
}

void TestResults::valuesThatDoNotMatchThePositions()
{
    // The rectangle has 4 pixels, so the three values below are one short.
    const auto rect = rectangle(0, 0, 2, 2);
    const auto poly = polygon({QPoint(0, 0), QPoint(3, 0), QPoint(3, 2)});
    const std::vector<std::int64_t> three{1, 2, 3};
    QVERIFY(!core::roiLayerStats(three, *rect, rect->shapeRegion(), 100));
    QVERIFY(!core::roiLayerStats(three, *rect, std::nullopt, 100)); // an unsampled rectangle
    // No values for a shape that has pixels is a mismatch too, unlike no values for the swapped
    // rectangle above, which has none.
    QVERIFY(!core::roiLayerStats({}, *rect, rect->shapeRegion(), 100));
    // A thousand values are far more than a triangle of 3 x 2 can hold.
    QVERIFY(!core::roiLayerStats(std::vector<std::int64_t>(1000, 1), *poly, std::nullopt, 100));
}

void TestResults::csvLine()
{
    core::ResultRow row;
    // The comma and the quotes force quoting: the whole field goes between quotes and each quote
    // inside is doubled.
    row.file = QStringLiteral("run 3, \"cell\".spe");
    // The layer index counts from 0 and is written from 1, so 1 appears as 2; the ROI number 7 is
    // written as it is.
    row.layer = 1;
    row.roi = 7;
    row.kind = ROIType::Polygon;
    row.area = 10;
    row.background = 100;
    core::RoiLayerStats s;
    s.count = 10;
    s.min = 1000;
    s.max = 2500;
    s.sum = 19878;
    // 19878 / 10 = 1987.8, from the whole sum and the count.
    s.mean = core::exactAverage(s.sum, s.count);
    s.sd = 0.1;
    s.centroidX = 2;
    s.centroidY = 0.5;
    // The background is taken from the sum before dividing, (19878 - 1000) / 10 = 1887.8, so
    // rounding happens once. Subtracting 100 from the rounded mean would round a second time.
    s.meanMinusBackground = core::exactAverage(s.sum - 100 * 10, 10);
    row.stats = s;
    std::string out;
    core::appendResultLine(out, row, ',');
    // The shortest text that reads back: 1987.8, not 1987.8000000000002; no weighted centre, empty fields.
    QCOMPARE(
        QString::fromStdString(out),
        QStringLiteral("\"run 3, \"\"cell\"\".spe\",2,7,Polygon,10,1000,1987.8,0.1,2500,19878,2.0,0.5,,,100,"
                       "1887.8\r\n"));

    // An ROI off the image and no background: the numbers it has, and empty fields.
    core::ResultRow off;
    // Neither stats nor background is set. The sum stays empty as well, where a shape without
    // pixels shows 0.
    off.file = QStringLiteral("a.tiff");
    off.area = 4;
    // appendResultLine() adds to the string, so the first line has to go before the comparison.
    out.clear();
    core::appendResultLine(out, off, '\t');
    QCOMPARE(QString::fromStdString(out),
             QStringLiteral("a.tiff\t1\t0\tRectangle\t4\t\t\t\t\t\t\t\t\t\t\t\r\n"));
    QCOMPARE(QString::fromStdString(core::resultHeader('\t')).split(QLatin1Char('\t')).size(), 16);
}

void TestResults::cellsRoundToFourDecimalsHalfToEven_data()
{
    QTest::addColumn<int>("ones");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("shown");

    // 1/32 and 3/32 are exact in binary, so both are true ties. Together they tell the rule apart:
    // rounding halves up would show 0.0313 for the first, rounding them down 0.0937 for the
    // second.
    QTest::newRow("1/32 = 0.03125 down to the even 0.0312") << 1 << 32 << 0.0312;
    QTest::newRow("3/32 = 0.09375 up to the even 0.0938") << 3 << 32 << 0.0938;
    QTest::newRow("2/3") << 2 << 3 << 0.6667;
}

void TestResults::cellsRoundToFourDecimalsHalfToEven()
{
    QFETCH(int, ones);
    QFETCH(int, count);
    QFETCH(double, shown);

    core::ImageStack stack;
    // Only the first pixels are set to 1; the others count on a new layer holding zeros, which
    // makes the mean ones / count.
    core::Layer layer(1, count);
    for (int c = 0; c < ones; ++c)
        layer.at(0, c) = 1;
    stack.layers.push_back(std::move(layer));
    const auto roi = rectangle(0, 0, count, 1);
    core::ResultRow row;
    row.kind = roi->kind();
    // With a background of 0 the mean minus background equals the mean, so one expected number
    // serves both cells.
    row.stats = statsOn(stack, *roi, 0);
    row.background = 0;
    const core::Row cells = core::resultCells(row);
    QCOMPARE(cells.size(), core::resultColumns().size());
    QCOMPARE(cells[6].toDouble(), shown);             // mean
    QCOMPARE(cells[15].toDouble(), shown);            // mean - background
    QCOMPARE(cells[9].toLongLong(), qlonglong(ones)); // sum, whole
}

void TestResults::pixelLines()
{
    const auto rect = rectangle(1, 0, 3, 2);
    const core::ImageStack stack = smallStack();
    const auto samples = rect->shapeSamples(stack);
    std::string out;
    // Layer 0 is written as 1 and ROI 2 as 2. With background 11 the values 1, 11, 2, 12 give
    // contrasts 11 / 1, 11 / 11, 11 / 2 and 11 / 12 = 0.917. The delta has no sign: the value 12
    // gives 1, not -1.
    core::appendPixelLines(out, QStringLiteral("s.spe"), 0, 2, *rect, samples.front(), rect->shapeRegion(),
                           11, ',');
    // Column by column, each from top to bottom; contrast = background / value to 3 decimals, delta.
    QCOMPARE(QString::fromStdString(out), QStringLiteral("s.spe,1,2,1,0,1,11.0,10\r\n"
                                                         "s.spe,1,2,1,1,11,1.0,0\r\n"
                                                         "s.spe,1,2,2,0,2,5.5,9\r\n"
                                                         "s.spe,1,2,2,1,12,0.917,1\r\n"));
    QCOMPARE(QString::fromStdString(core::pixelHeader(',')),
             QStringLiteral("file,layer,roi,x,y,value,contrast,delta\r\n"));
}

void TestResults::modelRows()
{
    MeasurementModel model;
    // Two layers and two ROIs make the four rows expected below.
    auto stack = std::make_shared<const core::ImageStack>(smallStack(2));
    model.setStack(stack);
    model.apply(core::Edit::addRoi(rectangle(0, 0, 2, 2)));
    // The layer ends at x = 4 and the outline reaches x = 5, so this ROI gets no statistics on
    // either layer.
    model.apply(
        core::Edit::addRoi(polygon({QPoint(0, 0), QPoint(5, 0), QPoint(5, 2)}))); // beyond the right edge
    // The background is set as text; the rows carry it as the number 7.
    model.apply(core::Edit::setBackground(QStringLiteral("7")));
    model.sampleStale();

    const std::vector<core::ResultRow> rows = core::modelResultRows(model, QStringLiteral("f.py"));
    QCOMPARE(rows.size(), std::size_t(4));
    // Layer by layer, each layer ROI by ROI.
    const std::vector<std::pair<int, int>> order{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Checking the order here is what lets the lines below address rows by index: 0 and 1 are the
    // rectangle and polygon on layer 0, 2 and 3 the same on layer 1.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].file, QStringLiteral("f.py"));
        QCOMPARE(rows[i].layer, order[i].first);
        QCOMPARE(rows[i].roi, order[i].second);
        QCOMPARE(rows[i].background, std::optional<std::int64_t>(7));
    }
    QCOMPARE(rows[0].area, std::int64_t(4));
    QVERIFY(rows[0].stats);
    // The rectangle's pixels on layer 0 are 0, 1, 10 and 11; each is 100 higher on layer 1, which
    // adds 400.
    QCOMPARE(qint64(rows[2].stats->sum), qint64(0 + 1 + 10 + 11 + 400));
    QCOMPARE(rows[1].kind, ROIType::Polygon);
    QVERIFY(!rows[1].stats); // off the image: the area only
    QVERIFY(rows[1].area > 0);

    // A background that is no whole number leaves its columns empty.
    model.apply(core::Edit::setBackground(QStringLiteral("abc")));
    // No new sampling comes before this call: changing the background leaves the rectangle's
    // statistics in place, and just the difference to the background goes missing.
    const auto noLevel = core::modelResultRows(model, QStringLiteral("f.py"));
    QVERIFY(!noLevel[0].background);
    QVERIFY(!noLevel[0].stats->meanMinusBackground);
}

// The guiless main starts a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
