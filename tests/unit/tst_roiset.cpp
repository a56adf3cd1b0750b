// ROI set files: the text written for records, sets of ROIs saved and opened again, the reader's refusals
// with their lines, the placement rule of set rectangles, the limits and the atomic save.
#include "FailingDevice.h"
#include "TestFiles.h"
#include "image/ImageStack.h"
#include "roi/ROI.h"
#include "roi/RecordRois.h"
#include "roi/RoiRecord.h"
#include "roi/RoiSet.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

using core::RoiRecord;
using core::RoiRecordKind;
using core::RoiSetContent;
using core::RoiSetRefusal;
using Records = QVector<RoiRecord>;

// Declaring the element type is enough for the Records columns, since Qt handles a QVector of a
// declared type by itself.
Q_DECLARE_METATYPE(RoiRecord)
Q_DECLARE_METATYPE(RoiSetRefusal)

namespace {

// The largest product here, 64 * kMB, is 67108864 and fits an int.
constexpr int kMB = 1024 * 1024;

// The last argument sets realCorners, which decides whether whole values are written as 10 or as
// 10.0. It is a mark of its own and does not follow from the values.
RoiRecord rect(QPointF a, QPointF b, const QString &name = QString(), bool real = false)
{
    return {RoiRecordKind::Rectangle, name, {a, b}, real};
}

// Always whole: the reader refuses polygon vertices written with a decimal point.
RoiRecord poly(const QVector<QPointF> &vertices, const QString &name = QString())
{
    return {RoiRecordKind::Polygon, name, vertices, false};
}

// Lines are whole too, with exactly two ends.
RoiRecord line(QPointF a, QPointF b, const QString &name = QString())
{
    return {RoiRecordKind::Line, name, {a, b}, false};
}

// Comparing with == would take 0.0 and -0.0 as equal, but a set has to keep them apart for real
// corners.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// Records alike in every field, their coordinates bit for bit (QPointF's own comparison is fuzzy).
QString difference(const Records &a, const Records &b)
{
    // The counts are compared first, so the loop below can index both lists by the same number.
    if (a.size() != b.size())
        return QStringLiteral("%1 records against %2").arg(a.size()).arg(b.size());
    for (int k = 0; k < a.size(); ++k) {
        const RoiRecord &x = a[k];
        const RoiRecord &y = b[k];
        // The number of points is part of this test. The loop after it indexes both point lists
        // and must not run if their lengths differ.
        bool same = x.kind == y.kind && x.name == y.name && x.realCorners == y.realCorners &&
                    x.points.size() == y.points.size();
        for (int i = 0; same && i < x.points.size(); ++i)
            same = sameBits(x.points[i].x(), y.points[i].x()) && sameBits(x.points[i].y(), y.points[i].y());
        // The records are shown as set file text. Both texts go into a single arg call, so a "%1"
        // within a name is not taken for a place to fill.
        if (!same)
            return QStringLiteral("record %1 differs: %2 against %3")
                .arg(k)
                .arg(QString::fromUtf8(core::roiSetText({x})), QString::fromUtf8(core::roiSetText({y})));
    }
    // An empty string means no difference. Callers test for that and print the text otherwise.
    return QString();
}

/// A stack of `layers` layers of rows x cols whose values all differ: they count up, row by row.
core::ImageStack countingStack(int layers, int rows, int cols)
{
    core::ImageStack stack;
    // The count goes on from layer to layer: with 40 x 60 pixels layer 0 holds 0 to 2399 and layer
    // 1 starts at 2400. A sample from a wrong pixel or layer therefore has a wrong value.
    std::int64_t next = 0;
    for (int l = 0; l < layers; ++l) {
        core::Layer layer(rows, cols);
        // The index is split into row and column: with 60 columns, i = 61 is row 1, column 1.
        for (int i = 0; i < rows * cols; ++i)
            layer.at(i / cols, i % cols) = next++;
        stack.layers.push_back(std::move(layer));
    }
    return stack;
}

} // namespace

// The slots with _data fill the tables for the tests of the same name; the others build their own
// input. Most tests compare records through difference(), which is strict about bits, because a
// set must give back exactly what was saved. Files are made in temporary folders, so the tests do
// not depend on each other.
class TestRoiSet : public QObject {
    Q_OBJECT
private slots:
    void writesExamples_data();
    void writesExamples();
    void readsBackWhatItWrites();
    void roisSavedAndOpenedAgain();

    void parse_data();
    void parse();
    void sizeLimit();

    void fitsLayer_data();
    void fitsLayer();

    void files();
    void failedSaveKeepsTheOldContent();
};

// --- Writing ---------------------------------------------------------------------------------------

void TestRoiSet::writesExamples_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QByteArray>("text");
    // A set without ROIs is still a file with its first line, and the reader accepts it as an
    // empty set.
    QTest::newRow("no ROI") << Records{} << QByteArray("Tarvex ROI set 1\n");
    // A name follows the points in quotes and is left out when empty. The second rectangle has
    // whole values but real corners, so it gets ".0", which is how the reader tells the two apart.
    QTest::newRow("every kind, with and without names")
        << Records{rect({10, 10}, {20, 20}), rect({0, 0}, {1024, 1}, "whole spectrum", true),
                   poly({{1, 2}, {5, 2}, {5, 9}}, "cell \"A\""), line({3, 4}, {50, 60})}
        << QByteArray("Tarvex ROI set 1\n"
                      "Rectangle 10,10 20,20\n"
                      "Rectangle 0.0,0.0 1024.0,1.0 \"whole spectrum\"\n"
                      "Polygon 1,2 5,2 5,9 \"cell \\\"A\\\"\"\n"
                      "Line 3,4 50,60\n");
    // 1e-7 is written out as 0.0000001 because the reader refuses exponents.
    QTest::newRow("real corners: the shortest decimal that reads back")
        << Records{rect({0.1, -2.5}, {1e-7, 123456789.125}, QString(), true)}
        << QByteArray("Tarvex ROI set 1\nRectangle 0.1,-2.5 0.0000001,123456789.125\n");
    // 3.9 becomes 3, -3.9 becomes -3 and -0.5 becomes 0 without a sign.
    QTest::newRow("whole coordinates truncated toward zero, no minus zero")
        << Records{poly({{3.9, -0.5}, {-3.9, 12}})} << QByteArray("Tarvex ROI set 1\nPolygon 3,0 -3,12\n");
    // Control characters become \x and two capital hexadecimal digits, backslashes are doubled,
    // and other characters stay as UTF-8. The source literal is split after \x7f so that the "e"
    // is not read as another digit.
    QTest::newRow("names: backslash, control characters, UTF-8")
        << Records{rect({0, 0}, {1, 1},
                        QStringLiteral("a\\b\tc\nd\x7f"
                                       "e \u00fc\u6f22"))}
        << QByteArray(
               "Tarvex ROI set 1\nRectangle 0,0 1,1 \"a\\\\b\\x09c\\x0Ad\\x7Fe \xc3\xbc\xe6\xbc\xa2\"\n");
}

// The expected text has LF on all platforms, unlike the ROI file test, which switches to CR LF on
// Windows.
void TestRoiSet::writesExamples()
{
    QFETCH(Records, records);
    QFETCH(QByteArray, text);
    QCOMPARE(core::roiSetText(records), text);
}

void TestRoiSet::readsBackWhatItWrites()
{
    // 1e300 needs about 300 digits, since no exponent may be written, and -0.0 must keep its sign,
    // which only the bitwise comparison can see. The third rectangle has whole values marked as
    // real and must come back with that mark.
    Records records{rect({0, 0}, {2147483647, -2147483648.0}), rect({12.5, 3.25}, {1e300, -0.0}, "r", true),
                    rect({3, 4}, {10, 12}, "from an ROI file", true), line({0, 0}, {7, -7}, "profile")};
    QVector<QPointF> many;
    // 5000 vertices make one very long line, which the set format allows.
    for (int i = 0; i < 5000; ++i)
        many << QPointF((i * 37) % 1000 - 20, (i * 91) % 700);
    // The name mixes what needs an escape (quotes, backslash, a control character) with what does
    // not, among it a character that takes two UTF-16 units.
    records << poly(many, QStringLiteral("\"quoted\" \\ \x01 \u00e9\U0001F600"));
    // A name of one blank must not be trimmed away, and a polygon may have a single vertex.
    records << poly({{5, 5}}, QStringLiteral(" "));
    const RoiSetContent read = core::parseRoiSet(core::roiSetText(records));
    QCOMPARE(read.refusal, RoiSetRefusal::None);
    // The refusal is checked before, so a text that was not read at all is reported as such and
    // not as a difference in count.
    const QString diff = difference(read.records, records);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A set of rectangles (some with real corners) and polygons, saved and opened again: the same IDs, kinds,
// names, corners and pixels.
void TestRoiSet::roisSavedAndOpenedAgain()
{
    // 40 rows and 60 columns differ on purpose of the comparison: mixing up x and y would pick
    // other pixels.
    const core::ImageStack stack = countingStack(2, 40, 60);
    // The ROIs are made with 3 here and with 1 after reading. The comparisons below thus also show
    // that their saved geometry does not depend on this value.
    constexpr int ratio = 3;
    const Records made{rect({2, 3}, {12, 9}, QStringLiteral("cell 1")),
                       rect({5, 5}, {20, 30}, QString(), true),
                       rect({10.5, 2.5}, {20.25, 8.75}, QStringLiteral("real corners"), true),
                       poly({{1, 1}, {30, 4}, {18, 25}}, QStringLiteral("triangle")),
                       poly({{40, 10}, {59, 10}, {59, 39}, {40, 39}}),
                       rect({0, 0}, {60, 40}, QStringLiteral("whole image"))};
    std::vector<std::unique_ptr<ROI>> rois;
    Records records;
    // The records come from the ROI objects, not straight from the list above, so makeRoi and
    // recordOf are part of the round trip.
    for (const RoiRecord &r : made) {
        rois.push_back(core::makeRoi(r, ratio));
        records << core::recordOf(*rois.back(), r.name);
    }
    // A shifted ROI is saved where it is now, with whole corners.
    rois[1]->shift(2, 1, ratio, 1);
    // The shift by (2, 1) moves (5, 5) to (7, 6) and (20, 30) to (22, 31). The record must be
    // taken again, since the one made before holds the old corners.
    records[1] = core::recordOf(*rois[1]);
    QCOMPARE(records[1].points, (QVector<QPointF>{{7, 6}, {22, 31}}));
    // The ROI was made with real corners; after the shift its record is marked as whole.
    QVERIFY(!records[1].realCorners);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rois.txt"));
    QCOMPARE(core::saveRoiSet(path, records), core::SaveStatus::Ok);
    const RoiSetContent read = core::readRoiSet(path);
    QCOMPARE(read.refusal, RoiSetRefusal::None);
    const QString diff = difference(read.records, records);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The position in the file is the ID, so record and ROI of the same index belong together.
    for (int id = 0; id < read.records.size(); ++id) {
        // The last rectangle reaches (60, 40), one past the last pixel in both directions, and
        // still fits: in a set the second corner is exclusive.
        QVERIFY(core::fitsLayer(read.records[id], stack.cols(), stack.rows()));
        const std::unique_ptr<ROI> again = core::makeRoi(read.records[id], 1);
        const ROI &before = *rois[static_cast<std::size_t>(id)];
        QCOMPARE(again->kind(), before.kind());
        QCOMPARE(again->filePoints(), before.filePoints());
        QCOMPARE(again->hasRealCorners(), before.hasRealCorners());
        QCOMPARE(again->getArea(), before.getArea());
        // All values of the stack differ, so equal samples mean the same pixels in the same order.
        QCOMPARE(again->shapeSamples(stack), before.shapeSamples(stack));
        QCOMPARE(read.records[id].name, id == 1 ? QString() : made[id].name);
    }
    // The whole image: every pixel.
    QCOMPARE(core::makeRoi(read.records[5], 1)->shapeSamples(stack)[1].size(), std::size_t(60 * 40));
}

// --- Reading ---------------------------------------------------------------------------------------

void TestRoiSet::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Records>("records");
    QTest::addColumn<RoiSetRefusal>("refusal");
    QTest::addColumn<int>("line");
    const auto ok = [](const char *name, const QByteArray &body, const Records &records) {
        QTest::newRow(name) << "Tarvex ROI set 1\n" + body << records << RoiSetRefusal::None << 0;
    };
    // Takes the whole file text, for faults in the first line. A refusal is expected to give no
    // records.
    const auto refused = [](const char *name, const QByteArray &bytes, RoiSetRefusal why, int line) {
        QTest::newRow(name) << bytes << Records{} << why << line;
    };
    // The first line and one good rectangle come before the body, so its first line is number 3.
    // No records are expected either, so the good rectangle must be dropped with the rest.
    const auto refusedBody = [&refused](const char *name, const QByteArray &body, RoiSetRefusal why) {
        refused(name, "Tarvex ROI set 1\nRectangle 1,1 2,2\n" + body, why, 3);
    };
    const RoiRecord r = rect({1, 2}, {3, 4});

    ok("empty set", "", {});
    ok("no line end at the end", "Rectangle 1,2 3,4", {r});
    // CR LF ends a line, but a lone CR does not: further down it is refused as a character that is
    // not text.
    ok("CR LF", "Rectangle 1,2 3,4\r\nLine 0,0 5,5\r\n", {r, line({0, 0}, {5, 5})});
    ok("blanks and tabs between fields and at the ends", "  Rectangle\t1,2   3,4 \t\n", {r});
    // A whole -0 is read as plain 0. The comparison is bitwise, so a kept sign would fail this
    // row.
    ok("negative, minus zero and 32-bit limits", "Polygon -5,-0 2147483647,-2147483648\n",
       {poly({{-5, 0}, {2147483647, -2147483648.0}})});
    // The parser does not judge the order of corners. fitsLayer turns such a rectangle down later.
    ok("reversed corners are read as written", "Rectangle 3,4 1,2\n", {rect({3, 4}, {1, 2})});
    // The decimal point marks the corners as real, even where the value is whole, as in -2.0.
    ok("real corners", "Rectangle 1.5,-2.0 3.25,4.0\n", {rect({1.5, -2}, {3.25, 4}, QString(), true)});
    ok("a polygon of one vertex", "Polygon 7,7\n", {poly({{7, 7}})});
    // Small and capital hexadecimal digits are both read, though capital ones are written.
    ok("names and escapes", "Line 1,1 2,2 \"a \\\"b\\\" \\\\ \\x0a\\x1F \xc3\xa9\"\n",
       {line({1, 1}, {2, 2}, QStringLiteral("a \"b\" \\ \n\x1f \u00e9"))});
    // An empty name equals no name, so this gives the same record as a line without one.
    ok("empty name", "Rectangle 1,2 3,4 \"\"\n", {r});
    ok("blanks after the name", "Rectangle 1,2 3,4 \"n\"  \t\n", {rect({1, 2}, {3, 4}, QStringLiteral("n"))});

    refused("empty file", "", RoiSetRefusal::Empty, 0);
    // A file holding a single ROI is not taken for a set.
    refused("another first line", "Rectangle\n3 , 4\n10 , 12\n", RoiSetRefusal::NotASet, 1);
    // The first line must match to the byte: no blank behind it, no leading zero in the version,
    // no byte order mark.
    refused("blank after the version", "Tarvex ROI set 1 \n", RoiSetRefusal::NotASet, 1);
    refused("version 0", "Tarvex ROI set 0\n", RoiSetRefusal::NotASet, 1);
    refused("version 01", "Tarvex ROI set 01\n", RoiSetRefusal::NotASet, 1);
    refused("no version", "Tarvex ROI set\n", RoiSetRefusal::NotASet, 1);
    refused("byte order mark", "\xef\xbb\xbfTarvex ROI set 1\n", RoiSetRefusal::NotASet, 1);
    refused("version 2", "Tarvex ROI set 2\nCircle 1,1 5\n", RoiSetRefusal::NewerVersion, 1);
    // The version is compared as a number, so 10 is newer and not a 1 with something behind it.
    refused("version 10", "Tarvex ROI set 10\n", RoiSetRefusal::NewerVersion, 1);
    refused("lone CR", "Tarvex ROI set 1\nRectangle 1,1 2,2\rRectangle 1,1 2,2\n", RoiSetRefusal::NotText, 2);
    refusedBody("empty line", "\nRectangle 1,1 2,2\n", RoiSetRefusal::EmptyLine);
    // Blanks alone make an empty line, and it is refused at the end of the file as well.
    refusedBody("blank line at the end", "  \n", RoiSetRefusal::EmptyLine);
    refusedBody("unknown kind", "Circle 1,1 5\n", RoiSetRefusal::UnknownKind);
    refusedBody("kind in lower case", "rectangle 1,1 2,2\n", RoiSetRefusal::UnknownKind);
    // Bytes that are not text are reported before an unknown kind.
    refusedBody("binary kind", "\x01\x02 1,1 2,2\n", RoiSetRefusal::NotText);
    refusedBody("byte above 127 in a point", "Polygon 1,1 2,\xc3\xa9\n", RoiSetRefusal::NotText);
    // The length keeps the NUL in the data: 15 characters, the NUL and the LF make 17.
    refusedBody("NUL in a point", QByteArray("Polygon 1,1 2,2\0\n", 17), RoiSetRefusal::NotText);
    refusedBody("point without comma", "Rectangle 1 2 3 4\n", RoiSetRefusal::BadPoint);
    // Blanks separate fields, so this gives the field "1," whose second number is missing.
    refusedBody("blank inside a point", "Rectangle 1, 2 3,4\n", RoiSetRefusal::BadPoint);
    refusedBody("three numbers", "Rectangle 1,2,3 3,4\n", RoiSetRefusal::BadPoint);
    // Stricter than the ROI file reader, which accepts a plus sign.
    refusedBody("plus sign", "Rectangle +1,2 3,4\n", RoiSetRefusal::BadPoint);
    refusedBody("exponent", "Rectangle 1e3,2.0 3.0,4.0\n", RoiSetRefusal::BadPoint);
    refusedBody("point without digits after it", "Rectangle 1.,2.0 3.0,4.0\n", RoiSetRefusal::BadPoint);
    refusedBody("point without digits before it", "Rectangle .5,2.0 3.0,4.0\n", RoiSetRefusal::BadPoint);
    refusedBody("hexadecimal", "Polygon 0x10,2\n", RoiSetRefusal::BadPoint);
    // A double ends near 1.8e308, which has 309 digits. With 400 digits the value would overflow
    // to infinity.
    refusedBody("real number beyond a double", "Rectangle 1.0,1.0 " + QByteArray(400, '9') + ".0,1.0\n",
                RoiSetRefusal::BadPoint);
    // The point is well formed and just its value is out of range, hence another refusal than for
    // a malformed one.
    refusedBody("2^31", "Polygon 2147483648,2\n", RoiSetRefusal::NotWholeNumber);
    refusedBody("-2^31 - 1", "Line 1,1 -2147483649,2\n", RoiSetRefusal::NotWholeNumber);
    refusedBody("40 digits", "Polygon 1234567890123456789012345678901234567890,1\n",
                RoiSetRefusal::NotWholeNumber);
    // Written correctly, but the decimal point is allowed for rectangles alone.
    refusedBody("real polygon vertex", "Polygon 1.0,2.0 3.0,4.0\n", RoiSetRefusal::NotWholeNumber);
    refusedBody("real line end", "Line 1,2 3.5,4\n", RoiSetRefusal::NotWholeNumber);
    // Either all numbers of a rectangle have a decimal point or none has.
    refusedBody("whole and real corners", "Rectangle 1.0,2.0 3,4\n", RoiSetRefusal::MixedNumbers);
    refusedBody("rectangle of one corner", "Rectangle 1,2\n", RoiSetRefusal::PointCount);
    refusedBody("rectangle of three corners", "Rectangle 1,2 3,4 5,6\n", RoiSetRefusal::PointCount);
    refusedBody("line of one end", "Line 1,2 \"l\"\n", RoiSetRefusal::PointCount);
    refusedBody("polygon without vertices", "Polygon \"p\"\n", RoiSetRefusal::PointCount);
    refusedBody("name without its closing quote", "Rectangle 1,2 3,4 \"name\n", RoiSetRefusal::BadName);
    // A name needs a blank in front of it, even though the quote alone would show where it starts.
    refusedBody("name joined to a point", "Rectangle 1,2 3,4\"name\"\n", RoiSetRefusal::BadName);
    refusedBody("raw tab in a name", "Rectangle 1,2 3,4 \"a\tb\"\n", RoiSetRefusal::BadName);
    refusedBody("unknown escape", "Rectangle 1,2 3,4 \"a\\nb\"\n", RoiSetRefusal::BadName);
    // \x41 would be "A". The \x form is kept for control characters.
    refusedBody("escape of a printable character", "Rectangle 1,2 3,4 \"\\x41\"\n", RoiSetRefusal::BadName);
    refusedBody("short escape", "Rectangle 1,2 3,4 \"\\x4\"\n", RoiSetRefusal::BadName);
    // \xc3 announces a second byte from 80 to BF, and 28 is not one.
    refusedBody("invalid UTF-8", "Rectangle 1,2 3,4 \"\xc3\x28\"\n", RoiSetRefusal::BadName);
    // Two bytes for "/", which has to be written as one. The next row encodes U+D800, which is
    // half of a surrogate pair and no character.
    refusedBody("overlong UTF-8", "Rectangle 1,2 3,4 \"\xc0\xaf\"\n", RoiSetRefusal::BadName);
    refusedBody("UTF-8 of a surrogate", "Rectangle 1,2 3,4 \"\xed\xa0\x80\"\n", RoiSetRefusal::BadName);
    refusedBody("two names", "Rectangle 1,2 3,4 \"a\" \"b\"\n", RoiSetRefusal::TextAfterName);
    refusedBody("a point after the name", "Polygon 1,2 \"a\" 3,4\n", RoiSetRefusal::TextAfterName);
}

void TestRoiSet::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Records, records);
    QFETCH(RoiSetRefusal, refusal);
    QFETCH(int, line);
    const RoiSetContent c = core::parseRoiSet(bytes);
    QCOMPARE(c.refusal, refusal);
    QCOMPARE(c.line, line);
    // This also covers refused rows, where both lists must be empty.
    const QString diff = difference(c.records, records);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestRoiSet::sizeLimit()
{
    // Exactly 64 MB is read; one byte more is refused. The last line is filled up with blanks.
    QByteArray full = "Tarvex ROI set 1\nRectangle 1,1 2,2\nPolygon 5,5";
    // The subtracted 1 leaves room for the final LF. Blanks at the end of a line are allowed, so
    // the long line stays a valid polygon.
    full += QByteArray(64 * kMB - full.size() - 1, ' ') + '\n';
    QCOMPARE(full.size(), 64 * kMB);
    const RoiSetContent read = core::parseRoiSet(full);
    QCOMPARE(read.refusal, RoiSetRefusal::None);
    QCOMPARE(read.records.size(), 2);
    // The added LF would be an empty line too, so TooLarge shows that the size is judged before
    // the lines.
    QCOMPARE(core::parseRoiSet(full + '\n').refusal, RoiSetRefusal::TooLarge);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    // The added line is a valid record, so nothing but the size can be the reason for the refusal.
    harness::writeBytes(path, full + "Rectangle 1,1 2,2\n");
    QCOMPARE(core::readRoiSet(path).refusal, RoiSetRefusal::TooLarge);
}

// --- Placement -------------------------------------------------------------------------------------

void TestRoiSet::fitsLayer_data()
{
    QTest::addColumn<RoiRecord>("record");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fits");
    // The second corner of a set rectangle is exclusive and may equal the number of columns and
    // rows. In an ROI file the corner is a pixel itself, and x = 100 on 100 columns does not fit.
    QTest::newRow("the whole of a 1024 x 1 spectrum") << rect({0, 0}, {1024, 1}) << 1024 << 1 << true;
    QTest::newRow("spectrum, real corners") << rect({0, 0}, {1024, 1}, {}, true) << 1024 << 1 << true;
    QTest::newRow("one column beyond") << rect({0, 0}, {1025, 1}) << 1024 << 1 << false;
    QTest::newRow("one row beyond") << rect({0, 0}, {1024, 2}) << 1024 << 1 << false;
    // From (99, 49) to (100, 50) is exactly one pixel, the smallest rectangle with whole corners
    // that fits.
    QTest::newRow("last pixel") << rect({99, 49}, {100, 50}) << 100 << 50 << true;
    // With equal x the rectangle holds no pixel. Reversed corners fail for the same reason: the
    // second must be greater in both directions.
    QTest::newRow("no column") << rect({10, 10}, {10, 20}) << 100 << 50 << false;
    QTest::newRow("no row") << rect({10, 20}, {20, 20}) << 100 << 50 << false;
    QTest::newRow("reversed corners") << rect({20, 20}, {10, 10}) << 100 << 50 << false;
    QTest::newRow("from x = -1") << rect({-1, 0}, {10, 10}) << 100 << 50 << false;
    // Real corners are judged as they are. Cut to whole numbers, -0.5 would be 0 and the 100.5 of
    // the next row would be 100, and both would fit.
    QTest::newRow("from y = -0.5") << rect({0, -0.5}, {10, 10}, {}, true) << 100 << 50 << false;
    QTest::newRow("to x = 100.5") << rect({0, 0}, {100.5, 10}, {}, true) << 100 << 50 << false;
    // Polygon vertices may lie on the outer edges, x = 100 and y = 50, but not beyond them.
    QTest::newRow("polygon with vertices on the right and bottom edges")
        << poly({{0, 0}, {100, 0}, {100, 50}, {0, 50}}) << 100 << 50 << true;
    QTest::newRow("polygon beyond the right edge")
        << poly({{0, 0}, {101, 0}, {50, 50}}) << 100 << 50 << false;
    QTest::newRow("polygon beyond the bottom edge")
        << poly({{0, 0}, {10, 51}, {50, 50}}) << 100 << 50 << false;
    QTest::newRow("polygon with a negative vertex")
        << poly({{0, -1}, {10, 10}, {5, 5}}) << 100 << 50 << false;
    // The ends of a line are pixels, so the last valid one is (99, 49), and x = 100 is already
    // outside.
    QTest::newRow("line on the layer") << line({0, 0}, {99, 49}) << 100 << 50 << true;
    QTest::newRow("line to x = 100") << line({0, 0}, {100, 10}) << 100 << 50 << false;
    QTest::newRow("line from y = -1") << line({0, -1}, {10, 10}) << 100 << 50 << false;
}

void TestRoiSet::fitsLayer()
{
    QFETCH(RoiRecord, record);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, fits);
    QCOMPARE(core::fitsLayer(record, columns, rows), fits);
}

// --- Files -----------------------------------------------------------------------------------------

void TestRoiSet::files()
{
    QTemporaryDir dir;
    QCOMPARE(core::readRoiSet(dir.filePath(QStringLiteral("missing.txt"))).refusal,
             RoiSetRefusal::Unreadable);
    // The path of an existing folder gives the same refusal as a missing file.
    QCOMPARE(core::readRoiSet(dir.path()).refusal, RoiSetRefusal::Unreadable);
    // A save names a new file: no file needs to be there first.
    const QString path = dir.filePath(QStringLiteral("new set.txt"));
    const Records records{rect({1, 2}, {3, 4}, QStringLiteral("n"))};
    QCOMPARE(core::saveRoiSet(path, records), core::SaveStatus::Ok);
    // The file holds the text of roiSetText byte for byte, without any conversion of line ends.
    QCOMPARE(harness::readBytes(path), core::roiSetText(records));
    // Saving does not create folders. The status differs from WriteFailed, which stands for an
    // error after the file could be opened.
    QCOMPARE(core::saveRoiSet(dir.filePath(QStringLiteral("no folder/set.txt")), records),
             core::SaveStatus::OpenFailed);
}

void TestRoiSet::failedSaveKeepsTheOldContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.txt"));
    harness::writeBytes(path, "old content\n");
    Records records;
    // Each record takes 18 bytes, so the text has 17 + 18000 = 18017 bytes. All three limits lie
    // below that, and the save cannot finish.
    for (int i = 0; i < 1000; ++i)
        records << rect({1, 2}, {3, 4});
    // The rounds share one file, so each later round also relies on the content that the failed
    // save before it left in place.
    for (const qint64 limit : {qint64(0), qint64(10), qint64(4000)}) {
        QCOMPARE(core::saveRoiSet(path, records, harness::failAfter(limit)), core::SaveStatus::WriteFailed);
        QCOMPARE(harness::readBytes(path), QByteArray("old content\n"));
    }
}

QTEST_GUILESS_MAIN(TestRoiSet)
#include "tst_roiset.moc"
