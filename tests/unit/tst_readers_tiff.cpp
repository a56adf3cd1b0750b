// TIFF reader: sample types and their conversion, layouts (strips, tiles, byte order, compression,
// planes), colour images, pages, and broken files. The test files are written here with libtiff.

#include "AllocationProbe.h"
#include "TiffReproducers.h"
#include "image/ImageReader.h"
#include "image/ReaderMemory.h"
#include "image/TiffReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The limits of a 32-bit signed value, kept as 64-bit numbers because every expected value in
// these tests is a qint64. Samples beyond them are expected to come back as exactly these two
// values.
constexpr qint64 kMax = std::numeric_limits<qint32>::max();
constexpr qint64 kMin = std::numeric_limits<qint32>::min();

// One directory of a test file. The defaults describe a 3 x 2 uncompressed 16-bit grey image with
// one row a strip, so a test sets only the fields it is about. The fields must agree with the
// length of `data`, or writePage() ends the program.
struct Page {
    quint32 width = 3;
    quint32 height = 2;
    quint16 samples = 1;
    quint16 bits = 16;
    quint16 format = SAMPLEFORMAT_UINT;
    quint16 photometric = PHOTOMETRIC_MINISBLACK;
    quint16 planar = PLANARCONFIG_CONTIG;
    quint16 compression = COMPRESSION_NONE;
    // 0 writes no predictor tag; anything else needs a compression that knows the tag.
    quint16 predictor = 0;
    // 0 puts the whole image in one strip. It has no effect when `tile` is set.
    quint32 rowsPerStrip = 1;
    quint32 tile = 0; // tile side (a multiple of 16); 0 writes strips
    quint32 subfileType = 0;
    quint16 orientation = 0;       // 0 writes no orientation tag
    QByteArray data;               // native byte order; rows of one plane after the other when separate
    std::vector<quint16> colormap; // red, green and blue tables of 2^bits entries each
};

// Copies the values in the byte order of the host. libtiff swaps them when the file has the other
// order, so the same bytes serve little-endian and big-endian files. Give T explicitly: it decides
// how many bytes each literal takes.
template <typename T> QByteArray raw(std::initializer_list<T> values)
{
    QByteArray out;
    for (T v : values)
        out.append(reinterpret_cast<const char *>(&v), sizeof(T));
    return out;
}

// The same for values collected in a loop. The byte count passes through int, so it must stay
// below 2 GiB.
template <typename T> QByteArray raw(const std::vector<T> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()), int(values.size() * sizeof(T)));
}

// Writes one page into an open file and closes its directory, so the next call starts a new page.
// The tags go first because libtiff fixes the layout when the first pixels arrive. A libtiff
// failure returns false; page data of the wrong length is a mistake in the test and ends the
// program.
bool writePage(TIFF *tif, const Page &p)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    // The predictor tag belongs to the codec, so libtiff accepts it only once the compression has
    // been set above.
    if (p.predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
    if (p.subfileType)
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.subfileType);
    if (p.orientation)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    // RGB accounts for three samples, so the fourth has to be declared as an extra one. libtiff
    // checks the number of extras against the samples per pixel, which is why that tag is set
    // earlier.
    if (p.photometric == PHOTOMETRIC_RGB && p.samples == 4) {
        const quint16 alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    if (p.photometric == PHOTOMETRIC_MINISBLACK && p.samples == 2) {
        const quint16 extra = EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (p.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        // Each table has 2^bits entries, and the three follow one another in one vector: with 8
        // bits, red starts at 0, green at 256 and blue at 512. The vector must therefore hold at
        // least 3 n entries.
        const std::size_t n = std::size_t(1) << p.bits;
        TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                     p.colormap.data() + 2 * n);
    }

    // With separate planes a row holds one sample a pixel and the image is stored once per sample;
    // otherwise one plane holds all the samples side by side. The three values below carry this
    // difference through the rest of the function.
    const bool separate = p.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? p.samples : 1;
    const int perPixel = separate ? 1 : p.samples;
    // Rows are padded to whole bytes: 3 pixels of 12 bits are 36 bits, (36 + 7) / 8 = 5 bytes. The
    // 64-bit product keeps wide rows from overflowing before the division.
    const int rowBytes = int((quint64(p.width) * perPixel * p.bits + 7) / 8);
    // The copies below take their offsets from these sizes without further checks, so a length
    // that does not match exactly has to stop here.
    if (p.data.size() != rowBytes * int(p.height) * planes)
        qFatal("test page data has %d bytes, expected %d", int(p.data.size()),
               rowBytes * int(p.height) * planes);

    if (p.tile == 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
        QByteArray row(rowBytes, '\0');
        // Plane after plane, each from its first row to its last, because a compressed strip can
        // only be written in sequence. Row y of a plane starts at (plane * height + y) * rowBytes.
        // Each row is copied to a scratch buffer first, since libtiff may swap bytes in the buffer
        // it is given and the page data is const.
        for (int plane = 0; plane < planes; ++plane)
            for (quint32 y = 0; y < p.height; ++y) {
                std::memcpy(row.data(), p.data.constData() + (plane * int(p.height) + int(y)) * rowBytes,
                            rowBytes);
                if (TIFFWriteScanline(tif, row.data(), y, quint16(plane)) != 1)
                    return false;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
        // Pixels must fill whole bytes here: two for a 16-bit grey sample, four for 8-bit CMYK.
        // Sizes such as 12 bits can only be written as strips.
        const int pixelBytes = perPixel * p.bits / 8;
        QByteArray tile(int(p.tile * p.tile) * pixelBytes, '\0');
        for (int plane = 0; plane < planes; ++plane)
            for (quint32 ty = 0; ty < p.height; ty += p.tile)
                for (quint32 tx = 0; tx < p.width; tx += p.tile) {
                    // Tiles are stored at full size even where they reach past the image. Clearing
                    // the buffer leaves zeros in that part instead of pixels of the tile before.
                    tile.fill('\0');
                    for (quint32 y = ty; y < std::min(ty + p.tile, p.height); ++y) {
                        // Only the columns inside the image are copied. With a width of 37 and
                        // tiles of 16, the tile at tx = 32 takes min(48, 37) - 32 = 5 columns, and
                        // the other 11 stay zero.
                        const int cols = int(std::min(tx + p.tile, p.width) - tx);
                        std::memcpy(tile.data() + int((y - ty) * p.tile) * pixelBytes,
                                    p.data.constData() + (plane * int(p.height) + int(y)) * rowBytes +
                                        int(tx) * pixelBytes,
                                    cols * pixelBytes);
                    }
                    // libtiff finds the tile from the pixel position of its corner, not from a
                    // running number, and reports failure as a negative count.
                    if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, quint16(plane)) < 0)
                        return false;
                }
    }
    return TIFFWriteDirectory(tif) == 1;
}

// Creates or replaces a file with the pages as directories in the given order. `bigEndian` sets
// only the byte order of the file; the page data stays in host order. A failure ends the whole
// run, because no test could say anything about the reader without its file.
void writeTiff(const QString &path, const std::vector<Page> &pages, bool bigEndian = false)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), bigEndian ? "wb" : "wl");
    if (!tif)
        qFatal("cannot create %s", qPrintable(path));
    bool ok = true;
    // After a page fails, the short circuit skips the remaining ones, and the file is still closed
    // before the failure is reported.
    for (const Page &p : pages)
        ok = ok && writePage(tif, p);
    TIFFClose(tif);
    if (!ok)
        qFatal("cannot write %s", qPrintable(path));
}

// 16-bit test pattern that spans the whole unsigned range.
quint16 pattern(quint32 x, quint32 y)
{
    // The sum wraps at 65536: (26, 0) gives 65083, and (27, 0) gives 67586 - 65536 = 2050.
    // Neighbours differ in both directions, so swapped rows, columns or bytes show up as wrong
    // values.
    return quint16(x * 2503u + y * 911u + 5u);
}

// Widens whatever type the layer stores to 64 bits, in storage order, so that one list of expected
// values fits signed, unsigned, narrow and wide layers.
QVector<qint64> values(const core::Layer &layer)
{
    return QVector<qint64>(layer.values.begin(), layer.values.end());
}

// A little-endian file with one uncompressed or compressed 16-bit strip laid out behind the directory,
// so that cutting the file cuts the strip: header, 9 directory entries, strip.
QByteArray handMadeTiff(quint32 width, quint32 height, quint16 compression, const QByteArray &strip,
                        quint32 declaredBytes)
{
    // The length is given because the signature ends in a zero byte, which would otherwise end the
    // string. The helpers below append numbers in host order, so the result is a valid "II" file
    // on a little-endian host.
    QByteArray b("II*\0", 4);
    auto u16 = [&b](quint16 v) { b.append(reinterpret_cast<const char *>(&v), 2); };
    auto u32 = [&b](quint32 v) { b.append(reinterpret_cast<const char *>(&v), 4); };
    // The directory starts right behind this 8-byte header.
    u32(8);
    const quint16 entries = 9;
    // 8 for the header, 2 for the entry count, 9 * 12 for the entries and 4 for the offset of the
    // next directory: the strip starts at byte 122.
    const quint32 dataOffset = 8 + 2 + entries * 12 + 4;
    u16(entries);
    // An entry is tag, type, count and a 4-byte value field. Type 3 is a 16-bit number, which sits
    // at the start of the field and needs two bytes of padding; type 4, used by longEntry, fills
    // it.
    auto shortEntry = [&](quint16 tag, quint16 v) { u16(tag), u16(3), u32(1), u16(v), u16(0); };
    auto longEntry = [&](quint16 tag, quint32 v) { u16(tag), u16(4), u32(1), u32(v); };
    // TIFF wants the entries in ascending tag order. One more entry also needs a higher `entries`,
    // or the strip offset would point into the directory; the assertion at the end checks that in
    // debug builds.
    longEntry(TIFFTAG_IMAGEWIDTH, width);
    longEntry(TIFFTAG_IMAGELENGTH, height);
    shortEntry(TIFFTAG_BITSPERSAMPLE, 16);
    shortEntry(TIFFTAG_COMPRESSION, compression);
    shortEntry(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    longEntry(TIFFTAG_STRIPOFFSETS, dataOffset);
    shortEntry(TIFFTAG_SAMPLESPERPIXEL, 1);
    longEntry(TIFFTAG_ROWSPERSTRIP, height);
    // Taken from the caller and not from strip.size(), so a file can promise more bytes than it
    // holds.
    longEntry(TIFFTAG_STRIPBYTECOUNTS, declaredBytes);
    // A next-directory offset of 0 ends the list of pages.
    u32(0);
    Q_ASSERT(quint32(b.size()) == dataOffset);
    return b + strip;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    // A short write counts as a failure too: a file cut by accident would look like one of the
    // broken files a test makes on purpose.
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(name));
    return f.readAll();
}

// A field of /proc/self/status in kB (VmRSS: resident now, VmHWM: peak since the last reset).
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the name match as a whole. A line such as "VmRSS:   5120 kB" is cut behind
    // the key, trimmed to "5120 kB" and split at the space, which leaves 5120. The result is -1
    // where the file or the field does not exist.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLongLong();
    return -1;
}

// Sets the peak resident memory back to the present (Linux: "5" in clear_refs).
bool resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // True only if the request was accepted and the peak can be read, so callers can leave out
    // their memory check on other systems. The file closes on return, which delivers the buffered
    // byte before the caller goes on.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1 && statusKb("VmHWM") >= 0;
}

// (299 r + 587 g + 114 b) / 1000 rounded half to even.
qint64 luma(qint64 r, qint64 g, qint64 b)
{
    // Whole-number arithmetic keeps the halves exact. (0, 0, 250) gives 28500: quotient 28,
    // remainder 500, and 28 is even, so it stays. (0, 80, 110) gives 59500: 59 is odd and becomes
    // 60. The inputs must not be negative, as the remainder would then be negative and the
    // rounding wrong.
    const qint64 n = 299 * r + 587 * g + 114 * b;
    qint64 q = n / 1000;
    const qint64 rem = n % 1000;
    if (rem > 500 || (rem == 500 && (q & 1)))
        ++q;
    return q;
}

} // namespace

// The size and depth of one page in the pages() test. It stands outside the unnamed namespace
// because Q_DECLARE_METATYPE has to be used at global scope; the declaration lets a test-data
// column carry a list of these.
struct PageShape {
    quint32 width;
    quint32 height;
    quint16 bits;
    // Marks the page as a reduced-resolution image through its subfile type, whatever its size.
    bool reduced;
};
Q_DECLARE_METATYPE(PageShape)
Q_DECLARE_METATYPE(std::vector<int>)

class TestTiffReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // All tests share one temporary directory, which is removed with the test object. Data rows
    // reuse the same names, so each row overwrites the file of the row before.
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

private slots:
    // Qt Test runs a function ending in _data first and then calls its partner once for each row,
    // so the columns added in one must match the QFETCH lines of the other in name and type.
    void sampleTypes_data();
    void sampleTypes();
    void layouts_data();
    void layouts();
    void colour_data();
    void colour();
    void pages_data();
    void pages();
    void unsupported_data();
    void unsupported();
    void truncated_data();
    void truncated();
    void notTiffFiles();
    void failuresPrintNothing();
    void colourBands_data();
    void colourBands();
    void reproducers_data();
    void reproducers();
    void compressedToTheLimit_data();
    void compressedToTheLimit();
    void fileShrinkingWhileRead();
};

void TestTiffReader::sampleTypes_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QByteArray>("data"); // 3 x 2 samples
    QTest::addColumn<QVector<qint64>>("expected");

    const int u = SAMPLEFORMAT_UINT;
    const int s = SAMPLEFORMAT_INT;
    const int f = SAMPLEFORMAT_IEEEFP;
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const double nanD = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("u8") << 8 << u << false << raw<quint8>({0, 1, 127, 128, 200, 255})
                        << QVector<qint64>{0, 1, 127, 128, 200, 255};
    QTest::newRow("s8") << 8 << s << false << raw<qint8>({-128, -1, 0, 1, 100, 127})
                        << QVector<qint64>{-128, -1, 0, 1, 100, 127};
    QTest::newRow("u16") << 16 << u << false << raw<quint16>({0, 1, 32767, 32768, 40000, 65535})
                         << QVector<qint64>{0, 1, 32767, 32768, 40000, 65535};
    QTest::newRow("u16 big-endian") << 16 << u << true
                                    << raw<quint16>({0x0102, 1, 32767, 32768, 40000, 65535})
                                    << QVector<qint64>{0x0102, 1, 32767, 32768, 40000, 65535};
    QTest::newRow("s16") << 16 << s << false << raw<qint16>({-32768, -1, 0, 1, 1000, 32767})
                         << QVector<qint64>{-32768, -1, 0, 1, 1000, 32767};
    // 2147483647 is the last value that fits. The one after it and everything above give the limit
    // instead of wrapping to negative numbers.
    QTest::newRow("u32 saturates above int32")
        << 32 << u << false << raw<quint32>({0, 1, 2147483647u, 2147483648u, 3000000000u, 4294967295u})
        << QVector<qint64>{0, 1, kMax, kMax, kMax, kMax};
    QTest::newRow("s32") << 32 << s << false << raw<qint32>({qint32(kMin), -1, 0, 1, 123456789, qint32(kMax)})
                         << QVector<qint64>{kMin, -1, 0, 1, 123456789, kMax};
    QTest::newRow("s32 big-endian") << 32 << s << true << raw<qint32>({qint32(kMin), -2, 0x01020304, 1, 7, 8})
                                    << QVector<qint64>{kMin, -2, 0x01020304, 1, 7, 8};
    // Fractions are dropped towards zero, so -1.9 gives -1 and not -2. Values out of range take
    // the nearer limit, and NaN gives 0.
    QTest::newRow("f32 truncates and saturates")
        << 32 << f << false << raw<float>({1.9f, -1.9f, 3e9f, -3e9f, nanF, 0.99f})
        << QVector<qint64>{1, -1, kMax, kMin, 0, 0};
    // 2147483646.75 lies just inside the range and must be truncated, not clamped. Only the 64-bit
    // row can test this, since a float has no fractions at that size.
    QTest::newRow("f64 truncates and saturates")
        << 64 << f << false << raw<double>({2.999, -2.999, 1e300, -inf, nanD, 2147483646.75})
        << QVector<qint64>{2, -2, kMax, kMin, 0, 2147483646};
    QTest::newRow("f64 big-endian") << 64 << f << true
                                    << raw<double>({-0.5, 12345.678, inf, -2147483648.5, 1, 2})
                                    << QVector<qint64>{0, 12345, kMax, kMin, 1, 2};
    QTest::newRow("u64 saturates") << 64 << u << false
                                   << raw<quint64>({0, 5, quint64(1) << 40,
                                                    std::numeric_limits<quint64>::max(), 2147483647u,
                                                    2147483648u})
                                   << QVector<qint64>{0, 5, kMax, kMax, kMax, kMax};
    // -2147483649 and 2147483648 are the first values outside the range on either side, so a limit
    // that is off by one is noticed.
    QTest::newRow("s64 saturates both ways")
        << 64 << s << false
        << raw<qint64>({std::numeric_limits<qint64>::min(), -2147483649LL, kMin, 0, 2147483648LL,
                        std::numeric_limits<qint64>::max()})
        << QVector<qint64>{kMin, kMin, kMin, 0, kMax, kMax};
}

void TestTiffReader::sampleTypes()
{
    QFETCH(int, bits);
    QFETCH(int, format);
    QFETCH(bool, bigEndian);
    QFETCH(QByteArray, data);
    QFETCH(QVector<qint64>, expected);

    Page p;
    p.bits = quint16(bits);
    p.format = quint16(format);
    p.data = data;
    const QString file = path("types.tiff");
    writeTiff(file, {p}, bigEndian);

    // The same file is read in three ways, by path, as an image stack and from memory, and all
    // three must give the same values.
    const core::Layer layer = core::readTiff(file);
    QCOMPARE(layer.rows, 2);
    QCOMPARE(layer.cols, 3);
    QCOMPARE(values(layer), expected);
    // Whole numbers of 8 and 16 bits are held as stored, with their sign; the rest as 32-bit intensities.
    const core::ValueType held =
        format == SAMPLEFORMAT_IEEEFP || bits > 16 ? core::ValueType::Int32
        : bits == 8 ? (format == SAMPLEFORMAT_INT ? core::ValueType::Int8 : core::ValueType::UInt8)
                    : (format == SAMPLEFORMAT_INT ? core::ValueType::Int16 : core::ValueType::UInt16);
    QCOMPARE(int(layer.values.type()), int(held));

    const core::ImageStack stack = core::readImageFile(file);
    // The stack reports Int32 for each of these sample types, also when its layer stores the
    // values in 8 or 16 bits.
    QVERIFY(stack.kind == core::SampleKind::Int32);
    QCOMPARE(stack.count(), std::size_t(1));
    QCOMPARE(values(stack.layers.front()), expected);

    const QByteArray bytes = readFile(file);
    const core::Layer fromMemory = core::readTiffBytes(bytes.constData(), std::size_t(bytes.size()), file);
    QCOMPARE(values(fromMemory), expected);
}

void TestTiffReader::layouts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("predictor");
    QTest::addColumn<int>("rowsPerStrip");
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("samples"); // a second sample is an extra channel that must be ignored
    QTest::addColumn<int>("planar");

    const int none = COMPRESSION_NONE;
    const int contig = PLANARCONFIG_CONTIG;
    const int separate = PLANARCONFIG_SEPARATE;
    QTest::newRow("one strip") << 7 << 5 << false << none << 0 << 0 << 0 << 1 << contig;
    QTest::newRow("strip per row") << 7 << 5 << false << none << 0 << 1 << 0 << 1 << contig;
    // Five rows in strips of two make strips of 2, 2 and 1 rows, so the last one is shorter than
    // the tag says.
    QTest::newRow("short last strip") << 7 << 5 << false << none << 0 << 2 << 0 << 1 << contig;
    QTest::newRow("big-endian") << 7 << 5 << true << none << 0 << 2 << 0 << 1 << contig;
    QTest::newRow("LZW") << 40 << 30 << false << int(COMPRESSION_LZW) << 0 << 8 << 0 << 1 << contig;
    QTest::newRow("LZW with predictor, big-endian")
        << 40 << 30 << true << int(COMPRESSION_LZW) << int(PREDICTOR_HORIZONTAL) << 8 << 0 << 1 << contig;
    QTest::newRow("Deflate") << 40 << 30 << false << int(COMPRESSION_ADOBE_DEFLATE) << 0 << 0 << 0 << 1
                             << contig;
    QTest::newRow("PackBits") << 40 << 30 << false << int(COMPRESSION_PACKBITS) << 0 << 4 << 0 << 1 << contig;
    // 37 x 21 pixels need 3 x 2 tiles of 16. The right column uses 5 of its 16 columns and the
    // bottom row 5 of its 16 rows; the padding must not reach the layer.
    QTest::newRow("tiles with partial edges") << 37 << 21 << false << none << 0 << 0 << 16 << 1 << contig;
    QTest::newRow("tiles, Deflate, big-endian")
        << 37 << 21 << true << int(COMPRESSION_ADOBE_DEFLATE) << 0 << 0 << 16 << 1 << contig;
    QTest::newRow("extra channel, contiguous") << 7 << 5 << false << none << 0 << 2 << 0 << 2 << contig;
    QTest::newRow("extra channel, separate planes")
        << 7 << 5 << false << none << 0 << 2 << 0 << 2 << separate;
    QTest::newRow("extra channel, separate tiles")
        << 37 << 21 << false << none << 0 << 0 << 16 << 2 << separate;
}

void TestTiffReader::layouts()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, bigEndian);
    QFETCH(int, compression);
    QFETCH(int, predictor);
    QFETCH(int, rowsPerStrip);
    QFETCH(int, tile);
    QFETCH(int, samples);
    QFETCH(int, planar);

    Page p;
    p.width = quint32(width);
    p.height = quint32(height);
    p.compression = quint16(compression);
    p.predictor = quint16(predictor);
    p.rowsPerStrip = quint32(rowsPerStrip);
    p.tile = quint32(tile);
    p.samples = quint16(samples);
    p.planar = quint16(planar);
    std::vector<quint16> v;
    QVector<qint64> expected;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            expected << pattern(quint32(x), quint32(y));
            v.push_back(pattern(quint32(x), quint32(y)));
            // The filler goes behind every pixel here and into `expected` nowhere, so a reader
            // that takes the second sample or steps by one sample instead of two gives wrong
            // values.
            if (samples == 2 && planar == PLANARCONFIG_CONTIG)
                v.push_back(0x7777);
        }
    // With separate planes the filler is a whole second plane behind the first, which is the order
    // writePage() expects.
    if (samples == 2 && planar == PLANARCONFIG_SEPARATE)
        v.insert(v.end(), std::size_t(width * height), 0x7777);
    p.data = raw(v);
    const QString file = path("layout.tif");
    writeTiff(file, {p}, bigEndian);

    const core::Layer layer = core::readTiff(file);
    QCOMPARE(layer.rows, height);
    QCOMPARE(layer.cols, width);
    QCOMPARE(values(layer), expected);
}

void TestTiffReader::colour_data()
{
    QTest::addColumn<int>("photometric");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("planar");
    QTest::addColumn<QByteArray>("data"); // 3 x 2 pixels
    QTest::addColumn<std::vector<quint16>>("colormap");
    QTest::addColumn<QVector<qint64>>("expected");
    QTest::addColumn<int>("bytes"); // bytes a value in the layer

    const int rgb = PHOTOMETRIC_RGB;
    const int u = SAMPLEFORMAT_UINT;
    const int contig = PLANARCONFIG_CONTIG;
    const int separate = PLANARCONFIG_SEPARATE;
    // Luma 0.299 R + 0.587 G + 0.114 B: (0, 0, 250) is exactly 28.5 and goes to 28, (0, 0, 750) is 85.5
    // and goes to 86, (0, 80, 110) is exactly 59.5 and goes to 60 (evaluated in binary floating point it
    // comes out just below 59.5); (255, 0, 0) is 76.245, (0, 255, 0) 149.685, (10, 20, 30) 18.15.
    QTest::newRow("RGB u8") << rgb << 8 << u << 3 << contig
                            << raw<quint8>(
                                   {0, 0, 250, 0, 80, 110, 255, 255, 255, 255, 0, 0, 0, 255, 0, 10, 20, 30})
                            << std::vector<quint16>() << QVector<qint64>{28, 60, 255, 76, 150, 18} << 1;
    // The colours are those of the row above with a different fourth byte behind each, so the
    // results must be the same.
    QTest::newRow("RGBA u8 ignores alpha")
        << rgb << 8 << u << 4 << contig << raw<quint8>({0,   0, 250, 9, 0, 80,  110, 9, 255, 255, 255, 0,
                                                        255, 0, 0,   1, 0, 255, 0,   2, 10,  20,  30,  3})
        << std::vector<quint16>() << QVector<qint64>{28, 60, 255, 76, 150, 18} << 1;
    // The data is all of red, then green, then blue, six values each. The second pixel is (1000,
    // 2000, 3000): 299 + 1174 + 342 = 1815.
    QTest::newRow("RGB u16, separate planes")
        << rgb << 16 << u << 3 << separate
        << raw<quint16>({65535, 1000, 0, 0, 0, 0, 65535, 2000, 0, 0, 0, 0, 65535, 3000, 750, 250, 0, 0})
        << std::vector<quint16>() << QVector<qint64>{65535, 1815, 86, 28, 0, 0} << 2;
    // The clamp applies to the luma and not to the samples: 3000000000 of pure red gives
    // 897000000, while clamping red first would give about 642 million. (1, 2, 3) is 1.815 and
    // rounds to 2.
    QTest::newRow("RGB u32 saturates")
        << rgb << 32 << u << 3 << contig
        << raw<quint32>(
               {4294967295u, 4294967295u, 4294967295u, 3000000000u, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        << std::vector<quint16>() << QVector<qint64>{kMax, 897000000, 2, 0, 0, 0} << 4;
    // Negative samples keep their sign: (-10, -20, -30) is -18.15 and gives -18.
    QTest::newRow("RGB f32") << rgb << 32 << int(SAMPLEFORMAT_IEEEFP) << 3 << contig
                             << raw<float>({10, 20, 30, -10, -20, -30, 1e10f, 1e10f, 1e10f, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0})
                             << std::vector<quint16>() << QVector<qint64>{18, -18, kMax, 0, 0, 0} << 4;

    // Three tables of 256 entries one behind the other, as writePage() slices them. Entries that
    // are not set stay black.
    std::vector<quint16> map(3 * 256, 0);
    auto entry = [&map](int i, quint16 r, quint16 g, quint16 b) {
        map[std::size_t(i)] = r;
        map[std::size_t(256 + i)] = g;
        map[std::size_t(512 + i)] = b;
    };
    entry(1, 65535, 0, 0); // 19594.965
    entry(2, 0, 0, 65535); // 7470.99
    entry(3, 1000, 1000, 1000);
    entry(254, 0, 80, 110); // 59.5
    entry(255, 0, 0, 250);  // 28.5
    // The samples are 8-bit indices, but the colour tables hold 16-bit values, so the layer needs
    // two bytes a value. Indices 255 and 254 use the top end of the tables.
    QTest::newRow("palette u8") << int(PHOTOMETRIC_PALETTE) << 8 << u << 1 << contig
                                << raw<quint8>({0, 1, 2, 3, 255, 254}) << map
                                << QVector<qint64>{0, 19595, 7471, 1000, 28, 60} << 2;
    // Read through libtiff's RGBA conversion: R = (255 - K) (255 - C) / 255 and so on.
    QTest::newRow("CMYK u8") << int(PHOTOMETRIC_SEPARATED) << 8 << u << 4 << contig
                             << raw<quint8>({0, 0, 0, 0,   0, 0,   0,   55, 255, 0, 0,   0,
                                             0, 0, 0, 255, 0, 255, 255, 0,  0,   0, 255, 0})
                             << std::vector<quint16>() << QVector<qint64>{255, 200, 179, 0, 76, 226} << 1;
}

void TestTiffReader::colour()
{
    QFETCH(int, photometric);
    QFETCH(int, bits);
    QFETCH(int, format);
    QFETCH(int, samples);
    QFETCH(int, planar);
    QFETCH(QByteArray, data);
    QFETCH(std::vector<quint16>, colormap);
    QFETCH(QVector<qint64>, expected);
    QFETCH(int, bytes);

    Page p;
    p.photometric = quint16(photometric);
    p.bits = quint16(bits);
    p.format = quint16(format);
    p.samples = quint16(samples);
    p.planar = quint16(planar);
    p.data = data;
    p.colormap = colormap;
    const QString file = path("colour.tiff");
    writeTiff(file, {p});

    const core::Layer layer = core::readTiff(file);
    QCOMPARE(layer.rows, 2);
    QCOMPARE(layer.cols, 3);
    QCOMPARE(values(layer), expected);
    // Checks the storage as well as the values: a layer that is too wide would hold the right
    // numbers and still waste memory.
    QCOMPARE(int(layer.values.valueBytes()), bytes);
}

void TestTiffReader::pages_data()
{
    QTest::addColumn<std::vector<PageShape>>("shapes");
    // Whether a plain read, which takes one page, succeeds. It is refused when a second full-size
    // page has the shape of the first, since the choice would be ambiguous; reduced images and
    // pages of another shape do not stand in the way.
    QTest::addColumn<bool>("loads");
    // Asked for every page: the pages read (their index in `shapes`), or none when the file is refused.
    QTest::addColumn<std::vector<int>>("allPages");

    using Pages = std::vector<int>;
    QTest::newRow("two pages of one shape")
        << std::vector<PageShape>{{8, 6, 16, false}, {8, 6, 16, false}} << false << Pages{0, 1};
    QTest::newRow("three pages") << std::vector<PageShape>{{8, 6, 16, false},
                                                           {8, 6, 16, false},
                                                           {8, 6, 16, false}}
                                 << false << Pages{0, 1, 2};
    QTest::newRow("page and reduced thumbnail")
        << std::vector<PageShape>{{8, 6, 16, false}, {4, 3, 16, true}} << true << Pages{0};
    // The same size as the page, so only the subfile type can tell the reader to leave it out.
    QTest::newRow("page and reduced image of the same shape")
        << std::vector<PageShape>{{8, 6, 16, false}, {8, 6, 16, true}} << true << Pages{0};
    // The two ways of reading differ here: a plain read gives the first page, but asking for all
    // pages fails because the layers of a stack must have one shape. The same holds for another
    // depth below.
    QTest::newRow("page and page of another size")
        << std::vector<PageShape>{{8, 6, 16, false}, {6, 8, 16, false}} << true << Pages{};
    QTest::newRow("page and page of another depth")
        << std::vector<PageShape>{{8, 6, 16, false}, {8, 6, 8, false}} << true << Pages{};
    // The thumbnail is skipped without breaking the sequence: the layers come from pages 0 and 2.
    QTest::newRow("page, thumbnail, then a second page")
        << std::vector<PageShape>{{8, 6, 16, false}, {4, 3, 16, true}, {8, 6, 16, false}} << false
        << Pages{0, 2};
}

void TestTiffReader::pages()
{
    QFETCH(std::vector<PageShape>, shapes);
    QFETCH(bool, loads);
    QFETCH(std::vector<int>, allPages);

    std::vector<Page> pages;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const PageShape &s = shapes[i];
        Page p;
        p.width = s.width;
        p.height = s.height;
        p.bits = s.bits;
        p.subfileType = s.reduced ? quint32(FILETYPE_REDUCEDIMAGE) : 0u;
        std::vector<quint16> v16;
        std::vector<quint8> v8;
        for (quint32 k = 0; k < s.width * s.height; ++k) {
            // Each page starts at its own thousand: page 0 holds 1000 to 1047 and page 2 holds
            // 3000 to 3047. The value alone thus tells which page a layer was read from.
            v16.push_back(quint16(1000 * (i + 1) + k));
            v8.push_back(quint8(10 * i + k));
        }
        p.data = s.bits == 16 ? raw(v16) : raw(v8);
        pages.push_back(p);
    }
    const QString file = path("pages.tiff");
    writeTiff(file, pages);

    // Every page as a layer, when asked for.
    if (allPages.empty()) {
        QVERIFY_EXCEPTION_THROWN(core::readImageFile(file, core::Frames::All), core::ReadError);
    } else {
        const core::ImageStack stack = core::readImageFile(file, core::Frames::All);
        QCOMPARE(stack.count(), allPages.size());
        for (std::size_t l = 0; l < allPages.size(); ++l) {
            const core::Layer &layer = stack.layers[l];
            QCOMPARE(layer.rows, 6);
            QCOMPARE(layer.cols, 8);
            // Compared through the original page index, not the layer number: in the row with a
            // thumbnail in the middle, layer 1 has to start at 3000.
            for (int k = 0; k < 48; ++k)
                QCOMPARE(layer.values[std::size_t(k)], qint64(1000 * (allPages[l] + 1) + k));
        }
    }

    // The refusal must come from both entry points. In these rows asking for all pages has already
    // succeeded above, so the file itself is valid.
    if (!loads) {
        QVERIFY_EXCEPTION_THROWN(core::readTiff(file), core::ReadError);
        QVERIFY_EXCEPTION_THROWN(core::readImageFile(file), core::ReadError);
        return;
    }
    const core::Layer layer = core::readTiff(file);
    QCOMPARE(layer.rows, 6);
    QCOMPARE(layer.cols, 8);
    for (int k = 0; k < 48; ++k)
        QCOMPARE(layer.values[std::size_t(k)], qint64(1000 + k)); // the first page's values
}

void TestTiffReader::unsupported_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("photometric");
    QTest::addColumn<int>("samples");

    // libtiff can write each of these files, so the refusal comes from the reader and not from a
    // damaged file.
    QTest::newRow("1-bit bilevel") << 1 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_MINISBLACK) << 1;
    QTest::newRow("4-bit grey") << 4 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_MINISBLACK) << 1;
    QTest::newRow("12-bit grey") << 12 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_MINISBLACK) << 1;
    QTest::newRow("24-bit grey") << 24 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_MINISBLACK) << 1;
    QTest::newRow("16-bit float") << 16 << int(SAMPLEFORMAT_IEEEFP) << int(PHOTOMETRIC_MINISBLACK) << 1;
    QTest::newRow("complex integers")
        << 32 << int(SAMPLEFORMAT_COMPLEXINT) << int(PHOTOMETRIC_MINISBLACK) << 1;
    QTest::newRow("RGB with two samples") << 8 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_RGB) << 2;
}

void TestTiffReader::unsupported()
{
    QFETCH(int, bits);
    QFETCH(int, format);
    QFETCH(int, photometric);
    QFETCH(int, samples);

    Page p;
    p.width = 8;
    p.height = 2;
    p.bits = quint16(bits);
    p.format = quint16(format);
    p.photometric = quint16(photometric);
    p.samples = quint16(samples);
    // Bytes of one row, rounded up, times two rows. For 12 bits that is (96 + 7) / 8 = 12, so 24
    // bytes, the length that writePage() demands. The content does not matter, as the file must be
    // refused.
    p.data = QByteArray(int((8 * samples * bits + 7) / 8 * 2), '\x11');
    const QString file = path("unsupported.tiff");
    writeTiff(file, {p});
    QVERIFY_EXCEPTION_THROWN(core::readTiff(file), core::ReadError);
}

void TestTiffReader::truncated_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loads");

    constexpr quint32 w = 64;
    constexpr quint32 h = 64;
    // truncated() starts the same generator with the same seed to get the expected values back, so
    // the seed and the modulus must stay equal in both places.
    std::mt19937 rng(5);
    std::vector<quint16> v;
    for (quint32 k = 0; k < w * h; ++k)
        v.push_back(quint16(rng() % 300));
    const QByteArray plain = raw(v);

    // LZW-compressed bytes of the same strip, taken from a file that libtiff writes.
    Page p;
    p.width = w;
    p.height = h;
    // One strip for the whole image, so that raw strip 0 below is the complete compressed data.
    p.rowsPerStrip = 0;
    p.compression = COMPRESSION_LZW;
    p.data = plain;
    const QString lzwFile = path("lzw.tiff");
    writeTiff(lzwFile, {p});
    TIFF *tif = TIFFOpen(QFile::encodeName(lzwFile).constData(), "r");
    QVERIFY(tif);
    // The strip is read without decoding, to be put behind a hand-made directory where its length
    // and the declared length can be chosen freely.
    QByteArray lzw(int(TIFFRawStripSize(tif, 0)), '\0');
    QCOMPARE(TIFFReadRawStrip(tif, 0, lzw.data(), lzw.size()), tmsize_t(lzw.size()));
    TIFFClose(tif);
    QVERIFY(lzw.size() > 100);

    const quint32 n = quint32(plain.size());
    const quint32 z = quint32(lzw.size());
    QTest::newRow("whole raw strip") << handMadeTiff(w, h, COMPRESSION_NONE, plain, n) << true;
    // The directory declares 8192 bytes and the file ends after 4096 of them.
    QTest::newRow("file cut inside raw strip")
        << handMadeTiff(w, h, COMPRESSION_NONE, plain.left(n / 2), n) << false;
    QTest::newRow("file cut by one byte")
        << handMadeTiff(w, h, COMPRESSION_NONE, plain.chopped(1), n) << false;
    // Here the declared length is true and the file is complete, but the strip covers only 32 of
    // the 64 rows. The reader must notice the gap and not return rows that were never filled.
    QTest::newRow("raw strip shorter than the image")
        << handMadeTiff(w, h, COMPRESSION_NONE, plain.left(n / 2), n / 2) << false;
    QTest::newRow("whole LZW strip") << handMadeTiff(w, h, COMPRESSION_LZW, lzw, z) << true;
    // The declared length matches the shortened strip, so only decoding shows that the data ends
    // early. In the next row the file itself is shorter than declared.
    QTest::newRow("LZW strip cut short")
        << handMadeTiff(w, h, COMPRESSION_LZW, lzw.left(z / 2), z / 2) << false;
    QTest::newRow("file cut inside LZW strip")
        << handMadeTiff(w, h, COMPRESSION_LZW, lzw.left(z / 2), z) << false;
    // The strip is whole and uncompressed, so the compression tag is the only reason to refuse it.
    QTest::newRow("compression libtiff lacks") << handMadeTiff(w, h, 34712, plain, n) << false;
}

void TestTiffReader::truncated()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loads);

    const QString name = path("cut.tiff");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file);
    f.close();

    if (!loads) {
        QVERIFY_EXCEPTION_THROWN(core::readTiff(name), core::ReadError);
        return;
    }
    const core::Layer layer = core::readTiff(name);
    QCOMPARE(layer.rows, 64);
    QCOMPARE(layer.cols, 64);
    // Replays the generator of truncated_data(): each value is drawn in the order in which it was
    // written.
    std::mt19937 rng(5);
    for (std::size_t k = 0; k < layer.values.size(); ++k)
        QCOMPARE(layer.values[k], qint64(rng() % 300));
}

void TestTiffReader::notTiffFiles()
{
    std::mt19937 rng(10);
    QByteArray noise(10 * 1024, '\0');
    for (char &c : noise)
        c = char(rng() & 0xFF);
    // Random bytes, an empty file, a signature with no directory offset behind it, and a complete
    // big-endian header whose directory would start exactly where the file ends. Lengths are given
    // because the headers contain zero bytes.
    const QByteArray contents[] = {noise, QByteArray(), QByteArray("II*\0", 4),
                                   QByteArray("MM\0*\0\0\0\x08", 8)};
    for (const QByteArray &bytes : contents) {
        QFile f(path("junk.tiff"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QVERIFY_EXCEPTION_THROWN(core::readImageFile(f.fileName()), core::ReadError);
    }
    QVERIFY_EXCEPTION_THROWN(core::readTiff(path("missing.tiff")), core::ReadError);
    // A directory is a path that exists but cannot be read as a file; it must give the same error
    // as a missing one.
    QVERIFY_EXCEPTION_THROWN(core::readTiff(dir.path()), core::ReadError);
}

void TestTiffReader::failuresPrintNothing()
{
#ifdef Q_OS_UNIX
    QFile junk(path("noise.tif"));
    QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A valid header that points to a directory at byte 8, whose count promises 65535 entries in a
    // file of 210 bytes. libtiff reports such errors on stderr by default.
    junk.write(QByteArray("II*\0\x08\0\0\0\xff\xff", 10) + QByteArray(200, '\x42'));
    junk.close();
    Page p;
    p.data = raw<quint16>({1, 2, 3, 4, 5, 6});
    writeTiff(path("two.tif"), {p, p});

    const QString logName = path("stderr.log");
    // Text still buffered from before must go to the real stderr, not into the log.
    std::fflush(stderr);
    const int saved = dup(2);
    const int log = open(QFile::encodeName(logName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && log >= 0);
    // The redirection works on the descriptor, so it catches everything written to stderr,
    // whichever library prints it. Until it is undone no QVERIFY may stand here: a failing one
    // returns at once and would leave the rest of the run without its stderr.
    dup2(log, 2);
    bool threw = false;
    for (const char *name : {"noise.tif", "two.tif", "missing.tif"}) {
        try {
            core::readTiff(path(name));
        } catch (const core::ReadError &) {
            threw = true;
        }
    }
    // Flushed again before the descriptor is put back, or text printed during the reads would miss
    // the log. The checks follow only then, so their own messages are visible.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(log);
    QVERIFY(threw);
    QFile captured(logName);
    QVERIFY(captured.open(QIODevice::ReadOnly));
    QCOMPARE(captured.readAll(), QByteArray());
#else
    QSKIP("needs POSIX descriptors");
#endif
}

void TestTiffReader::colourBands_data()
{
    QTest::addColumn<int>("photometric");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("rowsPerStrip");
    QTest::addColumn<int>("tile");

    const int cmyk = PHOTOMETRIC_SEPARATED;
    // An orientation of 0 writes no tag, which TIFF takes as top-left. With 21 rows, strips of 4,
    // 5 and 2 rows all end in a strip of a single row, and tiles of 16 leave 5 rows for the lower
    // ones, so a short last band is covered in every case with several bands.
    QTest::newRow("CMYK, strips of one row") << cmyk << 0 << 1 << 0;
    QTest::newRow("CMYK, strips of 4 rows, bottom-up") << cmyk << int(ORIENTATION_BOTLEFT) << 4 << 0;
    QTest::newRow("CMYK, one strip, bottom-right") << cmyk << int(ORIENTATION_BOTRIGHT) << 0 << 0;
    QTest::newRow("CMYK, strips of 5 rows, top-right") << cmyk << int(ORIENTATION_TOPRIGHT) << 5 << 0;
    QTest::newRow("CMYK, tiles, bottom-up") << cmyk << int(ORIENTATION_BOTLEFT) << 0 << 16;
    QTest::newRow("CMYK, tiles") << cmyk << 0 << 0 << 16;
    QTest::newRow("CIE Lab, strips of 2 rows") << int(PHOTOMETRIC_CIELAB) << 0 << 2 << 0;
}

void TestTiffReader::colourBands()
{
    // Colour encodings read through libtiff's RGBA conversion a band at a time give what libtiff's
    // whole-image conversion to a top-left picture gives.
    QFETCH(int, photometric);
    QFETCH(int, orientation);
    QFETCH(int, rowsPerStrip);
    QFETCH(int, tile);

    Page p;
    p.width = 37;
    p.height = 21;
    p.bits = 8;
    p.photometric = quint16(photometric);
    p.samples = photometric == PHOTOMETRIC_SEPARATED ? 4 : 3;
    p.orientation = quint16(orientation);
    p.rowsPerStrip = quint32(rowsPerStrip);
    p.tile = quint32(tile);
    std::mt19937 rng(7);
    p.data.resize(int(p.width * p.height * p.samples));
    for (char &c : p.data)
        c = char(rng() & 0xFF);
    const QString file = path("bands.tiff");
    writeTiff(file, {p});

    TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    QVERIFY(tif);
    std::vector<quint32> raster(std::size_t(p.width) * p.height);
    // The reference result: libtiff converts the whole image at once and turns it to top-left. The
    // last argument makes it stop at the first error and return 0, so a partly filled raster is
    // never used for comparison.
    const int ok = TIFFReadRGBAImageOriented(tif, p.width, p.height, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    QVERIFY(ok);
    QVector<qint64> expected;
    // The packed pixels are reduced to grey with the exact formula of luma(), independently of the
    // reader's own arithmetic.
    for (quint32 px : raster)
        expected << luma(TIFFGetR(px), TIFFGetG(px), TIFFGetB(px));

    const core::Layer layer = core::readTiff(file);
    QCOMPARE(layer.rows, int(p.height));
    QCOMPARE(layer.cols, int(p.width));
    QCOMPARE(values(layer), expected);
}

void TestTiffReader::reproducers_data()
{
    QTest::addColumn<QByteArray>("file");
    // The conversion takes the full length of the string, so zero bytes inside the file contents
    // survive.
    for (const tiffmake::Reproducer &r : tiffmake::tiffReproducers())
        QTest::newRow(r.name) << QByteArray::fromStdString(r.bytes);
}

void TestTiffReader::reproducers()
{
    // Headers that promise gigabytes or more from a few hundred bytes: refused as invalid files (not for
    // want of memory) before memory is spent on them. Nothing larger than what a header alone may claim
    // is allocated, from the path or from memory, and the resident memory never grows by 100 MB. (How
    // fast they are refused is measured in bench/bench_readers.cpp.)
    QFETCH(QByteArray, file);
    const QString name = path("reproducer.tif");
    writeFile(name, file);
    // The order matters: the peak is first lowered to the present, then the present size is noted,
    // and their difference after the reads is what the reads added.
    const bool peakKnown = resetPeakMemory();
    const qint64 residentKb = statusKb("VmRSS");
    QString message;
    std::size_t largest = 0;
    {
        // The probe lives only in this block and its result is taken before it ends, so the
        // strings built for the checks below are not part of the measurement.
        harness::AllocationProbe probe;
        try {
            core::readImageFile(name);
        } catch (const core::ReadError &e) {
            message = QString::fromStdString(e.what());
        }
        QVERIFY_EXCEPTION_THROWN(core::readTiffBytes(file.constData(), std::size_t(file.size()), name),
                                 core::ReadError);
        largest = probe.largest();
    }
    // An empty message means that no ReadError was thrown. The next check separates a refusal of
    // the contents from one caused by a failed allocation.
    QVERIFY2(!message.isEmpty(), "the file was read");
    QVERIFY2(!message.contains(QLatin1String("memory")), qPrintable(message));
    QVERIFY2(largest <= core::kUnprovenAllocationLimit,
             qPrintable(QStringLiteral("an allocation of %1 bytes").arg(largest)));
    if (peakKnown) {
        const qint64 grownKb = statusKb("VmHWM") - residentKb;
        QVERIFY2(grownKb < 100 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grownKb)));
    }
}

void TestTiffReader::compressedToTheLimit_data()
{
    QTest::addColumn<int>("compression");
    QTest::newRow("PackBits (exactly 64 : 1)") << int(COMPRESSION_PACKBITS);
    QTest::newRow("LZW") << int(COMPRESSION_LZW);
    QTest::newRow("Deflate") << int(COMPRESSION_ADOBE_DEFLATE);
    QTest::newRow("ZSTD") << int(COMPRESSION_ZSTD);
    QTest::newRow("LZMA") << int(COMPRESSION_LZMA);
    QTest::newRow("JPEG") << int(COMPRESSION_JPEG);
}

void TestTiffReader::compressedToTheLimit()
{
    // 3072 x 2816 pixels of one value in one strip: the layer (69 MB) is beyond what a header alone may
    // claim, and the strip is compressed as far as the method goes; it must still load. PackBits rows of
    // 3072 equal bytes are 24 runs of 2 bytes: exactly the method's largest ratio.
    QFETCH(int, compression);
    // Which codecs exist depends on how libtiff was built, so a missing one skips the row instead
    // of failing it.
    if (!TIFFIsCODECConfigured(quint16(compression)))
        QSKIP("libtiff lacks this compression");
    Page p;
    p.width = 3072;
    p.height = 2816;
    p.bits = 8;
    p.compression = quint16(compression);
    // A single strip, so the ratio between image and strip is as large as the codec can make it.
    p.rowsPerStrip = p.height;
    p.data = QByteArray(int(p.width * p.height), '\x07');
    const QString file = path("flat.tiff");
    writeTiff(file, {p});
    // Releases the 8.6 MB source image before the read.
    p.data.clear();

    const core::Layer layer = core::readTiff(file);
    QCOMPARE(layer.rows, 2816);
    QCOMPARE(layer.cols, 3072);
    // A single check for more than eight million values. Every codec must return exactly 7, also
    // JPEG, whose loss does not touch a flat image.
    QVERIFY(std::all_of(layer.values.begin(), layer.values.end(), [](qint64 v) { return v == 7; }));
}

void TestTiffReader::fileShrinkingWhileRead()
{
#ifdef Q_OS_UNIX
    // Another program shortens the file again and again while it is read: every read gives the image or
    // a ReadError, never a crash (a memory-mapped file would end the process with SIGBUS).
    constexpr quint32 w = 2048;
    constexpr quint32 h = 1024;
    const QByteArray bytes = QByteArray::fromStdString(tiffmake::oneStripImage(
        w, h, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_NONE, std::string(std::size_t(w) * h * 2, '\x01'), 16));
    const QString name = path("shrinking.tif");
    writeFile(name, bytes);
    const off_t full = bytes.size();
    // Pixels take two bytes, so one byte a pixel is half of the data: 2097152 of 4194304 bytes.
    const off_t cut = full - off_t(w) * h; // half of the pixels

    // Read by the cutter and written by the test thread, so it has to be atomic.
    std::atomic<bool> stop{false};
    std::thread cutter([&] {
        const int fd = open(QFile::encodeName(name).constData(), O_WRONLY);
        if (fd < 0)
            return;
        // Growing the file back fills the cut part with zeros, so after the first round the
        // original pixels are gone. That is why the reads below check only the number of values
        // and not the values themselves.
        while (!stop.load()) {
            if (ftruncate(fd, cut) != 0 || ftruncate(fd, full) != 0)
                break;
        }
        close(fd);
    });
    int loaded = 0;
    int refused = 0;
    QElapsedTimer timer;
    timer.start();
    // At least 400 ms, to give the two threads time to collide, and at least five reads even on a
    // slow machine.
    while (timer.elapsed() < 400 || loaded + refused < 5) {
        try {
            const core::Layer layer = core::readTiff(name);
            if (layer.values.size() == std::size_t(w) * h)
                ++loaded;
        } catch (const core::ReadError &) {
            ++refused;
        }
    }
    // The thread must be joined before the function ends, because destroying a running std::thread
    // terminates the process. No check that could return early may therefore stand between its
    // start and this point.
    stop = true;
    cutter.join();
    // How many reads load and how many are refused depends on timing, so only their sum is
    // checked; the main result is that the process is still running.
    QVERIFY(loaded + refused >= 5);
#else
    QSKIP("needs POSIX file truncation");
#endif
}

// Runs without a window system, since the tests need only files and the core of Qt.
QTEST_GUILESS_MAIN(TestTiffReader)
#include "tst_readers_tiff.moc"
