// SPE 3.0 files: the frame layout from the XML footer, every frame read at its stride with the values
// stored after it, the refusals that name what the footer contradicts, and the wavelength calibrations of
// SPE 3.0 and SPE 2.x files.

#include "AllocationProbe.h"
#include "Spe3Builder.h"
#include "TestFiles.h"
#include "image/ImageReader.h"
#include "image/SampleConversion.h"
#include "image/read_spe2.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using harness::AllocationProbe;
using harness::Spe3Builder;

// What the reader must make of value v written in the pixel format: the rules of the SPE data types.
qint64 expected(const QString &pixelFormat, double v)
{
    // The cast repeats the narrowing of the file's own sample type before the value is brought
    // into the int32 range. A pixel format other than the two tested here is taken as float32.
    if (pixelFormat == QLatin1String("MonochromeUnsigned16"))
        return core::toInt32Range(quint16(v));
    if (pixelFormat == QLatin1String("MonochromeUnsigned32"))
        return core::toInt32Range(quint32(v));
    return core::toInt32Range(float(v));
}

// Value functions of the table: each reaches the parts of its format's range that a wrong read would show.
double spread16(int f, int k)
{
    // In frame 0 value 14 is 14 * 2503 + 17 = 35059, the first above 32767, so even a 4 x 4 frame
    // holds samples that a signed read would turn negative. Value 279999 of the 700 x 400 frames
    // gives a product near 7.0e8, still inside int.
    return (k * 2503 + f * 7919 + 17) % 65536; // the whole unsigned range: a signed read or a swap shows
}

double spread32(int f, int k)
{
    // Computed in double because the products pass 2^32, and exact there as they stay far below
    // 2^53. The first value of frame 3 is 2962962963 + 70000 = 2963032963, which is above
    // 2147483647 and has to come back saturated.
    return std::fmod(k * 123456789.0 + f * 987654321.0 + 70000, 4294967296.0); // beyond 2^31 saturates
}

double fractions(int f, int k)
{
    // Results are small multiples of 0.25, which float32 holds exactly, so the expectation carries
    // no rounding of its own: frame 0, value 1 is 100.75 - 3.5 = 97.25 and must read as 97.
    return (f + 1) * 100.75 - k * 3.5; // fractions and negative values, truncated toward zero
}

// The footer offset of the header (unsigned 64-bit at byte 678).
QByteArray withFooterOffset(QByteArray bytes, quint64 offset)
{
    harness::putLE(bytes, 678, offset);
    return bytes;
}

QString reasonOf(const std::function<void()> &read)
{
    // Turns a read into the text of its refusal. Just core::ReadError is caught; another exception
    // type escapes and fails the test instead of passing as a refusal.
    try {
        read();
    } catch (const core::ReadError &e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<read>");
}

// A SPE 2.x file of `cols` x 1 uint16 values whose x calibration block holds the polynomial `coefficients`
// (c_0 first; order = their count - 1), the flag `valid` and the laser line.
QByteArray calibrated2x(int cols, const std::vector<double> &coefficients, bool valid, double laser,
                        int order = -1)
{
    QByteArray b = harness::speBytes(cols, 1, [](int, int c) { return quint16(c); });
    b[3098] = valid ? 1 : 0;
    // A negative `order` means derive it from the list: four coefficients give order 3. An
    // explicit value lets a row declare an order that disagrees with the coefficients stored.
    b[3101] = char(order >= 0 ? order : int(coefficients.size()) - 1);
    // Six doubles of 8 bytes fill 3263 to 3310, right up to the laser line at 3311. The bound on k
    // keeps a longer list from running into that field.
    for (std::size_t k = 0; k < coefficients.size() && k < 6; ++k)
        harness::putLE(b, int(3263 + 8 * k), coefficients[k]);
    harness::putLE(b, 3311, laser);
    return b;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot with the suffix _data first, to fill
// the table that its partner fetches row by row. The files go into one temporary directory that is
// removed with the object.
class TestSpe3Reader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The file name is the same for every call, so a path stays good just until the next write; a
    // test has to finish with one file before it writes another.
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("file.spe"));
        harness::writeBytes(path, bytes);
        return path;
    }

private slots:
    void frames_data();
    void frames();
    void timestamps();
    void refused_data();
    void refused();
    void wavelengthList_data();
    void wavelengthList();
    void polynomial_data();
    void polynomial();
    void polynomialNotUsed_data();
    void polynomialNotUsed();
    void ramanShift();
};

// The table pairs pixel formats with the 8-byte values stored after a frame: stampFields 0 stores
// none, 1 the exposure start, 2 adds the exposure end and 3 the tracking number. A stride is thus
// the pixel bytes plus 8 * stampFields, for example 4 * 4 * 2 + 24 = 56.
void TestSpe3Reader::frames_data()
{
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<int>("stampFields");
    QTest::addColumn<bool>("legacyFields");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frames");
    // A data column needs a type known to Qt's meta-type system. void * is one and a plain
    // function pointer type is not, so the function travels as void * and frames() casts it back
    // to the same signature before calling it.
    QTest::addColumn<void *>("value"); // double (*)(int, int)

    const QString u16 = QStringLiteral("MonochromeUnsigned16");
    const QString u32 = QStringLiteral("MonochromeUnsigned32");
    const QString f32 = QStringLiteral("MonochromeFloating32");
    const auto fn = [](double (*f)(int, int)) { return reinterpret_cast<void *>(f); };
    QTest::newRow("uint16, plain frames") << u16 << 0 << true << 4 << 4 << 3 << fn(spread16);
    QTest::newRow("uint16, 16 bytes after each frame") << u16 << 2 << true << 4 << 4 << 3 << fn(spread16);
    QTest::newRow("uint16, 24 bytes after each frame") << u16 << 3 << true << 4 << 4 << 3 << fn(spread16);
    QTest::newRow("uint32, 24 bytes") << u32 << 3 << true << 5 << 3 << 4 << fn(spread32);
    QTest::newRow("float32, 16 bytes") << f32 << 2 << true << 3 << 5 << 3 << fn(fractions);
    QTest::newRow("legacy fields at zero") << u16 << 3 << false << 6 << 2 << 3 << fn(spread16);
    QTest::newRow("float32, legacy fields at zero, plain")
        << f32 << 0 << false << 4 << 4 << 2 << fn(fractions);
    QTest::newRow("a 1024 x 1 spectrum") << u32 << 3 << true << 1024 << 1 << 5 << fn(spread32);
    // Frames larger than one read piece: the stored values come with the last piece.
    QTest::newRow("frames read in several pieces") << u16 << 3 << true << 700 << 400 << 2 << fn(spread16);
}

void TestSpe3Reader::frames()
{
    QFETCH(QString, pixelFormat);
    QFETCH(int, stampFields);
    QFETCH(bool, legacyFields);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, frames);
    QFETCH(void *, value);

    Spe3Builder b;
    b.pixelFormat = pixelFormat;
    b.stampFields = stampFields;
    b.legacyFields = legacyFields;
    b.width = width;
    b.height = height;
    b.frames = frames;
    b.value = reinterpret_cast<double (*)(int, int)>(value);
    const QByteArray bytes = b.bytes();
    const QString path = write(bytes);

    // Samples are compared in row-major order. A failing Qt Test macro returns from the lambda and
    // not from the test: the failure is recorded and the statements after the call still run.
    const auto checkFrame = [&](const core::Layer &layer, int f) {
        QCOMPARE(layer.rows, height);
        QCOMPARE(layer.cols, width);
        for (int k = 0; k < width * height; ++k) {
            const qint64 want = expected(pixelFormat, b.value(f, k));
            if (layer.values[std::size_t(k)] != want)
                QFAIL(qPrintable(QStringLiteral("frame %1, value %2 is %3, expected %4")
                                     .arg(f)
                                     .arg(k)
                                     .arg(layer.values[std::size_t(k)])
                                     .arg(want)));
        }
    };
    // `layers` is the number of frames actually read, which sets how many stamps are expected,
    // while m.frames must give the count in the file even when one frame was read.
    const auto checkStamps = [&](const core::StackMetadata &m, int layers) {
        QCOMPARE(m.frames, std::int64_t(frames));
        QCOMPARE(m.columns, width);
        QCOMPARE(m.rows, height);
        QCOMPARE(m.frameStride, b.stride());
        QCOMPARE(m.stamps.size(), std::size_t(stampFields > 0 ? layers : 0));
        for (int f = 0; f < int(m.stamps.size()); ++f) {
            const core::FrameStamps &s = m.stamps[std::size_t(f)];
            QCOMPARE(s.exposureStarted, std::optional<std::int64_t>(b.started(f)));
            QCOMPARE(s.exposureEnded.has_value(), stampFields > 1);
            // The has_value() comparison above returns on a mismatch, so the optional is
            // dereferenced here when it holds a value. The expected exposure end lies 100000 ticks
            // after the start.
            if (stampFields > 1)
                QCOMPARE(*s.exposureEnded, b.started(f) + 100000);
            QCOMPARE(s.trackingNumber.has_value(), stampFields > 2);
            if (stampFields > 2)
                QCOMPARE(*s.trackingNumber, std::int64_t(f + 1));
            // The exposure starts lie 250 ms apart.
            QCOMPARE(core::layerTime(&m, std::size_t(f)), std::optional<double>(0.25 * f));
        }
        if (stampFields == 0)
            QVERIFY(!core::layerTime(&m, 0));
    };
    const core::SampleKind kind = pixelFormat == QLatin1String("MonochromeUnsigned16")
                                      ? core::SampleKind::UInt16
                                      : core::SampleKind::Int32;

    const core::ImageStack all = core::readImageFile(path, core::Frames::All);
    QCOMPARE(all.count(), std::size_t(frames));
    QVERIFY(all.kind == kind);
    for (int f = 0; f < frames; ++f)
        checkFrame(all.layers[std::size_t(f)], f);
    QVERIFY(all.metadata);
    checkStamps(*all.metadata, frames);

    core::StackMetadata fromMemory;
    const std::vector<core::Layer> decoded =
        read_spe2::decodeAll(bytes.constData(), std::size_t(bytes.size()), path, nullptr, &fromMemory);
    QCOMPARE(decoded.size(), std::size_t(frames));
    for (int f = 0; f < frames; ++f)
        QCOMPARE(decoded[std::size_t(f)].values, all.layers[std::size_t(f)].values);
    checkStamps(fromMemory, frames);

    // Without every frame: the first one, at its place and in its type, with its stamps.
    const core::ImageStack first = core::readImageFile(path);
    QCOMPARE(first.count(), std::size_t(1));
    QVERIFY(first.kind == kind);
    checkFrame(first.layers.front(), 0);
    checkStamps(*first.metadata, 1);
    core::StackMetadata firstFromMemory;
    QCOMPARE(read_spe2::decode(bytes.constData(), std::size_t(bytes.size()), path, nullptr, &firstFromMemory)
                 .values,
             first.layers.front().values);
    checkStamps(firstFromMemory, 1);
}

void TestSpe3Reader::timestamps()
{
    // Tick counts near the end of the 64-bit range and a resolution that is no power of ten: the times are
    // the exact differences divided by the resolution.
    Spe3Builder b;
    b.stampFields = 1;
    b.frames = 4;
    b.resolution = 3;
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // Starts are top - 9, top - 6, top - 3 and top - 1. Doubles just below 2^63 lie 1024 apart, so
    // converting the ticks before subtracting would lose these gaps; subtracting as integers gives
    // 0, 3 and 8 ticks for frames 0, 1 and 3, or 0, 1 and 8/3 seconds at 3 ticks per second.
    b.started = [top](int f) { return top - 3 * (3 - f) - (f == 3 ? 1 : 0); };
    const core::ImageStack stack = core::readImageFile(write(b.bytes()), core::Frames::All);
    const core::StackMetadata *m = stack.metadata.get();
    QVERIFY(m && m->hasTimestamps());
    QCOMPARE(m->startedResolution, std::int64_t(3));
    QCOMPARE(core::layerTime(m, 0), std::optional<double>(0.0));
    QCOMPARE(core::layerTime(m, 1), std::optional<double>(1.0));
    QCOMPARE(core::layerTime(m, 3), std::optional<double>(8.0 / 3.0));
    QVERIFY(!core::layerTime(m, 4));
    QVERIFY(!core::layerTime(nullptr, 0));

    // A stack from a file without stamps, and one of another reader, have no times.
    const core::ImageStack plain = core::readImageFile(write(harness::speBytes(2, 2, {1, 2, 3, 4})));
    QVERIFY(plain.metadata);
    QVERIFY(!plain.metadata->hasTimestamps());
    QVERIFY(!core::layerTime(plain.metadata.get(), 0));
}

// A row spoils an otherwise consistent file and gives a fragment of the expected message. The
// starting file has three frames of 4 x 4 uint16 values: 32 pixel bytes and three 8-byte values
// per frame, stride 56, 168 bytes of frames in total.
void TestSpe3Reader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    Spe3Builder b;
    b.stampFields = 3;
    const QByteArray footer = b.footerXml();
    const auto with = [&b](const QByteArray &from, const QByteArray &to) {
        QByteArray f = b.footerXml();
        // Without this stop, a pattern that no longer matches would leave the footer intact, and
        // the row would fail as an accepted file with the real cause hidden. replace() changes
        // every occurrence, so a pattern has to be specific enough.
        if (!f.contains(from))
            qFatal("no %s in the footer", from.constData());
        return b.bytes(f.replace(from, to));
    };
    const QByteArray region = "size=\"32\" stride=\"32\" width=\"4\" height=\"4\"";

    Spe3Builder two = b;
    two.extraRegions =
        "      <DataBlock type=\"Region\" count=\"1\" pixelFormat=\"MonochromeUnsigned16\" size=\"8\" "
        "stride=\"8\" width=\"2\" height=\"2\"/>\n";
    QTest::newRow("two regions") << two.bytes()
                                 << "the frames hold 2 regions; only files of one region per frame";
    QTest::newRow("a region of count 2")
        << with("<DataBlock type=\"Region\" count=\"1\"", "<DataBlock type=\"Region\" count=\"2\"")
        << "the frames hold 2 regions";

    const QByteArray whole = b.bytes();
    QTest::newRow("footer offset beyond the file")
        << withFooterOffset(whole, quint64(whole.size() + 1)) << "lies beyond the end of the file";
    // As a signed number this offset is -1, and adding a length to it wraps to a small value, so a
    // bounds check done either way would let it through.
    QTest::newRow("footer offset 2^64 - 1")
        << withFooterOffset(whole, std::numeric_limits<quint64>::max()) << "lies beyond the end of the file";
    QTest::newRow("footer offset inside the header")
        << withFooterOffset(whole, 2000) << "inside the 4100-byte header";

    // The padding is an XML comment, so the footer stays well-formed and its size is the sole
    // ground for refusal. 16 << 20 is 16777216 bytes, which the surrounding markup pushes past the
    // bound.
    QByteArray big = footer;
    big.replace("</SpeFormat>", "<!--" + QByteArray(16 << 20, 'x') + "--></SpeFormat>");
    QTest::newRow("footer larger than its bound") << b.bytes(big) << "more than the 16 MB read";
    QTest::newRow("truncated footer") << b.bytes(footer.left(footer.indexOf("<MetaFormat>") + 20))
                                      << "the XML footer is cut short or not well-formed";
    QTest::newRow("empty footer") << b.bytes(QByteArray()) << "the XML footer is cut short";
    QTest::newRow("not XML") << b.bytes("SPE footer\n") << "the XML footer is cut short or not well-formed";
    QTest::newRow("another document")
        << b.bytes("<?xml version=\"1.0\"?><Other/>") << "no SpeFormat document";
    QTest::newRow("no frame block") << with("type=\"Frame\"", "type=\"Other\"") << "declares no frame block";

    QTest::newRow("region size contradicts width x height")
        << with(region, "size=\"30\" stride=\"32\" width=\"4\" height=\"4\"")
        << "region of 4 x 4 MonochromeUnsigned16 values takes 32 bytes, its size says 30";
    // The stride grows along with the size, 64 + 24 = 88, so the frame's own numbers agree and the
    // contradiction with the 32-byte region is what remains.
    QTest::newRow("frame size contradicts the region")
        << with("size=\"32\" stride=\"56\"", "size=\"64\" stride=\"88\"") << "the frame's size says 64";
    QTest::newRow("stride smaller than the size")
        << with("stride=\"56\"", "stride=\"31\"") << "frame stride 31 is smaller than its size 32";
    QTest::newRow("stride without room for the stored values")
        << with("stride=\"56\"", "stride=\"48\"")
        << "frame stride 48 leaves 16 bytes after the values, but the values stored with each frame take 24";
    QTest::newRow("more frames than lie before the footer")
        << with("count=\"3\"", "count=\"4\"") << "declares 4 frames of 56 bytes, more than the 168 bytes";
    // The count is 2^62, and 2^62 * 56 is a multiple of 2^64: a 64-bit product wraps to 0 and
    // would appear to fit. The check must not rely on that product.
    QTest::newRow("frame count far beyond the file")
        << with("count=\"3\"", "count=\"4611686018427387904\"") << "more than the 168 bytes";
    QTest::newRow("a size that is no number")
        << with("size=\"32\" stride=\"56\"", "size=\"32x\" stride=\"56\"")
        << "the XML footer's frame block has size=\"32x\"";
    QTest::newRow("pixel format not read")
        << b.bytes(QByteArray(footer).replace("MonochromeUnsigned16", "MonochromeSigned16"))
        << "the pixel format MonochromeSigned16 is not read";
    QTest::newRow("region of another pixel format")
        << with("pixelFormat=\"MonochromeUnsigned16\" size=\"32\" stride=\"32\"",
                "pixelFormat=\"MonochromeUnsigned32\" size=\"32\" stride=\"32\"")
        << "frame is MonochromeUnsigned16 and its region MonochromeUnsigned32";
    QTest::newRow("a stored value of 12 bits")
        << with("<FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>",
                "<FrameTrackingNumber type=\"Int64\" bitDepth=\"12\"/>")
        << "has a bit depth of 12";

    Spe3Builder noCount = b;
    noCount.legacyFields = false;
    noCount.frameAttributes = "size=\"32\" stride=\"56\"";
    QTest::newRow("no frame count in the footer or the header")
        << noCount.bytes() << "frame count is not positive";
}

void TestSpe3Reader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = write(bytes);
    // Created after the file is written, because the row with the padded footer itself holds more
    // than 16 MB, far above the 1 MB limit on a single allocation checked below.
    AllocationProbe probe;
    for (const core::Frames frames : {core::Frames::First, core::Frames::All}) {
        const QString said = reasonOf([&] { core::readImageFile(path, frames); });
        QVERIFY2(said.startsWith(path + QStringLiteral(": ")) && said.contains(reason), qPrintable(said));
    }
    QVERIFY2(reasonOf([&] { read_spe2::readInfo(path); }).contains(reason), "info refuses it too");
    // A footer beyond its bound is refused from its size, before it is read.
    QVERIFY2(probe.largest() < (std::size_t(1) << 20), qPrintable(QString::number(probe.largest())));
    const QString fromMemory =
        reasonOf([&] { read_spe2::decodeAll(bytes.constData(), std::size_t(bytes.size()), path); });
    QVERIFY2(fromMemory.contains(reason), qPrintable(fromMemory));
    QVERIFY(reasonOf([&] {
                read_spe2::decode(bytes.constData(), std::size_t(bytes.size()), path);
            }).contains(reason));
}

void TestSpe3Reader::wavelengthList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QVector<double>>("axis"); // empty: not used
    QTest::addColumn<QString>("unusable");

    QTest::newRow("one per column") << QByteArray("500.5,501.25,502,502.75")
                                    << QVector<double>{500.5, 501.25, 502, 502.75} << QString();
    QTest::newRow("white space and a trailing comma") << QByteArray("\n 1e2 , 200,\t300.0 ,400.125,\n")
                                                      << QVector<double>{100, 200, 300, 400.125} << QString();
    QTest::newRow("fewer values than columns")
        << QByteArray("500,501,502") << QVector<double>{} << "3 wavelengths for 4 columns";
    QTest::newRow("a value that is no number") << QByteArray("500,501,abc,503") << QVector<double>{}
                                               << "wavelength 3 of the list, \"abc\", is not a number";
    QTest::newRow("infinity") << QByteArray("500,inf,502,503") << QVector<double>{} << "wavelength 2";
    QTest::newRow("a wavelength of zero")
        << QByteArray("0,501,502,503") << QVector<double>{} << "wavelength 1 of the list is not positive";
}

void TestSpe3Reader::wavelengthList()
{
    QFETCH(QByteArray, list);
    QFETCH(QVector<double>, axis);
    QFETCH(QString, unusable);

    Spe3Builder b;
    b.height = 1;
    b.calibrations =
        "  <Calibrations>\n    <WavelengthMapping id=\"1\">\n      <Wavelength xml:space=\"preserve\">" +
        list + "</Wavelength>\n    </WavelengthMapping>\n  </Calibrations>\n";
    // The file reads whatever its calibration is.
    const core::ImageStack stack = core::readImageFile(write(b.bytes()));
    QCOMPARE(stack.count(), std::size_t(1));
    const core::Calibration &c = stack.metadata->calibration;
    const std::vector<double> got = core::wavelengthAxis(c, 4);
    QCOMPARE(QVector<double>(got.begin(), got.end()), axis);
    QCOMPARE(c.kind, axis.isEmpty() ? core::Calibration::Kind::None : core::Calibration::Kind::Wavelengths);
    // contains() is true for an empty search text, so rows without a reason need the separate
    // isEmpty() test to catch an unexpected complaint.
    QVERIFY2(unusable.isEmpty() ? c.unusable.isEmpty() : c.unusable.contains(unusable),
             qPrintable(c.unusable));
}

void TestSpe3Reader::polynomial_data()
{
    QTest::addColumn<std::vector<double>>("coefficients");
    QTest::addColumn<double>("tolerance"); // relative; 0: exact

    // Coefficients of few binary digits: every power sum below is exact, so the axis must equal it.
    QTest::newRow("cubic, exact") << std::vector<double>{400.0, 0.5, -0.0009765625, 0.00000095367431640625}
                                  << 0.0;
    QTest::newRow("linear, exact") << std::vector<double>{532.0, 0.125} << 0.0;
    QTest::newRow("constant") << std::vector<double>{632.8} << 0.0;
    // These decimals have no exact binary form, and 1e-15 relative leaves a few units in the last
    // place of a double for the order of evaluation.
    QTest::newRow("cubic of a spectrograph")
        << std::vector<double>{520.1234, 0.0456789, -1.23e-6, 4.56e-10} << 1e-15;
    QTest::newRow("order 5") << std::vector<double>{300, 0.3, 1e-4, -1e-7, 2e-11, -3e-15} << 1e-15;
}

void TestSpe3Reader::polynomial()
{
    QFETCH(std::vector<double>, coefficients);
    QFETCH(double, tolerance);
    constexpr int kCols = 1024;
    const QByteArray bytes = calibrated2x(kCols, coefficients, true, 532.0);
    const core::ImageStack stack = core::readImageFile(write(bytes));
    QVERIFY(stack.metadata);
    const core::Calibration &c = stack.metadata->calibration;
    QCOMPARE(c.kind, core::Calibration::Kind::Polynomial);
    QCOMPARE(c.coefficients, coefficients);
    QCOMPARE(c.laserLine, std::optional<double>(532.0));
    const std::vector<double> axis = core::wavelengthAxis(c, kCols);
    QCOMPARE(axis.size(), std::size_t(kCols));
    // Column 0 is evaluated at pixel 1. For the exact cubic the last column, pixel 1024, gives 400
    // + 512 - 1024 + 1024 = 912; numbering from 0 would shift the whole axis by one pixel.
    for (int col = 0; col < kCols; ++col) {
        // The acquisition program numbers the pixels of a row from 1.
        const long double p = col + 1;
        long double sum = 0;
        long double power = 1;
        // Sums the terms from c_0 upward in long double, which on platforms where it is wider than
        // double keeps the reference more precise than the axis under test; the sum is rounded to
        // double once at the end.
        for (double k : coefficients) {
            sum += k * power;
            power *= p;
        }
        const double want = double(sum);
        const double error = std::abs(axis[std::size_t(col)] - want);
        if (tolerance == 0 ? error != 0 : error > tolerance * std::abs(want))
            QFAIL(qPrintable(QStringLiteral("column %1: %2 nm, the polynomial gives %3")
                                 .arg(col)
                                 .arg(axis[std::size_t(col)], 0, 'g', 17)
                                 .arg(want, 0, 'g', 17)));
    }
    // A wavelength in nm becomes a wavenumber in cm^-1 as 1e7 / wavelength, because 1 cm is 1e7
    // nm; the shift is the laser's wavenumber minus the light's.
    const std::vector<double> raman = core::ramanAxis(axis, *c.laserLine);
    QCOMPARE(raman.size(), axis.size());
    QCOMPARE(raman.back(), 1e7 / 532.0 - 1e7 / axis.back());
}

void TestSpe3Reader::polynomialNotUsed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("unusable"); // empty: no calibration declared

    const std::vector<double> cubic{400, 0.5, -1e-4, 1e-8};
    QTest::newRow("calib_valid not set") << calibrated2x(16, cubic, false, 532) << QString();
    // Order 6 needs seven coefficients and the block has room for six; following the order would
    // read the laser line as the seventh.
    QTest::newRow("order beyond 6 coefficients")
        << calibrated2x(16, cubic, true, 532, 6) << "polynomial order 6 is beyond its 6 coefficients";
    QTest::newRow("a coefficient that is not a number")
        << calibrated2x(16, {400, std::numeric_limits<double>::quiet_NaN()}, true, 532)
        << "gives no positive wavelength at column 0";
    // The polynomial is 10 - p with p counted from 1: column 8 gives 1, column 9 gives 0, and zero
    // already counts as not positive, so the first column reported is 9.
    QTest::newRow("negative wavelengths from column 10")
        << calibrated2x(16, {10, -1}, true, 0) << "gives no positive wavelength at column 9";
}

void TestSpe3Reader::polynomialNotUsed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, unusable);
    const core::ImageStack stack = core::readImageFile(write(bytes));
    const core::Calibration &c = stack.metadata->calibration;
    QCOMPARE(c.kind, core::Calibration::Kind::None);
    QVERIFY(core::wavelengthAxis(c, 16).empty());
    QVERIFY2(unusable.isEmpty() ? c.unusable.isEmpty() : c.unusable.contains(unusable),
             qPrintable(c.unusable));
}

void TestSpe3Reader::ramanShift()
{
    // Light 1000 cm^-1 below a 532 nm laser line lies at 1e7 / (1e7 / 532 - 1000) nm.
    const double stokes = 1e7 / (1e7 / 532.0 - 1000.0);
    QVERIFY(std::abs(core::ramanShift(532.0, stokes) - 1000.0) < 1e-9);
    QCOMPARE(core::ramanShift(532.0, 532.0), 0.0);
    // Light bluer than the laser has the larger wavenumber: 12738.9 - 14285.7 is about -1546.9.
    QVERIFY(core::ramanShift(785.0, 700.0) < 0); // anti-Stokes
}

QTEST_GUILESS_MAIN(TestSpe3Reader)
#include "tst_readers_spe3.moc"
