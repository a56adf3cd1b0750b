// The ROI file: the text written for an ROI, the reader's results and refusals, its limits, the layer
// check, and the atomic save.
#include "FailingDevice.h"
#include "TestFiles.h"
#include "roi/RoiFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <optional>
#include <random>

#include <sys/stat.h>

using core::RoiFileContent;
using core::RoiFileKind;
using core::RoiFileRefusal;
using Points = QVector<QPoint>;

// Qt Test passes table values through the meta-type system, so the project types used as column
// types are declared here for addColumn and QFETCH.
Q_DECLARE_METATYPE(RoiFileKind)
Q_DECLARE_METATYPE(RoiFileRefusal)
Q_DECLARE_METATYPE(ROIType)
Q_DECLARE_METATYPE(RoiFileContent)

namespace {

// An int is wide enough for the largest product built from it here: 20 * kMB is 20971520.
constexpr int kMB = 1024 * 1024;

/// `count` bytes from a fixed random sequence (all 256 values).
QByteArray randomBytes(int count)
{
    std::mt19937 rng(20240611u);
    // The distribution is over int because the standard does not define it for character types.
    // The cast below turns 128 to 255 into the matching byte.
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray b(count, '\0');
    for (char &c : b)
        c = static_cast<char>(byte(rng));
    return b;
}

/// Bytes this process has read through read() and similar calls so far, if the system tells.
std::optional<qint64> bytesReadByProcess()
{
    // This file exists on Linux. Elsewhere the open fails and the caller gets no value, which it
    // takes as a reason to skip its test.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files under /proc report no useful size, so the text is read up to its end rather than by
    // length.
    const QByteArray text = io.readAll();
    // A line such as "rchar: 4096" loses its first six characters and then its blank, which leaves
    // 4096. The counter includes data served from the page cache, so a file written a moment ago
    // still counts when it is read.
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return std::nullopt;
}

// The corners stay in the order given, since fitsLayer tests the first against the lower bounds
// and the second against the upper ones. Refusal and line keep their defaults.
RoiFileContent rectangle(QPoint a, QPoint b)
{
    RoiFileContent c;
    c.kind = RoiFileKind::Rectangle;
    c.points = {a, b};
    return c;
}

// Builds the content directly instead of parsing text, so the layer check is tested apart from the
// parser.
RoiFileContent polygon(const Points &vertices)
{
    RoiFileContent c;
    c.kind = RoiFileKind::Polygon;
    c.points = vertices;
    return c;
}

} // namespace

// Qt Test finds the private slots through the meta-object. Before a test it calls the slot of the
// same name ending in _data, then runs the test once per row of that table. The tests go from text
// in memory to files on disk, and those that touch files make their own temporary folder, so they
// share no state and can run alone or in any order.
class TestRoiFile : public QObject {
    Q_OBJECT
private slots:
    void writesExamples_data();
    void writesExamples();
    void readsBackWhatItWrites();

    void parse_data();
    void parse();
    void lineAndSizeLimits_data();
    void lineAndSizeLimits();

    void fitsLayer_data();
    void fitsLayer();

    void readFile_data();
    void readFile();
    void largeFilesAreNotReadWhole_data();
    void largeFilesAreNotReadWhole();
    void unreadableFiles_data();
    void unreadableFiles();

    void saveReplacesTheFile();
    void failedSaveKeepsTheOldContent_data();
    void failedSaveKeepsTheOldContent();
};

// --- Writing ---------------------------------------------------------------------------------------

void TestRoiFile::writesExamples_data()
{
    // Column names and types must match the QFETCH lines of the test, and the values of a row must
    // follow the column order. A mismatch shows up when the test runs, not when it is compiled.
    QTest::addColumn<ROIType>("kind");
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QByteArray>("text");
    // Rectangles are written with a blank on both sides of the comma and polygons with none. The
    // reader takes both forms, so a change of the layout would be noticed here and not in the
    // round trip.
    QTest::newRow("rectangle: blanks around the comma")
        << ROIType::Rectangle << QVector<QPointF>{{3, 4}, {10, 12}}
        << QByteArray("Rectangle\n3 , 4\n10 , 12\n");
    QTest::newRow("polygon: no blanks") << ROIType::Polygon << QVector<QPointF>{{1, 2}, {5, 2}, {5, 9}}
                                        << QByteArray("Polygon\n1,2\n5,2\n5,9\n");
    // 3.9 becomes 3 and -3.9 becomes -3, where rounding would give 4 and -4. -0.5 must become "0":
    // a formatter working on the real number could leave "-0".
    QTest::newRow("truncated toward zero, no negative zero")
        << ROIType::Rectangle << QVector<QPointF>{{3.9, -0.5}, {-3.9, 12.5}}
        << QByteArray("Rectangle\n3 , 0\n-3 , 12\n");
    // Both ends of the int range are exact in a double, so they must come out digit for digit.
    QTest::newRow("32-bit limits") << ROIType::Polygon
                                   << QVector<QPointF>{{2147483647, -2147483648.0}, {0, 0}, {-1, 7}}
                                   << QByteArray("Polygon\n2147483647,-2147483648\n0,0\n-1,7\n");
}

// Compares the whole text, so blanks, line ends and the end of the last line count too.
void TestRoiFile::writesExamples()
{
    QFETCH(ROIType, kind);
    QFETCH(QVector<QPointF>, points);
    QFETCH(QByteArray, text);
#ifdef Q_OS_WIN
    // The rows are written with LF. On Windows the expected text has CR LF instead, which the
    // reader accepts as one line end.
    text.replace("\n", "\r\n");
#endif
    QCOMPARE(core::roiFileText(kind, points), text);
}

// Writes points and parses the text again. The writer takes real points and the reader gives whole
// ones, but all values here are whole numbers that a double holds exactly, so nothing may change
// on the way.
void TestRoiFile::readsBackWhatItWrites()
{
    // The corners sit at the ends of the int range and run downward in y, so a reader that
    // reordered them or went through a narrower type would fail.
    const Points rect{{0, 0}, {2147483647, -2147483648}};
    Points poly;
    // The remainders spread the vertices without a random source: i = 0 gives (-20, 0), i = 1
    // gives (17, 91), and i = 28 wraps to (16, 448). Subtracting 20 brings in negative x values.
    for (int i = 0; i < 500; ++i)
        poly << QPoint((i * 37) % 1000 - 20, (i * 91) % 700);
    for (const auto &[kind, points] :
         {std::pair{ROIType::Rectangle, rect}, std::pair{ROIType::Polygon, poly}}) {
        // roiFileText takes QPointF, so the whole points are converted first.
        QVector<QPointF> asReal;
        for (const QPoint &p : points)
            asReal << QPointF(p);
        const RoiFileContent read = core::parseRoiFile(core::roiFileText(kind, asReal));
        // ROIType and RoiFileKind are separate enums, hence the mapping. The file kind also has
        // values for refused files and for other kinds.
        QCOMPARE(read.kind, kind == ROIType::Rectangle ? RoiFileKind::Rectangle : RoiFileKind::Polygon);
        QCOMPARE(read.points, points);
    }
}

// --- Reading ---------------------------------------------------------------------------------------

void TestRoiFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RoiFileKind>("kind");
    QTest::addColumn<Points>("points");
    QTest::addColumn<RoiFileRefusal>("refusal");
    QTest::addColumn<int>("line");

    const auto rect = [](const char *name, const QByteArray &bytes, QPoint a, QPoint b) {
        QTest::newRow(name) << bytes << RoiFileKind::Rectangle << Points{a, b} << RoiFileRefusal::None << 0;
    };
    const auto poly = [](const char *name, const QByteArray &bytes, const Points &v) {
        QTest::newRow(name) << bytes << RoiFileKind::Polygon << v << RoiFileRefusal::None << 0;
    };
    const auto other = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes << RoiFileKind::OtherKind << Points{} << RoiFileRefusal::None << 0;
    };
    // A refusal gives no points. Lines count from 1, and 0 means that the refusal belongs to the
    // file as a whole.
    const auto refused = [](const char *name, const QByteArray &bytes, RoiFileRefusal why, int line) {
        QTest::newRow(name) << bytes << RoiFileKind::Refused << Points{} << why << line;
    };
    const QPoint a(3, 4);
    const QPoint b(10, 12);
    const Points example{{1, 2}, {5, 2}, {5, 9}};

    rect("rectangle example", "Rectangle\n3 , 4\n10 , 12\n", a, b);
    // The last line counts without a line end, so this text still has the three lines needed.
    rect("no line end after the last line", "Rectangle\n3 , 4\n10 , 12", a, b);
    rect("CR LF", "Rectangle\r\n3 , 4\r\n10 , 12\r\n", a, b);
    rect("CR", "Rectangle\r3 , 4\r10 , 12\r", a, b);
    // CR LF, CR and LF each end one line and may be mixed within a file.
    rect("mixed line ends", "Rectangle\r\n3 , 4\r10 , 12\n", a, b);
    rect("no blanks around the comma", "Rectangle\n3,4\n10,12\n", a, b);
    rect("blanks and tabs around the numbers", "Rectangle\n  3\t,\t4  \n10   ,12\n", a, b);
    rect("further lines ignored", "Rectangle\n3 , 4\n10 , 12\n5 , 5\nnotes: none\n,,\n", a, b);
    rect("first two fields of a corner line", "Rectangle\n3 , 4 , 5\n10 , 12\n", a, b);
    rect("fields beyond the second not read", "Rectangle\n3,4,x\n10,12,,\n", a, b);
    // The length is given because a QByteArray made from a plain literal would stop at the NUL: 10
    // + 6 + 8 bytes for the three lines and 1 for the NUL make 25.
    rect("NUL byte after the corners", QByteArray("Rectangle\n3 , 4\n10 , 12\n\0", 25), a, b);
    // The literal is split after \x9f because the following "e" would otherwise be taken as one
    // more hexadecimal digit. The same split is used in the refused polygon row below.
    rect("UTF-8 text after the corners",
         "Rectangle\n3 , 4\n10 , 12\nGr\xc3\xb6\xc3\x9f"
         "e\n",
         a, b);
    {
        // The 256 values include CR and LF, so the tail is several lines, not one.
        QByteArray everyByte = "Rectangle\n3 , 4\n10 , 12\n";
        for (int c = 0; c < 256; ++c)
            everyByte += char(c);
        rect("every byte value after the corners", everyByte, a, b);
    }
    rect("text after a comma in line 1", "Rectangle,by hand\n3 , 4\n10 , 12\n", a, b);
    // Corners are not sorted: the result keeps (10, 12) as the first point.
    rect("bottom-right corner first", "Rectangle\n10 , 12\n3 , 4\n", b, a);
    rect("negative numbers", "Rectangle\n-3 , 4\n10 , -12\n", QPoint(-3, 4), QPoint(10, -12));
    rect("plus sign", "Rectangle\n+3 , 4\n10 , +12\n", a, b);
    rect("minus zero", "Rectangle\n-0 , 4\n10 , 12\n", QPoint(0, 4), b);
    rect("32-bit limits", "Rectangle\n2147483647 , 0\n-2147483648 , 12\n", QPoint(2147483647, 0),
         QPoint(-2147483648, 12));
    poly("polygon example", "Polygon\n1,2\n5,2\n5,9\n", example);
    poly("polygon CR LF", "Polygon\r\n1,2\r\n5,2\r\n5,9\r\n", example);
    poly("polygon CR", "Polygon\r1,2\r5,2\r5,9", example);
    poly("polygon with blanks", "Polygon\n 1 , 2 \n5 ,2\n5, 9\n", example);
    // Two vertices are enough, since with the kind line they make the three lines a file must
    // have.
    poly("polygon of two vertices", "Polygon\n1,2\n5,9\n", Points{{1, 2}, {5, 9}});
    // Fields behind the second need not be numbers, so "x" and an empty field pass. They must
    // still be text, as a refused row below shows.
    poly("first two fields of each vertex line", "Polygon\n1,2,7\n5,2,x\n5,9,\n", example);

    other("lower case", "rectangle\n3 , 4\n10 , 12\n");
    other("trailing blank", "Rectangle \n3 , 4\n10 , 12\n");
    other("leading blank", " Polygon\n1,2\n5,2\n5,9\n");
    other("another name, lines that hold no numbers", "Circle\nfoo\nbar\n");
    // The first line is empty and therefore no known kind, and three lines meet the minimum, so
    // this is another kind rather than a refusal.
    other("three empty lines", "\n\n\n");
    other("blank before the comma of line 1", "Rectangle ,\n3 , 4\n10 , 12\n");
    // With an unknown kind the later lines are not checked for text.
    other("binary lines after another kind", "Circle\n\x01\x02\n\xff\xfe\n");

    refused("empty file", "", RoiFileRefusal::Empty, 0);
    refused("one line", "Rectangle\n", RoiFileRefusal::TooFewLines, 0);
    refused("two lines", "Rectangle\n3 , 4\n", RoiFileRefusal::TooFewLines, 0);
    refused("polygon of one vertex", "Polygon\n1,2\n", RoiFileRefusal::TooFewLines, 0);
    // Each CR LF is one line end. Counting CR and LF apart would give four lines and a different
    // result.
    refused("only line ends: two lines", "\r\n\r\n", RoiFileRefusal::TooFewLines, 0);
    // The number of lines is judged before the kind, so a short file is refused even if its kind
    // is unknown.
    refused("another kind of two lines", "Circle\n1,2\n", RoiFileRefusal::TooFewLines, 0);
    refused("3.0", "Rectangle\n3.0 , 4\n10 , 12\n", RoiFileRefusal::NotWholeNumber, 2);
    refused("0x10", "Rectangle\n3 , 4\n0x10 , 12\n", RoiFileRefusal::NotWholeNumber, 3);
    refused("1e3", "Polygon\n1,2\n1e3,2\n5,9\n", RoiFileRefusal::NotWholeNumber, 3);
    refused("empty field", "Polygon\n1,2\n5,2\n,5\n", RoiFileRefusal::NotWholeNumber, 4);
    // The comma makes a second field, which is empty. That is a bad number, whereas a line without
    // a comma has too few fields.
    refused("empty second field", "Rectangle\n3 ,\n10 , 12\n", RoiFileRefusal::NotWholeNumber, 2);
    refused("blank between sign and digits", "Rectangle\n- 3 , 4\n10 , 12\n", RoiFileRefusal::NotWholeNumber,
            2);
    refused("blank inside a number", "Rectangle\n3 , 4\n1 0 , 12\n", RoiFileRefusal::NotWholeNumber, 3);
    // Far more digits than 64 bits hold, so a conversion that wraps around instead of failing
    // would be noticed.
    refused("40 digits", "Rectangle\n3 , 4\n1234567890123456789012345678901234567890 , 12\n",
            RoiFileRefusal::NotWholeNumber, 3);
    // 2147483648 is one more than the largest int. The next row goes one below the smallest.
    refused("2^31", "Rectangle\n2147483648 , 4\n10 , 12\n", RoiFileRefusal::NotWholeNumber, 2);
    refused("-2^31 - 1", "Polygon\n1,2\n5,-2147483649\n5,9\n", RoiFileRefusal::NotWholeNumber, 3);
    refused("no comma", "Rectangle\n3 4\n10 , 12\n", RoiFileRefusal::TooFewFields, 2);
    refused("empty corner line", "Rectangle\n3 , 4\n\n10 , 12\n", RoiFileRefusal::TooFewFields, 3);
    refused("empty line after the vertices", "Polygon\n1,2\n5,2\n5,9\n\n", RoiFileRefusal::TooFewFields, 5);
    refused("empty second field of three", "Polygon\n1,2\n5,,7\n5,9\n", RoiFileRefusal::NotWholeNumber, 3);
    // The explicit length keeps the NUL in the data: 10 + 6 + 9 bytes make 25. Here the NUL is in
    // a line that is used, so it is refused, unlike the one behind the corners.
    refused("NUL byte in a corner line", QByteArray("Rectangle\n3 , 4\n10 , 12\0\n", 25),
            RoiFileRefusal::NotText, 3);
    refused("byte above 127 behind the fields of a vertex",
            "Polygon\n1,2\n5,2,Gr\xc3\xb6\xc3\x9f"
            "e\n5,9\n",
            RoiFileRefusal::NotText, 3);
    refused("binary byte after the kind of line 1", "Rectangle,\x01\n3 , 4\n10 , 12\n",
            RoiFileRefusal::NotText, 1);
    // The text check comes before the kind is compared. Otherwise the three extra bytes would make
    // this another kind.
    refused("byte order mark", "\xef\xbb\xbfRectangle\n3 , 4\n10 , 12\n", RoiFileRefusal::NotText, 1);
    // Tab is a control character that may stand around numbers; form feed is not.
    refused("form feed", "Polygon\n1,2\f\n5,2\n5,9\n", RoiFileRefusal::NotText, 2);
    QTest::newRow("10 kB of random bytes")
        << randomBytes(10 * 1024) << RoiFileKind::Refused << Points{} << RoiFileRefusal::NotText << 1;
}

// All four fields are compared, so a row also fixes what must stay empty or zero in its result.
void TestRoiFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(RoiFileKind, kind);
    QFETCH(Points, points);
    QFETCH(RoiFileRefusal, refusal);
    QFETCH(int, line);
    const RoiFileContent c = core::parseRoiFile(bytes);
    QCOMPARE(c.kind, kind);
    QCOMPARE(c.points, points);
    QCOMPARE(c.refusal, refusal);
    QCOMPARE(c.line, line);
}

void TestRoiFile::lineAndSizeLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RoiFileKind>("kind");
    QTest::addColumn<RoiFileRefusal>("refusal");

    const QByteArray head = "Rectangle\n3 , 4\n10 , 12\n";
    // Puts one more short line behind the long one, so the long line is ended by its line end and
    // not by the end of the data.
    const auto longLine = [&head](int length, const char *end) {
        return head + QByteArray(length, 'a') + end + "b\n";
    };
    QTest::newRow("line of 1 MB") << longLine(kMB, "\n") << RoiFileKind::Rectangle << RoiFileRefusal::None;
    // The line end is not part of the length: with CR LF this line takes 1 MB + 2 bytes and still
    // passes.
    QTest::newRow("line of 1 MB before CR LF")
        << longLine(kMB, "\r\n") << RoiFileKind::Rectangle << RoiFileRefusal::None;
    // The length limit also holds for lines behind the corners, whose content a rectangle
    // otherwise ignores.
    QTest::newRow("line of 1 MB + 1")
        << longLine(kMB + 1, "\n") << RoiFileKind::Refused << RoiFileRefusal::LineTooLong;
    QTest::newRow("last line of 1 MB + 1 without line end")
        << head + QByteArray(kMB + 1, 'a') << RoiFileKind::Refused << RoiFileRefusal::LineTooLong;

    // Exactly 16 MB of short lines, then one byte more.
    QByteArray full = head;
    // 1023 bytes and one LF make pieces of 1024, far below the line limit, so the size limit alone
    // decides these rows.
    const QByteArray filler(1023, 'x');
    while (full.size() + 1024 <= 16 * kMB)
        full += filler + '\n';
    // After 24 bytes of head and 16383 pieces, 1000 bytes are left, too few for another piece.
    // They are filled with line ends, which a rectangle ignores.
    full += QByteArray(16 * kMB - full.size(), '\n');
    QCOMPARE(full.size(), 16 * kMB);
    QTest::newRow("16 MB") << full << RoiFileKind::Rectangle << RoiFileRefusal::None;
    QTest::newRow("16 MB + 1") << full + '\n' << RoiFileKind::Refused << RoiFileRefusal::TooLarge;
    // This breaks both limits. The size is judged first, so the refusal is TooLarge.
    QTest::newRow("one line of 20 MB")
        << QByteArray(20 * kMB, 'a') << RoiFileKind::Refused << RoiFileRefusal::TooLarge;
}

void TestRoiFile::lineAndSizeLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(RoiFileKind, kind);
    QFETCH(RoiFileRefusal, refusal);
    const RoiFileContent c = core::parseRoiFile(bytes);
    QCOMPARE(c.kind, kind);
    QCOMPARE(c.refusal, refusal);
    if (refusal == RoiFileRefusal::LineTooLong)
        QCOMPARE(c.line, 4);
    if (kind == RoiFileKind::Rectangle)
        QCOMPARE(c.points, (Points{{3, 4}, {10, 12}}));
}

// --- Layer check -----------------------------------------------------------------------------------

void TestRoiFile::fitsLayer_data()
{
    // Valid pixels are x from 0 to 99 and y from 0 to 49. Several rows go just one step beyond one
    // of these bounds.
    QTest::addColumn<RoiFileContent>("content"); // on a layer of 100 columns and 50 rows
    QTest::addColumn<bool>("fits");
    QTest::newRow("rectangle up to x = 99, y = 49") << rectangle({0, 0}, {99, 49}) << true;
    QTest::newRow("rectangle to x = 100") << rectangle({0, 0}, {100, 20}) << false;
    QTest::newRow("rectangle to y = 50") << rectangle({0, 0}, {20, 50}) << false;
    QTest::newRow("rectangle from x = -1") << rectangle({-1, 0}, {20, 20}) << false;
    QTest::newRow("rectangle from y = -1") << rectangle({0, -1}, {20, 20}) << false;
    QTest::newRow("bottom-right first") << rectangle({10, 12}, {3, 4}) << true;
    // The two corners are tested against different bounds: the first must not be negative, the
    // second must not pass the last column or row. These two rows keep that rule fixed, so sorting
    // the corners before the check would fail them.
    QTest::newRow("first corner beyond the layer: only its lower bound counts")
        << rectangle({500, 500}, {3, 4}) << true;
    QTest::newRow("second corner negative: only its upper bound counts")
        << rectangle({0, 0}, {-5, -5}) << true;
    QTest::newRow("polygon inside") << polygon({{0, 0}, {99, 0}, {99, 49}}) << true;
    // Unlike rectangle corners, each vertex is held to the lower and the upper bounds.
    QTest::newRow("polygon, one vertex at x = 100") << polygon({{0, 0}, {100, 0}, {99, 49}}) << false;
    QTest::newRow("polygon, one vertex at y = 50") << polygon({{0, 0}, {10, 50}, {99, 49}}) << false;
    QTest::newRow("polygon, one vertex at x = -1") << polygon({{0, 0}, {10, 10}, {-1, 49}}) << false;
    // Content of another kind has no points to place, so the layer check lets it pass.
    RoiFileContent other;
    other.kind = RoiFileKind::OtherKind;
    QTest::newRow("another kind") << other << true;
}

void TestRoiFile::fitsLayer()
{
    QFETCH(RoiFileContent, content);
    QFETCH(bool, fits);
    // Columns come before rows in the call. Swapping 100 and 50 would change the results of
    // several rows.
    QCOMPARE(core::fitsLayer(content, 100, 50), fits);
}

// --- Files -----------------------------------------------------------------------------------------

void TestRoiFile::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RoiFileKind>("kind");
    QTest::addColumn<RoiFileRefusal>("refusal");
    QTest::addColumn<int>("line");
    // Four lines, so the line put behind it is number 5.
    const QByteArray head = "Polygon\r\n1,2\r\n5,2\r\n5,9\r\n";
    QTest::newRow("polygon") << head << RoiFileKind::Polygon << RoiFileRefusal::None << 0;
    QTest::newRow("zero bytes") << QByteArray() << RoiFileKind::Refused << RoiFileRefusal::Empty << 0;
    QTest::newRow("10 kB of random bytes")
        << randomBytes(10 * 1024) << RoiFileKind::Refused << RoiFileRefusal::NotText << 1;
    // Long lines across the pieces the file is read in, counted after CR LF, CR and LF line ends.
    QTest::newRow("line of 1 MB") << head + QByteArray(kMB, 'a') + "\r\n"
                                  << RoiFileKind::Refused << RoiFileRefusal::TooFewFields << 5;
    QTest::newRow("line of 1 MB + 1 after CR LF")
        << head + QByteArray(kMB + 1, 'a') << RoiFileKind::Refused << RoiFileRefusal::LineTooLong << 5;
    QTest::newRow("line of 1 MB + 1 after CR") << "Polygon\r1,2\r\r" + QByteArray(kMB + 1, 'a')
                                               << RoiFileKind::Refused << RoiFileRefusal::LineTooLong << 4;
    QTest::newRow("one line of 20 MB")
        << QByteArray(20 * kMB, 'a') << RoiFileKind::Refused << RoiFileRefusal::TooLarge << 0;
}

void TestRoiFile::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(RoiFileKind, kind);
    QFETCH(RoiFileRefusal, refusal);
    QFETCH(int, line);
    // The folder and its files are removed when this object goes out of scope, also when a failed
    // comparison leaves the function early.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roi.txt"));
    harness::writeBytes(path, bytes);
    const RoiFileContent c = core::readRoiFile(path);
    QCOMPARE(c.kind, kind);
    QCOMPARE(c.refusal, refusal);
    QCOMPARE(c.line, line);
    // Whatever the reader refuses or accepts, the parser decides the same way.
    if (refusal != RoiFileRefusal::LineTooLong && refusal != RoiFileRefusal::TooLarge) {
        // The points have no column in this table, so they are checked through the parser's result
        // for the same bytes. Rows that hit a limit are left out.
        const RoiFileContent parsed = core::parseRoiFile(bytes);
        QCOMPARE(c.kind, parsed.kind);
        QCOMPARE(c.points, parsed.points);
    }
}

void TestRoiFile::largeFilesAreNotReadWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RoiFileRefusal>("refusal");
    // The most bytes the counter may grow by during one call of readRoiFile.
    QTest::addColumn<qint64>("mostRead");
    QTest::newRow("20 MB: refused from its size")
        << QByteArray(20 * kMB, 'a') << RoiFileRefusal::TooLarge << qint64(64 * 1024);
    QTest::newRow("one line of 10 MB: reading stops after 1 MB")
        << "Rectangle\n3 , 4\n" + QByteArray(10 * kMB, '7') << RoiFileRefusal::LineTooLong
        << qint64(kMB + 256 * 1024);
}

void TestRoiFile::largeFilesAreNotReadWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(RoiFileRefusal, refusal);
    QFETCH(qint64, mostRead);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    harness::writeBytes(path, bytes);
    // Taken after the file is written, so nothing but the call under test lies between the two
    // counts.
    const std::optional<qint64> before = bytesReadByProcess();
    if (!before)
        QSKIP("The system does not count the bytes a process reads.");
    const RoiFileContent c = core::readRoiFile(path);
    const std::optional<qint64> after = bytesReadByProcess();
    QCOMPARE(c.kind, RoiFileKind::Refused);
    QCOMPARE(c.refusal, refusal);
    QVERIFY(after);
    // The difference also holds the reads of the counter file itself, which is one reason why the
    // limits leave some room. On failure the message gives the number of bytes.
    QVERIFY2(*after - *before <= mostRead, QByteArray::number(*after - *before).constData());
}

void TestRoiFile::unreadableFiles_data()
{
    // A value starting with "/" is used as the path itself. The others tell the test what to
    // create in its temporary folder.
    QTest::addColumn<QString>("kind"); // what stands at the path
    QTest::addColumn<RoiFileRefusal>("refusal");
    QTest::addColumn<int>("systemError");
    QTest::newRow("missing") << "nothing" << RoiFileRefusal::Unreadable << ENOENT;
    QTest::newRow("in a missing folder") << "nothing/below" << RoiFileRefusal::Unreadable << ENOENT;
    QTest::newRow("a folder") << "folder" << RoiFileRefusal::NotRegularFile << 0;
    // A pipe nobody writes to would hold an open for reading forever.
    QTest::newRow("a pipe without a writer") << "fifo" << RoiFileRefusal::NotRegularFile << 0;
    // Opening a device would succeed and give zero bytes, so the result must come from the type of
    // the file and not from its content.
    QTest::newRow("a device") << "/dev/null" << RoiFileRefusal::NotRegularFile << 0;
}

void TestRoiFile::unreadableFiles()
{
    QFETCH(QString, kind);
    QFETCH(RoiFileRefusal, refusal);
    QFETCH(int, systemError);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("roi"));
    // "nothing" matches none of the branches, so the path stays missing. For "nothing/below" the
    // parent folder is missing as well.
    if (kind.startsWith(QLatin1Char('/')))
        path = kind;
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("roi")));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("nothing/below"))
        path += QStringLiteral("/below.txt");
    const RoiFileContent c = core::readRoiFile(path); // returns at once for the pipe, or never
    QCOMPARE(c.kind, RoiFileKind::Refused);
    QCOMPARE(c.refusal, refusal);
    // The system error is ENOENT where opening fails and 0 where the path exists but is no regular
    // file. openFailed must agree with it.
    QCOMPARE(c.systemError, systemError);
    QCOMPARE(c.openFailed, systemError != 0);
}

// --- Saving ----------------------------------------------------------------------------------------

void TestRoiFile::saveReplacesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roi.txt"));
    // The old content is much longer than the new text, so writing over it without cutting it off
    // would leave a tail of "x".
    harness::writeBytes(path, QByteArray(5000, 'x'));
    QCOMPARE(core::saveRoiFile(path, ROIType::Polygon, {{1, 2}, {5, 2}, {5, 9}}), core::SaveStatus::Ok);
    QCOMPARE(harness::readBytes(path), core::roiFileText(ROIType::Polygon, {{1, 2}, {5, 2}, {5, 9}}));
}

void TestRoiFile::failedSaveKeepsTheOldContent_data()
{
    // The byte count handed to harness::failAfter for the device that the save writes to.
    QTest::addColumn<qint64>("limit");
    // Taken from the writer, so the last row stays one byte short if the layout changes. With LF
    // line ends the size is 24 and the limit 23.
    const qint64 size = core::roiFileText(ROIType::Rectangle, {{3, 4}, {10, 12}}).size();
    QTest::newRow("nothing written") << qint64(0);
    // "Rectangle" and its LF are 10 bytes.
    QTest::newRow("kind line only") << qint64(10);
    QTest::newRow("all but the last byte") << size - 1;
}

void TestRoiFile::failedSaveKeepsTheOldContent()
{
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roi.txt"));
    const QByteArray old = "Polygon\n1,2\n5,2\n5,9\n";
    harness::writeBytes(path, old);
    // The last argument replaces the output device, so the error strikes during writing without a
    // full disk.
    QCOMPARE(core::saveRoiFile(path, ROIType::Rectangle, {{3, 4}, {10, 12}}, harness::failAfter(limit)),
             core::SaveStatus::WriteFailed);
    QCOMPARE(harness::readBytes(path), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("roi.txt")});
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRoiFile)
#include "tst_roifile.moc"
