// ImageJ's ROI files and ROI sets: what a RoiSet.zip that ImageJ wrote imports as, the rectangles' numbers
// against ImageJ's own measurements, zips exported and read again, the refusals of the decoder and of the
// zip reader, files recognised by content, and an exported zip as ImageJ's ROI Manager opens it.
#include "TestFiles.h"
#include "image/ImageReader.h"
#include "model/Results.h"
#include "roi/ImageJRoi.h"
#include "roi/ImageJZip.h"
#include "roi/ROI.h"
#include "roi/RecordRois.h"
#include "roi/RoiRecord.h"
#include "roi/RoiSet.h"
#include "roi/RoiSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>

using core::ImageJExportRefusal;
using core::ImageJRefusal;
using core::ImageJShape;
using core::ImageJZipRefusal;
using core::RoiRecord;
using core::RoiRecordKind;
using Points = QVector<QPointF>;
using Records = QVector<RoiRecord>;

// Checks how ImageJ's ROI files and zips are decoded, written and recognised, mostly through
// tables in which each _data function lists inputs with the result expected for them. Real
// fixtures supply what ImageJ wrote and measured, while the awkward cases are made by patching
// single bytes of a real entry or by packing small zips in memory. Export tests send records
// through the writer and then through the reader, so the two must agree with each other as well as
// with the kept fixtures. The metatype declarations let the enums and records serve as table
// columns. No test leaves state for another: files that are written go to a temporary folder of
// their own.
Q_DECLARE_METATYPE(ImageJShape)
Q_DECLARE_METATYPE(ImageJRefusal)
Q_DECLARE_METATYPE(ImageJZipRefusal)
Q_DECLARE_METATYPE(ImageJExportRefusal)
Q_DECLARE_METATYPE(RoiRecord)
Q_DECLARE_METATYPE(core::RoiSourceFormat)
Q_DECLARE_METATYPE(core::RoiFileRefusal)

namespace {

// The build passes the folder in as a string literal, which is joined to "/imagej/" at compile
// time. The slash at the end is needed because file names are appended directly.
const QString kData = QStringLiteral(TARVEX_TEST_DATA "/imagej/");

// Takes a name relative to the ImageJ fixture folder and gives the content as raw bytes, so the
// same helper serves zips and text tables.
QByteArray fixture(const QString &name)
{
    return harness::readBytes(kData + name);
}

/// The rows of a tab-separated file after its header, each split into its fields.
QVector<QStringList> tsvRows(const QString &name)
{
    QVector<QStringList> rows;
    const QList<QByteArray> lines = fixture(name).split('\n');
    // Starting at 1 leaves the header out, and the check for empty lines drops the empty piece
    // that split() gives after a final line break. Row k is therefore the k-th data line, which
    // polygonsCountPixelsByTheirOwnRule relies on when it takes a row by its index.
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            rows << QString::fromUtf8(lines[i]).split(QLatin1Char('\t'));
    return rows;
}

/// A zip of the given entries (name, content), written with libzip; empty content with a name ending in
/// "/" makes a directory.
QByteArray makeZip(const QVector<QPair<QString, QByteArray>> &entries, const char *password = nullptr)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that libzip can write to, so the archive is built in memory without a
    // file.
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // The archive takes over the reference to the source when it opens and drops it in zip_close.
    // This second reference keeps the written bytes reachable afterwards; zip_source_free below
    // gives it back.
    zip_source_keep(target);
    for (const auto &[name, bytes] : entries) {
        if (name.endsWith(QLatin1Char('/'))) {
            // Directories have no content to add, so the name alone is stored and the loop moves
            // on.
            zip_dir_add(archive, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The last argument 0 tells libzip that it does not own the buffer. It keeps only the
        // pointer and reads the data in zip_close, so the caller's entries must stay alive and
        // unchanged until then.
        zip_source_t *s = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        // A libzip built without encryption fails here. The empty result tells zipRefusals_data to
        // leave its encrypted row out instead of failing.
        if (password && zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, password) != 0)
            return QByteArray();
    }
    // Packing and writing happen in this call; before it the target holds no archive. The source
    // is then opened again as input to find its size and copy the bytes out.
    if (zip_close(archive) != 0)
        return QByteArray();
    zip_stat_t stat;
    zip_source_open(target);
    zip_source_stat(target, &stat);
    QByteArray out(int(stat.size), '\0');
    zip_source_read(target, out.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

/// The bytes of the entry `name` of ImageJ's own set, as ImageJ wrote them.
QByteArray imageJEntry(const QString &name)
{
    const QByteArray zipBytes = fixture(QStringLiteral("RoiSet.zip"));
    // The source points into zipBytes without copying it, so that array has to outlive the
    // archive.
    zip_source_t *source =
        zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, nullptr);
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, nullptr);
    if (!archive)
        return QByteArray();
    QByteArray out;
    zip_stat_t stat;
    // A name that is not in the zip leaves the result empty, which callers have to check, as
    // decodesAndRefuses_data does before it patches the bytes.
    if (zip_stat(archive, name.toUtf8().constData(), 0, &stat) == 0) {
        zip_file_t *file = zip_fopen_index(archive, stat.index, 0);
        out.resize(int(stat.size));
        // A short or failed read clears the result, so a caller gets the whole entry or nothing.
        if (zip_fread(file, out.data(), stat.size) != zip_int64_t(stat.size))
            out.clear();
        zip_fclose(file);
    }
    // Closes the archive without writing anything back and releases its source with it.
    zip_discard(archive);
    return out;
}

// Writes the low 16 bits of v, high byte first, as ImageJ stores its numbers. The masks let one
// helper serve signed and unsigned fields: 33000 becomes the bytes 80 e8, which a signed reader
// would take for -32536. Both bytes must already lie inside the array.
void put16(QByteArray &b, int at, int v)
{
    b[at] = char((v >> 8) & 0xff);
    b[at + 1] = char(v & 0xff);
}

// Stores the bit pattern of the float as two big-endian halves, so 1.5f becomes 3f c0 00 00.
// Copying through memcpy keeps NaN and infinity as they are, which the refusal rows need.
void putFloat(QByteArray &b, int at, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    put16(b, at, int(bits >> 16));
    put16(b, at + 2, int(bits & 0xffff));
}

// The corners are the top-left pixel and the point just past the bottom-right one, so {0, 0}, {1,
// 1} is a single pixel. Setting real marks corners that need not be whole numbers and are rounded
// on export.
RoiRecord rect(QPointF a, QPointF b, const QString &name = QString(), bool real = false)
{
    return {RoiRecordKind::Rectangle, name, {a, b}, real};
}

// The vertices are taken unchecked, so that the export tests can also build polygons with no
// vertex or with too many.
RoiRecord poly(const Points &vertices, const QString &name = QString())
{
    return {RoiRecordKind::Polygon, name, vertices, false};
}

// A line is held by its two end points in drawing order, and unlike a rectangle's second corner
// its second end belongs to it.
RoiRecord line(QPointF a, QPointF b, const QString &name = QString())
{
    return {RoiRecordKind::Line, name, {a, b}, false};
}

// Listing a zip with ImageJ needs its jar, a Java runtime and xvfb-run, which supplies a virtual
// display. If one of them is missing the live part of exportOpensInImageJ is skipped, not failed.
bool imageJInstalled()
{
    return QFile::exists(QStringLiteral("/usr/share/java/ij.jar")) &&
           !QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty();
}

} // namespace

// Qt Test calls the private slots in the order declared here. A slot with a partner ending in
// _data runs once for each row of that table, and QFETCH picks the columns by name and type, so
// both must match the addColumn calls.
class TestImageJ : public QObject {
    Q_OBJECT
private slots:
    void importsImageJsSet_data();
    void importsImageJsSet();
    void readsImageJsSetByContent();
    void readsASingleRoiFile();
    void rectanglesMeasureAsInImageJ();
    void polygonsCountPixelsByTheirOwnRule_data();
    void polygonsCountPixelsByTheirOwnRule();

    void decodesAndRefuses_data();
    void decodesAndRefuses();

    void exportedZipReadsBack();
    void entryNamesAreUnique_data();
    void entryNamesAreUnique();
    void exportRefusals_data();
    void exportRefusals();

    void zipRefusals_data();
    void zipRefusals();

    void formatsRecognisedByContent_data();
    void formatsRecognisedByContent();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();

    void exportOpensInImageJ();
};

// --- ImageJ's own files ----------------------------------------------------------------------------

void TestImageJ::importsImageJsSet_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<ImageJShape>("shape");
    QTest::addColumn<QString>("name");
    QTest::addColumn<RoiRecord>("record"); // kind and points; none for a skipped shape
    // The name is given once and used twice, for the decoded ROI and for the record made from it,
    // since the test compares both. The entry name also serves as the row's name.
    const auto row = [](const char *entry, ImageJShape shape, const char *name, RoiRecordKind kind,
                        const Points &points) {
        QTest::newRow(entry) << QString::fromUtf8(entry) << shape << QString::fromUtf8(name)
                             << RoiRecord{kind, QString::fromUtf8(name), points, false};
    };
    // The default record has no points, and importsImageJsSet reads that as "recognised but not
    // imported". The shape and the name must still be decoded.
    const auto skipped = [](const char *entry, ImageJShape shape, const char *name) {
        QTest::newRow(entry) << QString::fromUtf8(entry) << shape << QString::fromUtf8(name) << RoiRecord{};
    };
    using K = RoiRecordKind;
    row("cell A.roi", ImageJShape::Rectangle, "cell A", K::Rectangle, {{10, 20}, {40, 60}});
    // makeRectangle(50.5, 60.25, 20.5, 10.75): ImageJ's bounds hold the pixels it measures.
    row("0065-0060.roi", ImageJShape::Rectangle, "0065-0060", K::Rectangle, {{50, 60}, {71, 71}});
    // The second corner equals the image size of 320 x 256. This is the largest corner that still
    // fits, and readsImageJsSetByContent uses the same rectangle to test the limit from both
    // sides.
    row("corner.roi", ImageJShape::Rectangle, "corner", K::Rectangle, {{300, 200}, {320, 256}});
    row("triangle.roi", ImageJShape::Polygon, "triangle", K::Polygon, {{100, 100}, {160, 110}, {120, 170}});
    // Sub-pixel vertices (180.75, 120.5), (230.5, 118.25), (215.25, 160.75), (185.9, 150.1), truncated.
    row("subpixel_polygon.roi", ImageJShape::Polygon, "subpixel_polygon", K::Polygon,
        {{180, 120}, {230, 118}, {215, 160}, {185, 150}});
    // Freehand and traced outlines are stored as vertex lists, so they import as ordinary
    // polygons; the shape column alone keeps the difference.
    row("0165-0036.roi", ImageJShape::Freehand, "0165-0036", K::Polygon,
        {{20, 150}, {35, 140}, {50, 145}, {58, 160}, {52, 180}, {40, 190}, {25, 185}, {15, 170}});
    row("0195-0255.roi", ImageJShape::Traced, "0195-0255", K::Polygon,
        {{240, 180}, {260, 180}, {260, 190}, {270, 190}, {270, 210}, {250, 210}, {250, 200}, {240, 200}});
    row("profile.roi", ImageJShape::Line, "profile", K::Line, {{5, 250}, {310, 5}});
    skipped("0050-0225.roi", ImageJShape::Oval, "0050-0225");
    skipped("0200-0150.roi", ImageJShape::Point, "0200-0150");
    skipped("0220-0075.roi", ImageJShape::Polyline, "0220-0075");
    skipped("0230-0120.roi", ImageJShape::Angle, "0230-0120");
    skipped("0015-0165.roi", ImageJShape::Composite, "0015-0165");
    row("large polygon.roi", ImageJShape::Polygon, "large polygon", K::Polygon,
        {{20, 5}, {300, 15}, {312, 240}, {150, 251}, {8, 200}});
}

void TestImageJ::importsImageJsSet()
{
    QFETCH(QString, entry);
    QFETCH(ImageJShape, shape);
    QFETCH(QString, name);
    QFETCH(RoiRecord, record);
    const core::ImageJZipContent zip = core::parseImageJZip(fixture(QStringLiteral("RoiSet.zip")));
    QCOMPARE(zip.refusal, ImageJZipRefusal::None);
    // The set holds 9 shapes that import and 5 that are skipped, one for each row of the table. A
    // skipped shape stays in the entry list here, unlike in the records of a RoiSource.
    QCOMPARE(zip.entries.size(), 14);
    // The entry is looked up by name, so a row does not depend on its place in the zip.
    const auto it = std::find_if(zip.entries.begin(), zip.entries.end(),
                                 [&](const core::ImageJZipEntry &e) { return e.name == entry; });
    QVERIFY(it != zip.entries.end());
    QCOMPARE(it->roi.refusal, ImageJRefusal::None);
    QCOMPARE(it->roi.shape, shape);
    QCOMPARE(it->roi.name, name);
    // Whether points are expected decides both checks: importsShape must say the same as the
    // table, and a record must exist in just those cases. A shape added to one side alone fails
    // here.
    QCOMPARE(core::importsShape(shape), !record.points.isEmpty());
    QCOMPARE(it->roi.record.has_value(), !record.points.isEmpty());
    if (it->roi.record) {
        QCOMPARE(it->roi.record->kind, record.kind);
        QCOMPARE(it->roi.record->name, record.name);
        QCOMPARE(it->roi.record->points, record.points);
        QVERIFY(!it->roi.record->realCorners);
        // Every imported shape lies on the 320 x 256 image, the rectangle "corner" up to its last pixel.
        QVERIFY(core::fitsLayer(*it->roi.record, 320, 256));
    }
}

void TestImageJ::readsImageJsSetByContent()
{
    QTemporaryDir dir;
    // The misleading ending shows that the content decides the format, not the file name.
    const QString path = dir.filePath(QStringLiteral("experiment.dat"));
    QVERIFY(QFile::copy(kData + QStringLiteral("RoiSet.zip"), path));
    const core::RoiSource source = core::readRoiSource(path);
    QCOMPARE(source.format, core::RoiSourceFormat::ImageJZip);
    QVERIFY(source.problem.isEmpty());
    // Nine records and five skipped shapes make up the 14 entries of the zip. The records are
    // numbered without the skipped ones, and entries runs parallel to records: "large polygon" is
    // entry 13 of the zip but record 8.
    QCOMPARE(source.records.size(), 9);
    QCOMPARE(source.entries.value(7), QStringLiteral("profile.roi"));
    QCOMPARE(source.records[7].kind, RoiRecordKind::Line);
    QCOMPARE(source.skipped.size(), 5);
    QCOMPARE(source.skipped[0].entry, QStringLiteral("0050-0225.roi"));
    QCOMPARE(source.skipped[0].shape, ImageJShape::Oval);
    // Record 2 is "corner", whose right edge is x = 320. It fits a layer of 320 columns because
    // that edge is exclusive, and one column less must refuse it.
    QVERIFY(source.fits(2, 320, 256));
    QVERIFY(!source.fits(2, 319, 256));
}

void TestImageJ::readsASingleRoiFile()
{
    const core::RoiSource source = core::readRoiSource(kData + QStringLiteral("subpixel_polygon.roi"));
    QCOMPARE(source.format, core::RoiSourceFormat::ImageJRoi);
    QVERIFY(source.problem.isEmpty());
    QCOMPARE(source.records.size(), 1);
    QCOMPARE(source.records[0].kind, RoiRecordKind::Polygon);
    // This file carries no name of its own, and the name stays empty instead of being taken from
    // the file name.
    QCOMPARE(source.records[0].name, QString());
    QCOMPARE(source.records[0].points, (Points{{180, 120}, {230, 118}, {215, 160}, {185, 150}}));
}

// The rectangles ImageJ measured on the image it wrote: the same area, min, mean, max and sd.
void TestImageJ::rectanglesMeasureAsInImageJ()
{
    const core::ImageStack stack = core::readImageFile(kData + QStringLiteral("image.tif"));
    QCOMPARE(stack.cols(), 320);
    QCOMPARE(stack.rows(), 256);
    const core::ImageJZipContent zip = core::parseImageJZip(fixture(QStringLiteral("RoiSet.zip")));
    // Counted and checked after the loop, because a table without rectangle rows would otherwise
    // pass without comparing anything.
    int rectangles = 0;
    for (const QStringList &m : tsvRows(QStringLiteral("imagej_measurements.tsv"))) {
        // Column 0 of ImageJ's table is the entry's index in the zip, counted from 0. The name is
        // compared before shapes are filtered, so each row is checked to belong to its entry, even
        // those that are not rectangles.
        const core::ImageJRoi &roi = zip.entries.at(m[0].toInt()).roi;
        QCOMPARE(roi.name, m[1]);
        if (roi.shape != ImageJShape::Rectangle)
            continue;
        ++rectangles;
        const std::unique_ptr<ROI> r = core::makeRoi(*roi.record, 1);
        QVERIFY(core::fitsLayer(*roi.record, stack.cols(), stack.rows()));
        // One set of samples comes back for each layer, and the first one is measured. The fit is
        // checked beforehand, so the rectangle is known to lie on the image before its pixels are
        // read.
        const std::vector<ROI::Values> samples = r->shapeSamples(stack);
        const std::optional<core::RoiLayerStats> s = core::roiLayerStats(samples[0], *r, r->shapeRegion(), 0);
        QVERIFY(s);
        QCOMPARE(double(s->count), m[7].toDouble());
        QCOMPARE(r->getArea(), m[7].toDouble());
        QCOMPARE(double(s->min), m[8].toDouble());
        QCOMPARE(s->mean, m[9].toDouble()); // exactly: both are the double nearest to sum / count
        QCOMPARE(double(s->max), m[10].toDouble());
        // Rounding differs with the order of the sums behind a standard deviation, so this one
        // value gets a relative tolerance of 1e-12 where the others must match exactly.
        QVERIFY2(std::abs(*s->sd - m[11].toDouble()) <= 1e-12 * *s->sd,
                 qPrintable(QStringLiteral("sd %1 against ImageJ's %2").arg(*s->sd, 0, 'g', 17).arg(m[11])));
    }
    QCOMPARE(rectangles, 3);
}

// ImageJ counts a pixel whose centre lies inside a polygon; Tarvex one whose top-left point the outline
// contains, the outline itself included. The counts of the user's guide: the traced shape, whose outline
// runs along pixel edges, holds 720 pixels in Tarvex and 700 in ImageJ (Tarvex adds the 20 pixels right of
// and below its two inner edges), the large polygon 66,630 against 66,232.
void TestImageJ::polygonsCountPixelsByTheirOwnRule_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tarvex");
    QTest::addColumn<int>("imagej");
    // ImageJ's 700 is the plain area of the outline: its bounds are 30 x 30 = 900 pixels, less the
    // two missing corners of 10 x 10 each. The first number in each row is the entry's index in
    // the zip as well as the row in the measurements.
    QTest::newRow("traced shape") << 6 << QStringLiteral("0195-0255") << 720 << 700;
    QTest::newRow("large polygon") << 13 << QStringLiteral("large polygon") << 66630 << 66232;
}

void TestImageJ::polygonsCountPixelsByTheirOwnRule()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(int, tarvex);
    QFETCH(int, imagej);
    const core::ImageJZipContent zip = core::parseImageJZip(fixture(QStringLiteral("RoiSet.zip")));
    // value() gives an empty row when the index is out of range, so a shortened table fails in the
    // comparison of names below instead of stopping the program.
    const QStringList measured = tsvRows(QStringLiteral("imagej_measurements.tsv")).value(index);
    QCOMPARE(measured.value(1), name);
    QCOMPARE(measured.value(7).toInt(), imagej);
    QCOMPARE(int(core::makeRoi(*zip.entries.at(index).roi.record, 1)->getArea()), tarvex);
}

// --- Decoding --------------------------------------------------------------------------------------

void TestImageJ::decodesAndRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ImageJRefusal>("refusal");
    QTest::addColumn<ImageJShape>("shape");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Points>("points");

    // Real bytes are the base of nearly all rows. The layout they rely on is a header of 64 bytes,
    // then three x and three y offsets of 2 bytes each (12 bytes), then a second header of 64
    // bytes that leads to the name.
    const QByteArray triangle = imageJEntry(QStringLiteral("triangle.roi")); // 3 whole vertices, a name
    QVERIFY(!triangle.isEmpty());
    const auto ok = [](const char *row, const QByteArray &b, ImageJShape shape, const QString &name,
                       const Points &p) {
        QTest::newRow(row) << b << ImageJRefusal::None << shape << name << p;
    };
    // The shape, name and points here only fill the columns: decodesAndRefuses stops after the
    // refusal and the missing record.
    const auto refused = [](const char *row, const QByteArray &b, ImageJRefusal why) {
        QTest::newRow(row) << b << why << ImageJShape::Other << QString() << Points{};
    };
    const Points vertices{{100, 100}, {160, 110}, {120, 170}};
    ok("polygon", triangle, ImageJShape::Polygon, QStringLiteral("triangle"), vertices);

    refused("no bytes", QByteArray(), ImageJRefusal::NotImageJ);
    refused("another magic", "Ioux" + triangle.mid(4), ImageJRefusal::NotImageJ);
    // One byte less than the header. The next row has the whole header but 11 of the 12 vertex
    // bytes, so each limit is tested just below it.
    refused("header cut short", triangle.left(63), ImageJRefusal::Truncated);
    refused("vertices cut short", triangle.left(64 + 11), ImageJRefusal::Truncated);
    {
        QByteArray b = triangle;
        // Bytes 16 and 17 hold the number of vertices. A polygon that claims none is refused even
        // though vertex bytes follow.
        put16(b, 16, 0);
        refused("no vertex", b, ImageJRefusal::NoVertices);
    }
    {
        // The name's offset and length lie beyond the file: no name.
        QByteArray b = triangle.left(64 + 12 + 64);
        ok("name beyond the end", b, ImageJShape::Polygon, QString(), vertices);
        // Now the second header itself is cut after 10 of its 64 bytes. The name is optional, so
        // this costs the name and not the polygon.
        b = triangle.left(64 + 12 + 10);
        ok("second header beyond the end", b, ImageJShape::Polygon, QString(), vertices);
    }
    {
        // A high surrogate without its low one, a letter and a pair that is one character.
        QByteArray b = triangle.left(64 + 12 + 64);
        // Sets the name's length to 4 UTF-16 units, matching the 8 bytes appended where the
        // cut-off name began. D800 has no partner and becomes U+FFFD, 0041 is A, and D83D DE00
        // together make U+1F600.
        b[64 + 12 + 23] = 4;
        b += QByteArray("\xd8\x00\x00\x41\xd8\x3d\xde\x00", 8);
        ok("lone surrogate", b, ImageJShape::Polygon, QStringLiteral("\ufffdA\U0001F600"), vertices);
    }
    {
        // Sub-pixel vertices: the floats, truncated toward zero; not a finite number: refused.
        QByteArray b = triangle.left(64 + 12);
        // Marks the file as having sub-pixel vertices, which follow the 12 bytes of whole offsets:
        // first the three x values, then the three y values. Thus -1.5 and 0.5 give (-1, 0), 2.9
        // and 3.99 give (2, 3), and 7.0 and 65536.5 give (7, 65536). These floats are positions in
        // the image, not offsets from the bounds.
        put16(b, 50, 128);
        for (const float f : {-1.5f, 2.9f, 7.0f, 0.5f, 3.99f, 65536.5f}) {
            b.append(4, '\0');
            putFloat(b, b.size() - 4, f);
        }
        ok("sub-pixel vertices", b, ImageJShape::Polygon, QString(), {{-1, 0}, {2, 3}, {7, 65536}});
        // Replaces the second x value alone: one bad coordinate refuses the whole shape. The next
        // row keeps that NaN but lacks the last byte, and the missing data is what gets reported.
        putFloat(b, 64 + 12 + 4, std::numeric_limits<float>::quiet_NaN());
        refused("NaN vertex", b, ImageJRefusal::BadCoordinate);
        refused("sub-pixel vertices cut short", b.left(b.size() - 1), ImageJRefusal::Truncated);
    }
    {
        // The 16-bit sides of a shape beyond x = 32767: its extent counts unsigned.
        QByteArray b = triangle.left(64 + 12);
        // Moves the left side to 30000 and the right side to 33000, and sets the second vertex's x
        // offset to 3000. Vertices are stored relative to the top-left of the bounds, so that
        // vertex lands at 30000 + 3000 = 33000, and the third, with offset 20, at 30020. Read as
        // signed, the right side would be -32536.
        put16(b, 10, 30000);
        put16(b, 14, 33000);
        put16(b, 64 + 2, 3000);
        ok("vertex beyond 32767", b, ImageJShape::Polygon, QString(),
           {{30000, 100}, {33000, 110}, {30020, 170}});
        // Byte 6 is the type. The same bounds read as a rectangle need no vertices: the corners
        // come straight from the four sides.
        b[6] = 1;
        ok("rectangle beyond 32767", b, ImageJShape::Rectangle, QString(), {{30000, 100}, {33000, 170}});
        // Fields beyond the type decide further: the type is still a rectangle, but a value here
        // makes it rounded, and the subtype at byte 48 makes it text or something else. Byte 54 is
        // set back to 0 first so that the subtype is tested alone. None of these shapes gives a
        // record.
        put16(b, 54, 4);
        ok("rounded rectangle", b, ImageJShape::RoundedRectangle, QString(), {});
        put16(b, 54, 0);
        put16(b, 48, 1);
        ok("text", b, ImageJShape::Text, QString(), {});
        put16(b, 48, 7);
        ok("another subtype", b, ImageJShape::Other, QString(), {});
    }
    {
        QByteArray b = triangle.left(64 + 12);
        b[6] = 3;
        // The four floats go to bytes 18, 22, 26 and 30 as x1, y1, x2, y2. Truncation is toward
        // zero for negative values too: -3.75 gives -3, where rounding down would give -4.
        const float ends[] = {1.5f, 2.5f, -3.75f, 300.99f};
        for (int i = 0; i < 4; ++i)
            putFloat(b, 18 + 4 * i, ends[i]);
        ok("line: float ends truncated", b, ImageJShape::Line, QString(), {{1, 2}, {-3, 300}});
        // Byte 26 is the x of the second end.
        putFloat(b, 26, std::numeric_limits<float>::infinity());
        refused("line with an infinite end", b, ImageJRefusal::BadCoordinate);
    }
    // Types that are known but not imported and types that are unknown are no errors: the decoder
    // reports the shape and the name and gives no record. 255 checks that the type byte is not
    // read as a negative number that matches something else.
    for (const auto &[type, shape] :
         {std::pair{2, ImageJShape::Oval}, std::pair{4, ImageJShape::Freeline},
          std::pair{5, ImageJShape::Polyline}, std::pair{6, ImageJShape::Other},
          std::pair{9, ImageJShape::Angle}, std::pair{10, ImageJShape::Point},
          std::pair{11, ImageJShape::Other}, std::pair{255, ImageJShape::Other}}) {
        QByteArray b = triangle;
        b[6] = char(type);
        QTest::newRow(qPrintable(QStringLiteral("type %1 is skipped").arg(type)))
            << b << ImageJRefusal::None << shape << QStringLiteral("triangle") << Points{};
    }
    {
        QByteArray b = triangle;
        b[6] = 7;
        ok("freehand", b, ImageJShape::Freehand, QStringLiteral("triangle"), vertices);
        b[6] = 8;
        ok("traced", b, ImageJShape::Traced, QStringLiteral("triangle"), vertices);
        // A size set in this field turns the shape into a composite whatever the type byte says;
        // the type is still 8, for a traced shape, at this point.
        b[39] = 4;
        ok("a shape of its own: a composite", b, ImageJShape::Composite, QStringLiteral("triangle"), {});
    }
    // The magic makes this 16 MB and 4 bytes long, so it is the size that refuses it and not an
    // unknown format.
    refused("too large", "Iout" + QByteArray(16 * 1024 * 1024, '\0'), ImageJRefusal::TooLarge);
}

void TestImageJ::decodesAndRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ImageJRefusal, refusal);
    QFETCH(ImageJShape, shape);
    QFETCH(QString, name);
    QFETCH(Points, points);
    const core::ImageJRoi roi = core::decodeImageJRoi(bytes);
    QCOMPARE(roi.refusal, refusal);
    // A refused file must give no record; its other fields are not compared, since the table holds
    // only placeholders for them.
    if (refusal != ImageJRefusal::None) {
        QVERIFY(!roi.record);
        return;
    }
    QCOMPARE(roi.shape, shape);
    QCOMPARE(roi.name, name);
    // Ties the decoder to importsShape: a readable file yields a record exactly when its shape is
    // one that imports.
    QCOMPARE(roi.record.has_value(), core::importsShape(shape));
    if (roi.record) {
        QCOMPARE(roi.record->points, points);
        QCOMPARE(roi.record->name, name);
    }
}

// --- Writing ---------------------------------------------------------------------------------------

// Rectangles (some with real corners), polygons and lines exported and read again: the same kinds, names
// and pixels; a rectangle's corners are the whole pixels Tarvex samples.
void TestImageJ::exportedZipReadsBack()
{
    // The second polygon uses both ends of the signed 16-bit range, so its width is 32767 - -32768
    // = 65535 pixels. The fourth rectangle has real corners that are already whole and must come
    // back unchanged. The last name holds characters that a file name cannot, which must not alter
    // the name itself.
    const Records records{rect({10, 20}, {40, 60}, QStringLiteral("cell A")),
                          rect({0, 0}, {320, 256}),
                          rect({12.5, 3.5}, {30.25, 9.75}, QStringLiteral("real corners"), true),
                          rect({3, 4}, {10, 12}, QStringLiteral("from an ROI file"), true),
                          poly({{100, 100}, {160, 110}, {120, 170}}, QStringLiteral("cell A")),
                          poly({{-32768, 0}, {32767, 5}, {0, 32767}}),
                          line({5, 250}, {310, 5}, QStringLiteral("profile")),
                          poly({{2, 2}}, QStringLiteral("Zelle \u00fc/\u00e4 \"3\" \U0001F600"))};
    const core::ImageJZipBytes zip = core::imageJZipBytes(records);
    QVERIFY(zip.ok());
    const core::ImageJZipContent read = core::parseImageJZip(zip.bytes);
    QCOMPARE(read.refusal, ImageJZipRefusal::None);
    QCOMPARE(read.entries.size(), records.size());
    const core::ImageStack stack = core::readImageFile(kData + QStringLiteral("image.tif"));
    for (int k = 0; k < records.size(); ++k) {
        const RoiRecord &r = *read.entries[k].roi.record;
        QCOMPARE(r.kind, records[k].kind);
        QCOMPARE(r.name, records[k].name);
        QVERIFY(!r.realCorners);
        // Only this record changes: 12.5 becomes 12 and 3.5 becomes 4, each to the even neighbour,
        // while 30.25 and 9.75 go to the nearest whole numbers, 30 and 10.
        if (k == 2)
            QCOMPARE(r.points, (Points{{12, 4}, {30, 10}})); // halves to even, as Tarvex samples them
        else
            QCOMPARE(r.points, records[k].points);
        // Compares the pixels of the original with those of the copy read back, which proves that
        // the rounding on export selects what was measured before. Lines are left out, and so are
        // shapes outside the image, such as the polygon with x = -32768.
        if (r.kind != RoiRecordKind::Line && core::fitsLayer(r, stack.cols(), stack.rows()))
            QCOMPARE(core::makeRoi(r, 1)->shapeSamples(stack),
                     core::makeRoi(records[k], 1)->shapeSamples(stack));
    }
    // Two records are called "cell A". Both keep that name inside their ROI, but the entry names
    // must differ within the zip.
    QCOMPARE(read.entries[4].name, QStringLiteral("cell A-2.roi"));
}

void TestImageJ::entryNamesAreUnique_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("names");
    const RoiRecord r = rect({0, 0}, {1, 1});
    auto named = [&r](const QString &name) {
        RoiRecord n = r;
        n.name = name;
        return n;
    };
    // Rectangles and polygons share one count and lines have their own, each starting at 0. The
    // polygon is therefore roi-1 although it is the third record.
    QTest::newRow("unnamed: kind and ID")
        << Records{r, line({0, 0}, {1, 1}), poly({{1, 1}}), line({0, 0}, {1, 1})}
        << QStringList{"roi-0.roi", "line-0.roi", "roi-1.roi", "line-1.roi"};
    // Names that differ only in case would overwrite each other when unpacked on some systems, so
    // they count as equal. "Cell" takes -2, the second "cell" finds that taken and moves on to -3,
    // and "cell-2" clashes with "Cell-2" and becomes cell-2-2.
    QTest::newRow("the same name, in any case")
        << Records{named("cell"), named("Cell"), named("cell"), named("cell-2")}
        << QStringList{"cell.roi", "Cell-2.roi", "cell-3.roi", "cell-2-2.roi"};
    // The named rectangle still uses up ID 0, so the next one would be called roi-1, a name
    // already taken, and gets a suffix. The third is roi-2 without any clash.
    QTest::newRow("a name like an unnamed ROI's")
        << Records{named("roi-1"), r, r} << QStringList{"roi-1.roi", "roi-1-2.roi", "roi-2.roi"};
    QTest::newRow("characters a file name cannot hold")
        << Records{named("a/b\\c:d*e?f\"g<h>i|j\tk")} << QStringList{"a_b_c_d_e_f_g_h_i_j_k.roi"};
    // The cut comes before the clash is looked for: both names shrink to the same 100 characters,
    // and the suffix is added on top of them.
    QTest::newRow("long names cut to 100 characters")
        << Records{named(QString(150, 'x')), named(QString(120, 'x'))}
        << QStringList{QString(100, 'x') + ".roi", QString(100, 'x') + "-2.roi"};
}

void TestImageJ::entryNamesAreUnique()
{
    QFETCH(Records, records);
    QFETCH(QStringList, names);
    QCOMPARE(core::imageJEntryNames(records), names);
    const core::ImageJZipContent read = core::parseImageJZip(core::imageJZipBytes(records).bytes);
    QCOMPARE(read.entries.size(), names.size());
    for (int k = 0; k < names.size(); ++k) {
        QCOMPARE(read.entries[k].name, names[k]);
        // Only entry names are changed or cut; the ROI inside must still give back all 150
        // characters, or an empty name where there was none.
        QCOMPARE(read.entries[k].roi.name, records[k].name); // the name itself is kept whole
    }
}

void TestImageJ::exportRefusals_data()
{
    QTest::addColumn<RoiRecord>("record");
    QTest::addColumn<ImageJExportRefusal>("refusal");
    // The right edge is exclusive, so equal x values leave no column to hold a pixel.
    QTest::newRow("rectangle without columns") << rect({5, 5}, {5, 9}) << ImageJExportRefusal::NoPixels;
    QTest::newRow("reversed corners") << rect({9, 9}, {5, 5}) << ImageJExportRefusal::NoPixels;
    // 4.6 and 5.4 both round to 5. The corners differ as given, so the check for pixels has to
    // come after the rounding.
    QTest::newRow("real corners that round to one column")
        << rect({4.6, 0}, {5.4, 3}, {}, true) << ImageJExportRefusal::NoPixels;
    QTest::newRow("polygon without vertices") << poly({}) << ImageJExportRefusal::NoVertices;
    // The vertex count is stored in 16 bits, where 65535 is the largest number. One more is
    // refused here, and the last row shows that the limit itself is accepted.
    QVector<QPointF> many(65536, QPointF(1, 1));
    QTest::newRow("65536 vertices") << poly(many) << ImageJExportRefusal::TooManyVertices;
    QTest::newRow("x = 32768") << poly({{0, 0}, {32768, 0}}) << ImageJExportRefusal::OutOfRange;
    QTest::newRow("y = -32769") << rect({0, -32769}, {5, 5}) << ImageJExportRefusal::OutOfRange;
    QTest::newRow("line end at 32767: its bounds reach one beyond")
        << line({0, 0}, {32767, 0}) << ImageJExportRefusal::OutOfRange;
    // NaN fails each comparison it takes part in, so a range check has to be written so that it is
    // caught; it is reported like a coordinate that is out of range.
    QTest::newRow("NaN vertex") << poly({{0, 0}, {std::nan(""), 1}, {3, 3}})
                                << ImageJExportRefusal::OutOfRange;
    // The first row keeps its 65536 vertices: it shares the data with this vector, and resizing
    // detaches this one from it.
    many.resize(65535);
    QTest::newRow("65535 vertices") << poly(many) << ImageJExportRefusal::None;
}

void TestImageJ::exportRefusals()
{
    QFETCH(RoiRecord, record);
    QFETCH(ImageJExportRefusal, refusal);
    QCOMPARE(core::encodeImageJRoi(record).refusal, refusal);
    // A good record goes first, so that index 1 shows the refusal points at the record at fault.
    // One bad record refuses the whole export, and no partial zip is handed out.
    const core::ImageJZipBytes zip = core::imageJZipBytes({rect({0, 0}, {1, 1}), record});
    QCOMPARE(zip.ok(), refusal == ImageJExportRefusal::None);
    if (!zip.ok()) {
        QCOMPARE(zip.record, 1);
        QCOMPARE(zip.refusal, refusal);
        QVERIFY(zip.bytes.isEmpty());
    }
}

// --- Reading zips ----------------------------------------------------------------------------------

void TestImageJ::zipRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ImageJZipRefusal>("refusal");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("read"); // the entries read when not refused

    const QByteArray roi = core::encodeImageJRoi(rect({1, 2}, {3, 4})).bytes;
    const QByteArray good = makeZip({{"a.roi", roi}, {"b.roi", roi}});
    QTest::newRow("two entries") << good << ImageJZipRefusal::None << QString()
                                 << QStringList{"a.roi", "b.roi"};
    // The ending counts in any case, entries in folders are read, and their names keep the folder
    // part. Other files and the folder itself do not cause a refusal.
    QTest::newRow("folders and other files left out")
        << makeZip({{"rois/", {}}, {"rois/a.ROI", roi}, {"notes.txt", "text"}, {"rois/b.roi", roi}})
        << ImageJZipRefusal::None << QString() << QStringList{"rois/a.ROI", "rois/b.roi"};
    QTest::newRow("no .roi entry") << makeZip({{"notes.txt", "text"}}) << ImageJZipRefusal::NoRois
                                   << QString() << QStringList{};
    // The first entry is good but is not handed out: a refusal leaves the list of entries empty.
    QTest::newRow("a .roi entry that is no ImageJ ROI")
        << makeZip({{"a.roi", roi}, {"b.roi", "Rectangle\n1 , 1\n2 , 2\n"}}) << ImageJZipRefusal::EntryRefused
        << QStringLiteral("b.roi") << QStringList{};
    QTest::newRow("random bytes") << QByteArray(1000, 'x') << ImageJZipRefusal::NotZip << QString()
                                  << QStringList{};
    // Cutting the end breaks the zip's directory, which is stored last. The start still looks like
    // a zip, so the reason is damage and not an unknown format.
    QTest::newRow("cut short") << good.left(good.size() - 10) << ImageJZipRefusal::Damaged << QString()
                               << QStringList{};
    {
        // A changed byte of packed data: the checksum does not match.
        QByteArray b = good;
        // The first entry's header takes 30 bytes and its name "a.roi" 5 more, so byte 40 lies in
        // its packed data. The name can still be read, which is why the refusal can say which
        // entry is damaged.
        b[40] = char(b[40] ^ 0x55);
        QTest::newRow("damaged data")
            << b << ImageJZipRefusal::Damaged << QStringLiteral("a.roi") << QStringList{};
    }
    // "Iout" and 16 MB - 3 zeros make 16 MB + 1. The zeros pack to very little, so the limit has
    // to look at the unpacked size.
    QTest::newRow("entry of 16 MB + 1 (packed small)")
        << makeZip({{"big.roi", "Iout" + QByteArray(16 * 1024 * 1024 - 3, '\0')}})
        << ImageJZipRefusal::EntryTooLarge << QStringLiteral("big.roi") << QStringList{};
    {
        // 17 entries of 16 MB each unpack to more than 256 MB.
        QVector<QPair<QString, QByteArray>> entries;
        // A real ROI padded with zeros to exactly 16 MB, the largest size one entry may have, so
        // that no entry is refused by itself. The first 16 add up to exactly 256 MB and pass; the
        // last one, e16, goes over.
        const QByteArray large = roi + QByteArray(16 * 1024 * 1024 - roi.size(), '\0');
        for (int k = 0; k < 17; ++k)
            entries.append({QStringLiteral("e%1.roi").arg(k), large});
        QTest::newRow("unpacks to more than 256 MB") << makeZip(entries) << ImageJZipRefusal::UnpackedTooLarge
                                                     << QStringLiteral("e16.roi") << QStringList{};
    }
    const QByteArray encrypted = makeZip({{"a.roi", roi}}, "secret");
    // makeZip gives no bytes when libzip cannot encrypt, and then the row is left out.
    if (!encrypted.isEmpty())
        QTest::newRow("encrypted") << encrypted << ImageJZipRefusal::Encrypted << QStringLiteral("a.roi")
                                   << QStringList{};
}

void TestImageJ::zipRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ImageJZipRefusal, refusal);
    QFETCH(QString, entry);
    QFETCH(QStringList, read);
    const core::ImageJZipContent zip = core::parseImageJZip(bytes);
    QCOMPARE(zip.refusal, refusal);
    QCOMPARE(zip.entry, entry);
    // The reader's order is kept, so this checks which entries were read and that they follow the
    // order of the zip.
    QStringList names;
    for (const core::ImageJZipEntry &e : zip.entries)
        names << e.name;
    QCOMPARE(names, read);
    // The one row of this kind holds text without ImageJ's magic, so the decoder's own reason must
    // be passed on with the zip's.
    if (refusal == ImageJZipRefusal::EntryRefused)
        QCOMPARE(zip.entryRefusal, ImageJRefusal::NotImageJ);
}

// --- Recognition -----------------------------------------------------------------------------------

void TestImageJ::formatsRecognisedByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<core::RoiSourceFormat>("format");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("problem");
    const QByteArray roi = core::encodeImageJRoi(rect({1, 2}, {3, 4})).bytes;
    using F = core::RoiSourceFormat;
    QTest::newRow("zip named .txt") << "rois.txt" << makeZip({{"a.roi", roi}}) << F::ImageJZip << 1 << false;
    QTest::newRow(".roi named .zip") << "RoiSet.zip" << roi << F::ImageJRoi << 1 << false;
    QTest::newRow("set named .roi") << "cell.roi"
                                    << QByteArray("Tarvex ROI set 1\nPolygon 1,1 2,3\nLine 0,0 1,1\n")
                                    << F::RoiSet << 2 << false;
    QTest::newRow("ROI file named .zip")
        << "RoiSet.zip" << QByteArray("Rectangle\n3 , 4\n10 , 12\n") << F::RoiFile << 1 << false;
    // The first line is enough to recognise a set, even one that cannot be read. The file is then
    // reported as a set with a problem and does not fall through to the plain ROI format.
    QTest::newRow("set of a later version")
        << "x.txt" << QByteArray("Tarvex ROI set 2\n") << F::RoiSet << 0 << true;
    // The four signature bytes at the start decide here, so the user is told of a broken zip. In
    // the same way the ROI cut to 20 bytes still has its magic and is reported as a broken ImageJ
    // file.
    QTest::newRow("damaged zip") << "x.zip" << QByteArray("PK\x03\x04 broken") << F::ImageJZip << 0 << true;
    QTest::newRow("ImageJ ROI cut short") << "x.roi" << roi.left(20) << F::ImageJRoi << 0 << true;
    // Without any content the plain ROI format is what remains; it gives no records, and that is
    // not a problem.
    QTest::newRow("empty file: an ROI file") << "x.roi" << QByteArray() << F::RoiFile << 0 << false;
}

void TestImageJ::formatsRecognisedByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(core::RoiSourceFormat, format);
    QFETCH(int, records);
    QFETCH(bool, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    harness::writeBytes(path, bytes);
    const core::RoiSource source = core::readRoiSource(path);
    QCOMPARE(source.format, format);
    QCOMPARE(source.records.size(), records);
    QCOMPARE(!source.problem.isEmpty(), problem);
    // A plain ROI file holds real corners, which sets its rectangles apart from those that
    // ImageJ's files give.
    if (format == core::RoiSourceFormat::RoiFile && records == 1) {
        QVERIFY(source.records[0].realCorners);
        QCOMPARE(source.records[0].points, (Points{{3, 4}, {10, 12}}));
    }
}

// A name that is no regular file is not opened for reading, so a pipe without a writer holds no reader: it
// is a single ROI file refused for its type, or one that cannot be opened, with the system's reason. The
// readers of sets, .roi files and zips refuse it as well.
void TestImageJ::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<core::RoiFileRefusal>("refusal");
    QTest::addColumn<int>("error");
    QTest::newRow("a pipe without a writer") << "pipe" << core::RoiFileRefusal::NotRegularFile << 0;
    QTest::newRow("a folder") << "folder" << core::RoiFileRefusal::NotRegularFile << 0;
    // Only this row has a system error to report. The pipe and the folder exist and are refused
    // for their type, so their error is 0.
    QTest::newRow("missing") << "missing" << core::RoiFileRefusal::Unreadable << ENOENT;
}

void TestImageJ::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(core::RoiFileRefusal, refusal);
    QFETCH(int, error);
    QTemporaryDir dir;
    // The ending is that of a zip in each row, so the type of the file must be found out before
    // the name or the content plays a part. The "missing" row creates nothing at this path.
    const QString path = dir.filePath(QStringLiteral("RoiSet.zip"));
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("RoiSet.zip")));
    const core::RoiSource source = core::readRoiSource(path);
    QCOMPARE(source.format, core::RoiSourceFormat::RoiFile);
    QCOMPARE(source.file.refusal, refusal);
    QCOMPARE(source.file.systemError, error);
    QVERIFY(source.records.isEmpty());
    // Each reader is also called directly, since each one opens files itself and would wait on the
    // pipe if it lacked the check.
    QCOMPARE(core::readRoiSet(path).refusal, core::RoiSetRefusal::Unreadable);
    QCOMPARE(core::readImageJRoi(path).refusal, ImageJRefusal::Unreadable);
    QCOMPARE(core::readImageJZip(path).refusal, ImageJZipRefusal::Unreadable);
}

// --- Checked with ImageJ ---------------------------------------------------------------------------

// tarvex_rois.set exported by Tarvex opens in ImageJ's ROI Manager with the same bounds, vertices and names
// (an unnamed ROI is labelled with its entry's name). The listing ImageJ gave for tarvex_export.zip is kept
// with the fixtures; the zip exported now must hold what that one held. Where ImageJ is installed, it lists
// the zip exported now as well.
void TestImageJ::exportOpensInImageJ()
{
    const core::RoiSetContent set = core::readRoiSet(kData + QStringLiteral("tarvex_rois.set"));
    QCOMPARE(set.refusal, core::RoiSetRefusal::None);
    const Records &records = set.records;
    const core::ImageJZipBytes exported = core::imageJZipBytes(records);
    QVERIFY(exported.ok());

    // Reduces a zip to one text line per entry, its name followed by the record. mid(17) cuts off
    // the set's first line, "Tarvex ROI set 1" and its line break, 16 + 1 characters. Comparing
    // these lines checks order, names and shapes while the packed bytes are free to differ.
    auto entries = [](const QByteArray &zip) {
        QStringList out;
        for (const core::ImageJZipEntry &e : core::parseImageJZip(zip).entries)
            out << e.name + QLatin1Char(' ') + QString::fromUtf8(core::roiSetText({*e.roi.record}).mid(17));
        return out;
    };
    QCOMPARE(entries(exported.bytes), entries(fixture(QStringLiteral("tarvex_export.zip"))));

    // Used for the kept listing. Its columns are label (1), selection type (2), x, y, width and
    // height of the bounds (3 to 6), and the vertices as "x,y" pairs separated by spaces (7). The
    // number of rows is compared first, so the indexing below stays in range.
    auto checkListing = [&records](const QVector<QStringList> &listing) {
        const QStringList entryNames = core::imageJEntryNames(records);
        QCOMPARE(listing.size(), records.size());
        for (int k = 0; k < records.size(); ++k) {
            const RoiRecord &r = records[k];
            const QStringList &row = listing[k];
            // chopped(4) removes ".roi" from the entry's name.
            const QString label = r.name.isEmpty() ? entryNames[k].chopped(4) : r.name;
            QCOMPARE(row.value(1), label);
            // ImageJ's selection types: 0 rectangle, 2 polygon, 5 straight line.
            const int type = r.kind == RoiRecordKind::Rectangle ? 0
                             : r.kind == RoiRecordKind::Polygon ? 2
                                                                : 5;
            QCOMPARE(row.value(2).toInt(), type);
            Points expected = r.points;
            if (r.kind == RoiRecordKind::Rectangle) {
                const std::unique_ptr<ROI> roi = core::makeRoi(r, 1);
                // The cast is valid because makeRoi was given a rectangle record. The region holds
                // left, top, right and bottom in whole pixels, after real corners are rounded, and
                // that is what the export wrote.
                const ROI::Region b = *static_cast<const RectROI &>(*roi).shapeRegion();
                QCOMPARE(row.mid(3, 4),
                         (QStringList{QString::number(b[0]), QString::number(b[1]),
                                      QString::number(b[2] - b[0]), QString::number(b[3] - b[1])}));
                // ImageJ lists a rectangle by four vertices, clockwise from the top left. Corners
                // (10, 20) and (40, 60) give a width of 30, a height of 40 and the vertices
                // (10,20), (40,20), (40,60), (10,60).
                expected = {QPointF(b[0], b[1]), QPointF(b[2], b[1]), QPointF(b[2], b[3]),
                            QPointF(b[0], b[3])};
            }
            Points vertices;
            for (const QString &v : row.value(7).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                vertices << QPointF(v.section(QLatin1Char(','), 0, 0).toDouble(),
                                    v.section(QLatin1Char(','), 1, 1).toDouble());
            QCOMPARE(vertices, expected);
        }
    };
    checkListing(tsvRows(QStringLiteral("tarvex_export_listing.tsv")));
    // A failed QCOMPARE inside the lambda returns from the lambda only, so the test has to stop
    // here itself.
    if (QTest::currentTestFailed())
        return;

    // Everything above needs no ImageJ, so the export has been checked on any machine before this
    // point.
    if (!imageJInstalled())
        QSKIP("ImageJ is not installed: the listing kept with the fixtures was checked.");
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("export.zip"));
    const QString listing = dir.filePath(QStringLiteral("listing.tsv"));
    harness::writeBytes(zip, exported.bytes);
    QProcess imagej;
    imagej.start(QStringLiteral(TARVEX_SOURCE_DIR "/tools/imagej_fixtures.sh"),
                 {QStringLiteral("--list"), zip, listing});
    // False when the script cannot be started or takes longer than two minutes, so a hanging
    // ImageJ cannot block the test run. The exit code is looked at only after that, and the
    // script's error output becomes the failure message.
    QVERIFY(imagej.waitForFinished(120000));
    QVERIFY2(imagej.exitCode() == 0, imagej.readAllStandardError().constData());
    // Byte for byte, so the header, the order of the rows and the number format must match as
    // well. This also confirms that the kept listing is still what ImageJ gives.
    QCOMPARE(harness::readBytes(listing), fixture(QStringLiteral("tarvex_export_listing.tsv")));
}

// Runs the tests with a core application and no GUI, so no display is needed. The moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestImageJ)
#include "tst_imagej.moc"
