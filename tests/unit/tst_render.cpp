// Layer rendering: colour map, canvas size, colour and grey pictures of a layer, whole stacks.
#include "image/Render.h"
#include "image/Viridis.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

using core::ImageStack;
using core::Layer;

namespace {

// The two ends of the 64-bit range. A layer from kMin to kMax spans 2^64 - 1, which no signed
// 64-bit difference can hold, so it is the hardest case for index arithmetic.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Fills a layer with values drawn from lo to hi, both inclusive, so lo must not exceed hi. The
// seed makes a run repeatable. The drawn values need not reach lo or hi themselves, so a test that
// relies on the exact limits has to plant them.
Layer randomLayer(int cols, int rows, std::int64_t lo, std::int64_t hi, unsigned seed)
{
    // Layer takes rows first, while this helper and canvasSizeFor take columns first. Swapping
    // them would still build a valid layer, but of the transposed shape.
    Layer layer(rows, cols);
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::int64_t> dist(lo, hi);
    for (auto &v : layer.values)
        v = dist(rng);
    return layer;
}

// floor((v - lo) * 256 / (hi - lo)) capped at 255, in 128-bit arithmetic.
int referenceIndex(std::int64_t lo, std::int64_t hi, std::int64_t v)
{
    // The product d * 256 needs up to 72 bits when the range is the full 64-bit span, hence the
    // 128-bit type. __extension__ keeps pedantic builds from warning about it.
    __extension__ typedef unsigned __int128 Wide;
    // A flat layer has a range of 0, which would be divided by below; it gets the first colour
    // instead.
    if (hi == lo)
        return 0;
    // Converting to unsigned before subtracting gives the true distance even where the signed
    // difference would overflow. With lo = -1 and v = 0 it is 0 - (2^64 - 1), which wraps to 1.
    const Wide d = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(lo);
    const Wide range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    // The largest value gives exactly 256, one past the last colour, hence the cap: for 7 to 8, v
    // = 8 gives 1 * 256 / 1 = 256 and so 255.
    const Wide k = d * 256 / range;
    return k > 255 ? 255 : static_cast<int>(k);
}

// The source element of each of n canvas pixels along a line of len elements: the one under its centre.
int centreSample(int i, int n, int len)
{
    // The centre of pixel i lies at (i + 0.5) * len / n; doubling both sides keeps this in
    // integers. For 512 elements on 480 pixels, pixel 0 takes 512 / 960 = 0 and pixel 479 takes
    // 959 * 512 / 960 = 511. The product is formed in 64 bits.
    return static_cast<int>(
        std::min<std::int64_t>(len - 1, ((2 * std::int64_t(i) + 1) * len) / (2 * std::int64_t(n))));
}

// The colour picture as the rendering steps describe it: the layer drawn into its canvas picture, which Qt
// then scales into exactly the layer's size.
QImage scaledCanvas(const Layer &layer)
{
    // These are iterators and are dereferenced for each pixel below, so the layer must hold at
    // least one value.
    const auto [lo, hi] = std::minmax_element(layer.values.begin(), layer.values.end());
    const QSize canvas = core::canvasSizeFor(layer.cols, layer.rows);
    QImage p(canvas, QImage::Format_RGB32);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            // Layer::at takes the row first, so the y sample precedes the x sample, the reverse of
            // setPixel.
            const std::int64_t v = layer.at(centreSample(y, canvas.height(), layer.rows),
                                            centreSample(x, canvas.width(), layer.cols));
            p.setPixel(x, y, core::viridisTable()[static_cast<std::size_t>(referenceIndex(*lo, *hi, v))]);
        }
    // Fast transformation picks existing pixels and blends none, so the result still holds nothing
    // but map colours. The final conversion pins the format, because QImage comparison also looks
    // at the format.
    return p.scaled(QSize(layer.cols, layer.rows), Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs each private slot as a test; a slot with the suffix _data instead fills the table
// whose rows the test of the same name is run with, one by one. The slots share no fields: layers
// are built inside each test from fixed seeds, so the tests can run alone or in any order.
// Expected values come from the plain reference functions above or from Qt and OpenCV.
class RenderTest : public QObject {
    Q_OBJECT

private slots:
    void viridisEntries_data();
    void viridisEntries();
    void viridisMatchesOpenCv();

    void colourIndex_data();
    void colourIndex();
    void colourIndexRandomRanges();

    void canvasSize_data();
    void canvasSize();

    void lumaRounding_data();
    void lumaRounding();

    void renderedSize_data();
    void renderedSize();
    void flatLayerIsFirstColour();
    void colourFollowsValues_data();
    void colourFollowsValues();
    void grayIsLumaOfColour_data();
    void grayIsLumaOfColour();
    void colourIsTheScaledCanvas_data();
    void colourIsTheScaledCanvas();
    void fitIsQtsScaling_data();
    void fitIsQtsScaling();
    void picturePixelsShowTheirOwnPlace_data();
    void picturePixelsShowTheirOwnPlace();
    void indexedIsTheColourPicture();
    void bothWidthsRenderAlike_data();
    void bothWidthsRenderAlike();
    void indexTable_data();
    void indexTable();
    void badLayersAreRejected_data();
    void badLayersAreRejected();

    void stackEqualsLayerByLayer();
    void stackWithBadLayerFails();
};

// Spot values of the map, written as 0xRRGGBB without alpha; the test adds the opaque alpha byte
// before comparing.
void RenderTest::viridisEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("rgb");
    QTest::newRow("first") << 0 << 0x440154u;
    QTest::newRow("8") << 8 << 0x470d60u;
    QTest::newRow("quarter") << 64 << 0x3b528bu;
    QTest::newRow("middle") << 128 << 0x21918cu;
    QTest::newRow("three quarters") << 192 << 0x5ec962u;
    QTest::newRow("last") << 255 << 0xfde725u;
}

void RenderTest::viridisEntries()
{
    QFETCH(int, index);
    QFETCH(uint, rgb);
    const QRgb c = core::viridisTable()[static_cast<std::size_t>(index)];
    // The comparison covers all 32 bits, so a table entry that is not fully opaque fails even if
    // its red, green and blue are right.
    QCOMPARE(c, QRgb(0xff000000u | rgb));
}

void RenderTest::viridisMatchesOpenCv()
{
    // OpenCV ships the same published map; its look-up gives BGR.
    cv::Mat ramp(1, 256, CV_8UC1);
    // Column i of the ramp holds the value i, so column i of the mapped picture is entry i of
    // OpenCV's map.
    for (int i = 0; i < 256; ++i)
        ramp.at<uchar>(0, i) = static_cast<uchar>(i);
    cv::Mat mapped;
    cv::applyColorMap(ramp, mapped, cv::COLORMAP_VIRIDIS);
    for (int i = 0; i < 256; ++i) {
        const cv::Vec3b bgr = mapped.at<cv::Vec3b>(0, i);
        // The channels are turned round from blue-green-red, and qRgb sets alpha to 255, as the
        // table has it.
        const QRgb expected = qRgb(bgr[2], bgr[1], bgr[0]);
        QVERIFY2(core::viridisTable()[static_cast<std::size_t>(i)] == expected,
                 qPrintable(QString::number(i)));
    }
}

// The expected index is floor((value - lo) * 256 / (hi - lo)), capped at 255. The rows sit on and
// next to the steps, where rounding to nearest or dividing by a range one too large would show.
void RenderTest::colourIndex_data()
{
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("byte range low") << qint64(0) << qint64(255) << qint64(0) << 0;
    QTest::newRow("byte range high") << qint64(0) << qint64(255) << qint64(255) << 255;
    // 127 * 256 / 255 is 32512 / 255 = 127.498, which is cut to 127; the next value, 128, gives
    // 128.502 and so 128.
    QTest::newRow("127 * 256 / 255 = 127.5-") << qint64(0) << qint64(255) << qint64(127) << 127;
    QTest::newRow("128 * 256 / 255 = 128.5") << qint64(0) << qint64(255) << qint64(128) << 128;
    // 512 values share 256 colours, two to each: an offset of 2 gives 512 / 512 = 1, while an
    // offset of 1 gives 0.5 and stays at 0.
    QTest::newRow("exact step") << qint64(0) << qint64(512) << qint64(2) << 1;
    QTest::newRow("just below step") << qint64(0) << qint64(512) << qint64(1) << 0;
    QTest::newRow("two values low") << qint64(7) << qint64(8) << qint64(7) << 0;
    QTest::newRow("two values high") << qint64(7) << qint64(8) << qint64(8) << 255;
    QTest::newRow("three values middle") << qint64(-1) << qint64(1) << qint64(0) << 128;
    QTest::newRow("flat") << qint64(42) << qint64(42) << qint64(42) << 0;
    QTest::newRow("16-bit max") << qint64(0) << qint64(65535) << qint64(65535) << 255;
    // 65534 * 256 / 65535 is 255.996, so the value below the maximum reaches the last colour
    // without the cap.
    QTest::newRow("16-bit one below max") << qint64(0) << qint64(65535) << qint64(65534) << 255;
    QTest::newRow("full range min") << qint64(kMin) << qint64(kMax) << qint64(kMin) << 0;
    // The offset of -1 is 2^63 - 1. Times 256 that is 2^71 - 256, just short of 128 * (2^64 - 1) =
    // 2^71 - 128, so the index is 127. The value 0 is one further and gives 128. Floating point
    // with 53 bits could not tell the two apart.
    QTest::newRow("full range -1") << qint64(kMin) << qint64(kMax) << qint64(-1) << 127;
    QTest::newRow("full range 0") << qint64(kMin) << qint64(kMax) << qint64(0) << 128;
    QTest::newRow("full range max") << qint64(kMin) << qint64(kMax) << qint64(kMax) << 255;
    QTest::newRow("full range max - 1") << qint64(kMin) << qint64(kMax) << qint64(kMax - 1) << 255;
    // The range is 256 here, so each value has its own colour: the offset 255 gives 255 exactly,
    // with no cap involved.
    QTest::newRow("negative range") << qint64(-1000) << qint64(-744) << qint64(-745) << 255;
}

void RenderTest::colourIndex()
{
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    QFETCH(qint64, value);
    QFETCH(int, index);
    QCOMPARE(core::ColourIndexer(lo, hi).index(value), index);
}

void RenderTest::colourIndexRandomRanges()
{
    // Values at and around every step boundary, for ranges from tiny to the whole 64-bit span.
    std::mt19937_64 rng(7);
    for (int round = 0; round < 300; ++round) {
        // Widths run from 1 to 64 bits in turn, so 300 rounds visit each width at least four
        // times.
        const int bits = 1 + round % 64;
        // Shifting a 64-bit number by 64 is undefined, so the full width takes the random number
        // unmasked. The masked span may come out as 0, which tests a flat range as well.
        const std::uint64_t span = bits == 64 ? rng() : rng() & ((std::uint64_t(1) << bits) - 1);
        // lo is kept low enough that lo + span still fits; sign-flipped values order like the signed ones.
        constexpr std::uint64_t sign = std::uint64_t(1) << 63;
        std::uint64_t biased = rng();
        // ~span is 2^64 - 1 - span, the largest start from which adding the span does not wrap
        // around.
        if (biased > ~span)
            biased = ~span;
        // Flipping the top bit maps unsigned order onto signed order: 0 becomes the smallest
        // signed value and 2^63 becomes 0. So lo never exceeds hi.
        const auto lo = static_cast<std::int64_t>(biased ^ sign);
        const auto hi = static_cast<std::int64_t>((biased + span) ^ sign);
        const core::ColourIndexer indexer(lo, hi);
        for (int k = 0; k <= 256; ++k) {
            __extension__ typedef unsigned __int128 Wide;
            // The division is rounded up, which gives the smallest offset whose uncapped index is
            // k. For a span of 255 and k = 128 it is (32640 + 255) / 256 = 128, and indeed offset
            // 128 has index 128 while 127 has index 127. For k = 256 it is the span itself.
            const auto step = static_cast<std::uint64_t>((static_cast<Wide>(span) * k + 255) / 256);
            for (const std::int64_t delta : {-1, 0, 1}) {
                // A delta of -1 becomes 2^64 - 1 when converted, and adding it wraps round to step
                // - 1.
                const std::uint64_t offset = step + static_cast<std::uint64_t>(delta);
                // Offsets past hi are outside the indexer's range. The second condition is needed
                // for the full span, where 0 - 1 wraps to 2^64 - 1 and would pass the first check
                // as a legal offset.
                if (offset > span || (delta < 0 && step == 0))
                    continue;
                const auto v = static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
                QCOMPARE(indexer.index(v), referenceIndex(lo, hi, v));
            }
        }
    }
}

// The canvas is the largest size of the layer's shape that fits 640 x 480, and small layers are
// enlarged to it. Shapes wider than 4:3 get width 640: 800 x 200 gives 640 * 200 / 800 = 160 rows.
// Narrower ones get height 480: 100 x 300 gives 480 * 100 / 300 = 160 columns.
void RenderTest::canvasSize_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("size");
    QTest::newRow("512 square") << 512 << 512 << QSize(480, 480);
    QTest::newRow("256 square") << 256 << 256 << QSize(480, 480);
    QTest::newRow("1 pixel") << 1 << 1 << QSize(480, 480);
    QTest::newRow("800 x 200 wide") << 800 << 200 << QSize(640, 160);
    QTest::newRow("64 x 48 exactly 4:3") << 64 << 48 << QSize(640, 480);
    // 640 * 480 / 641 is 479.25, so one extra column is enough to lose a canvas row.
    QTest::newRow("641 x 480 just wider than 4:3") << 641 << 480 << QSize(640, 479);
    QTest::newRow("tall") << 100 << 300 << QSize(160, 480);
    QTest::newRow("width 1.5 rounds to 2") << 3 << 960 << QSize(2, 480);
    QTest::newRow("width 0.5 rounds to 0, kept at 1") << 1 << 960 << QSize(1, 480);
    // Halves go to the even neighbour: 480 * 5 / 960 = 2.5 becomes 2, while the 3.5 further down
    // becomes 4. Rounding halves up would give 3 here.
    QTest::newRow("width 2.5 rounds to 2") << 5 << 960 << QSize(2, 480);
    QTest::newRow("height 2.5 rounds to 2") << 1280 << 5 << QSize(640, 2);
    QTest::newRow("height 3.5 rounds to 4") << 1280 << 7 << QSize(640, 4);
    // 640 / 5000 is 0.128 and would round to 0; a side is kept at 1 so that the canvas still has
    // pixels.
    QTest::newRow("very wide kept at 1") << 5000 << 1 << QSize(640, 1);
    QTest::newRow("nearest, not truncated") << 7 << 3 << QSize(640, 274);
    // A default QSize is -1 x -1, the invalid size, and differs from QSize(0, 0) in the
    // comparison.
    QTest::newRow("no pixels") << 0 << 10 << QSize();
}

void RenderTest::canvasSize()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QSize, size);
    QCOMPARE(core::canvasSizeFor(cols, rows), size);
}

// Two grey conversions with the weights 0.299, 0.587 and 0.114 are pinned side by side. They agree
// on most of these colours but may differ by one at an exact half, so one cannot stand in for the
// other.
void RenderTest::lumaRounding_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("rendered");
    QTest::addColumn<int>("fixedPoint");
    QTest::newRow("black") << qRgb(0, 0, 0) << 0 << 0;
    QTest::newRow("white") << qRgb(255, 255, 255) << 255 << 255;
    QTest::newRow("28.5 to even 28") << qRgb(0, 0, 250) << 28 << 28;
    // 4 * 0.587 + 168 * 0.114 = 2.348 + 19.152 = 21.5. lumaLevel rounds the half to the even 22,
    // grayLevel gives 21; this is the row where they part.
    QTest::newRow("21.5 to even 22") << qRgb(0, 4, 168) << 22 << 21;
    QTest::newRow("7.5 to even 8") << qRgb(0, 12, 4) << 8 << 8;
    QTest::newRow("pure red 76.245") << qRgb(255, 0, 0) << 76 << 76;
    QTest::newRow("pure green 149.685") << qRgb(0, 255, 0) << 150 << 150;
    QTest::newRow("first map colour") << qRgb(0x44, 0x01, 0x54) << 30 << 30;
}

void RenderTest::lumaRounding()
{
    QFETCH(QRgb, colour);
    QFETCH(int, rendered);
    QFETCH(int, fixedPoint);
    QCOMPARE(core::lumaLevel(colour), rendered);
    QCOMPARE(core::grayLevel(colour), fixedPoint);
}

// The canvas is a step on the way and must not show in the result: the expected size is the
// layer's own in each row. The strips are the strict cases, as 4000 x 10 passes through a canvas
// of 640 x 2.
void RenderTest::renderedSize_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("size");
    QTest::newRow("512 x 512 drawn at 480, shown at 512") << 512 << 512 << QSize(512, 512);
    QTest::newRow("800 x 200") << 800 << 200 << QSize(800, 200);
    QTest::newRow("64 x 48") << 64 << 48 << QSize(64, 48);
    QTest::newRow("7 x 3") << 7 << 3 << QSize(7, 3);
    // Sizes whose canvas has not quite their aspect ratio still give pictures of exactly their size.
    QTest::newRow("100 x 101, tall") << 100 << 101 << QSize(100, 101);
    QTest::newRow("300 x 102, wide") << 300 << 102 << QSize(300, 102);
    QTest::newRow("372 x 102") << 372 << 102 << QSize(372, 102);
    QTest::newRow("single column") << 1 << 9 << QSize(1, 9);
    QTest::newRow("larger than the canvas") << 1000 << 700 << QSize(1000, 700);
    QTest::newRow("1024 x 1 spectrum") << 1024 << 1 << QSize(1024, 1);
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100 << QSize(1340, 100);
    QTest::newRow("4000 x 10 strip") << 4000 << 10 << QSize(4000, 10);
}

void RenderTest::renderedSize()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QSize, size);
    const core::RenderedLayer r = core::renderLayer(randomLayer(cols, rows, 0, 65535, 1));
    QCOMPARE(r.color.size(), size);
    QCOMPARE(r.gray.size(), size);
    // Code that reads scan lines directly, as grayIsLumaOfColour does, depends on these formats:
    // four bytes a pixel as QRgb for colour, one byte for grey.
    QCOMPARE(r.color.format(), QImage::Format_RGB32);
    QCOMPARE(r.gray.format(), QImage::Format_Grayscale8);
    // Measuring without pictures finds the same size.
    QCOMPARE(core::zoomOneSizeFor(cols, rows), size);
}

// With the smallest and largest value equal there is no range to divide by; the whole picture
// takes entry 0 of the map, whatever the value is.
void RenderTest::flatLayerIsFirstColour()
{
    Layer layer(5, 9);
    std::fill(layer.values.begin(), layer.values.end(), -17);
    const core::RenderedLayer r = core::renderLayer(layer);
    const QRgb first = core::viridisTable().front();
    for (int y = 0; y < r.color.height(); ++y)
        for (int x = 0; x < r.color.width(); ++x) {
            QCOMPARE(r.color.pixel(x, y), first);
            // The grey pixel has equal red, green and blue, for which qGray returns that level
            // unchanged.
            QCOMPARE(qGray(r.gray.pixel(x, y)), core::lumaLevel(first));
        }
}

void RenderTest::colourFollowsValues_data()
{
    // Layer sizes that the canvas enlarges by a whole factor, so every shown pixel is its own value's colour.
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    // The canvas is 640 x 480 here, a factor of 80 both ways. The other rows give factors of 120,
    // 40 and 160.
    QTest::newRow("8 x 6, 16-bit") << 8 << 6 << qint64(0) << qint64(65535);
    QTest::newRow("4 x 4, negative") << 4 << 4 << qint64(-5000) << qint64(-4000);
    QTest::newRow("16 x 4, full 64-bit span") << 16 << 4 << qint64(kMin) << qint64(kMax);
    QTest::newRow("2 x 3, two values") << 2 << 3 << qint64(3) << qint64(4);
}

void RenderTest::colourFollowsValues()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    Layer layer = randomLayer(cols, rows, lo, hi, 3);
    // Rendering normalises to the smallest and largest value present. Without these two the random
    // values might stop short of lo and hi, and the reference index, computed from lo and hi,
    // would not match.
    layer.at(0, 0) = lo;               // the smallest value gets the first colour ...
    layer.at(rows - 1, cols - 1) = hi; // ... and the largest the last
    const core::RenderedLayer r = core::renderLayer(layer);
    QCOMPARE(r.color.size(), QSize(cols, rows));
    const auto &map = core::viridisTable();
    QCOMPARE(r.color.pixel(0, 0), map.front());
    // QImage::pixel takes x before y, while Layer::at takes the row first; both name the bottom
    // right corner here.
    QCOMPARE(r.color.pixel(cols - 1, rows - 1), map.back());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            QCOMPARE(r.color.pixel(x, y),
                     map[static_cast<std::size_t>(referenceIndex(lo, hi, layer.at(y, x)))]);
}

void RenderTest::grayIsLumaOfColour_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("512 x 512") << 512 << 512;
    QTest::newRow("800 x 200") << 800 << 200;
    QTest::newRow("100 x 101") << 100 << 101;
    QTest::newRow("372 x 102") << 372 << 102;
    QTest::newRow("odd small") << 13 << 7;
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100;
}

// The grey picture is tied to the colour picture, not to the raw values: each level is the luma of
// the map colour at the same pixel, so layer values that share a colour share a grey.
void RenderTest::grayIsLumaOfColour()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    const core::RenderedLayer r = core::renderLayer(randomLayer(cols, rows, -100000, 100000, 5));
    for (int y = 0; y < r.color.height(); ++y) {
        // Scan lines are fetched one by one because QImage pads them to multiples of four bytes: a
        // grey line of 13 pixels takes 16 bytes, so the picture cannot be walked as one block.
        const auto *c = reinterpret_cast<const QRgb *>(r.color.constScanLine(y));
        const uchar *g = r.gray.constScanLine(y);
        for (int x = 0; x < r.color.width(); ++x)
            QCOMPARE(int(g[x]), core::lumaLevel(c[x]));
    }
}

// The sizes cover canvases smaller and larger than the layer, and sides where the rounded canvas
// misses the exact aspect ratio, such as 100 x 101 with a canvas of 475 x 480.
void RenderTest::colourIsTheScaledCanvas_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("512 x 512, drawn smaller") << 512 << 512;
    QTest::newRow("800 x 200, drawn smaller") << 800 << 200;
    QTest::newRow("29 x 125, drawn larger") << 29 << 125;
    QTest::newRow("100 x 512") << 100 << 512;
    QTest::newRow("512 x 100") << 512 << 100;
    QTest::newRow("2 x 3") << 2 << 3;
    QTest::newRow("single column") << 1 << 9;
    QTest::newRow("single row") << 9 << 1;
    QTest::newRow("100 x 101") << 100 << 101;
    QTest::newRow("372 x 102") << 372 << 102;
    QTest::newRow("larger than the canvas") << 1000 << 700;
    QTest::newRow("just over 640 x 480") << 641 << 481;
    QTest::newRow("very tall") << 3 << 1000;
    QTest::newRow("1024 x 1 spectrum") << 1024 << 1;
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100;
    QTest::newRow("4000 x 10 strip") << 4000 << 10;
}

// Renders each size with three value ranges and demands the same pixels as drawing the canvas and
// letting Qt scale it. A faster way of rendering must therefore reproduce Qt's choice of pixel,
// not just come close.
void RenderTest::colourIsTheScaledCanvas()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    // The first pair spells out its type so that the other two can be plain braces.
    for (const auto &[lo, hi] :
         {std::pair<std::int64_t, std::int64_t>{0, 200}, {-70000, 70000}, {kMin, kMax}}) {
        const Layer layer = randomLayer(cols, rows, lo, hi, 11);
        QCOMPARE(core::renderLayer(layer).color, scaledCanvas(layer));
    }
}

// Sizes around the canvas and its half are where a small change in rounding moves the picked
// pixel. One row more than the canvas already changes its width: 640 x 481 gives 480 * 640 / 481 =
// 638.7, so 639 x 480.
void RenderTest::fitIsQtsScaling_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("2048 x 2048 camera") << 2048 << 2048;
    QTest::newRow("4096 x 4096 camera") << 4096 << 4096;
    QTest::newRow("2560 x 2160 camera") << 2560 << 2160;
    QTest::newRow("1920 x 1080") << 1920 << 1080;
    QTest::newRow("the canvas itself") << 640 << 480;
    QTest::newRow("half the canvas") << 320 << 240;
    QTest::newRow("just under half the canvas") << 319 << 239;
    QTest::newRow("just over half the canvas") << 321 << 241;
    QTest::newRow("canvas wide, one row more") << 640 << 481;
    QTest::newRow("wide strip") << 6000 << 100;
    QTest::newRow("tall strip") << 100 << 6000;
    QTest::newRow("odd sizes") << 1001 << 777;
    QTest::newRow("1024 x 1 spectrum") << 1024 << 1;
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100;
    QTest::newRow("4000 x 10 strip") << 4000 << 10;
    // The canvas of a 10 x 1 layer is 640 x 64, so its 64 rows shrink to the one row of the
    // picture.
    QTest::newRow("10 x 1, reduced 64 times in height") << 10 << 1;
}

// The fit names, for every picture pixel, the layer element Qt's own scaling of the canvas shows there:
// checked against the canvas of positions scaled by Qt, pixel by pixel.
void RenderTest::fitIsQtsScaling()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    const QSize canvas = core::canvasSizeFor(cols, rows);
    const int cw = canvas.width();
    QImage positions(canvas, QImage::Format_RGB32);
    // Each canvas pixel stores its own position instead of a colour, so the scaled picture tells
    // where each pixel came from. On a canvas 640 wide, pixel (3, 2) holds 2 * 640 + 3 = 1283. The
    // largest number is below 640 * 480 = 307200 and fits the 24 colour bits.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < cw; ++x)
            positions.setPixel(x, y, 0xff000000u | QRgb(y * cw + x));
    // This works with the fast transformation alone: a smooth one would average positions into
    // meaningless numbers.
    const QImage fitted = positions.scaled(QSize(cols, rows), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    const auto centre = [](int i, int n, int len) {
        return int(std::min<std::int64_t>((2 * std::int64_t(i) + 1) * len / (2 * std::int64_t(n)), len - 1));
    };
    const std::shared_ptr<const core::LayerFit> fit = core::layerFit(cols, rows);
    QCOMPARE(fit->size, fitted.size());
    const std::size_t w = std::size_t(fitted.width());
    for (int y = 0; y < fitted.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(fitted.constScanLine(y));
        for (int x = 0; x < fitted.width(); ++x) {
            // Strips the alpha byte; division and remainder by the canvas width then give back row
            // and column, 1283 / 640 = 2 and 1283 % 640 = 3.
            const int i = int(line[x] & 0xffffffu);
            const int wantRow = centre(i / cw, canvas.height(), rows);
            const int wantCol = centre(i % cw, cw, cols);
            const std::size_t p = std::size_t(y) * w + std::size_t(x);
            // A separable fit holds one row per picture line and one column per picture column.
            // Otherwise row and col hold an entry for each picture pixel, line after line, and
            // separable() must be asked before choosing which to read.
            const int row = fit->separable() ? fit->rowOf[std::size_t(y)] : fit->row[p];
            const int col = fit->separable() ? fit->colOf[std::size_t(x)] : fit->col[p];
            // Compared by hand because the larger pictures have over 16 million pixels; the
            // message is built for the first mismatch, and QFAIL then leaves the test.
            if (row != wantRow || col != wantCol)
                QFAIL(qPrintable(QStringLiteral("picture pixel (%1, %2) shows (%3, %4), Qt shows (%5, %6)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(col)
                                     .arg(row)
                                     .arg(wantCol)
                                     .arg(wantRow)));
        }
    }
}

// Long strips are included because their canvas is only a few pixels high or wide, so a canvas
// pixel covers many layer elements and a shift would be largest there.
void RenderTest::picturePixelsShowTheirOwnPlace_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("1024 x 1 spectrum") << 1024 << 1;
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100;
    QTest::newRow("4000 x 10 strip") << 4000 << 10;
    QTest::newRow("6000 x 100 strip") << 6000 << 100;
    QTest::newRow("100 x 6000 strip") << 100 << 6000;
    QTest::newRow("100 x 101") << 100 << 101;
    QTest::newRow("2048 x 2048 camera") << 2048 << 2048;
    QTest::newRow("10 x 1") << 10 << 1;
}

// Picture pixel (x, y) shows a layer element within the few elements that one canvas pixel covers of
// (x, y), so that what is shown where the pointer is and what is measured there are the same place.
void RenderTest::picturePixelsShowTheirOwnPlace()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    const QSize canvas = core::canvasSizeFor(cols, rows);
    // The number of layer elements per canvas pixel, rounded up. A 4000 x 10 layer has a canvas of
    // 640 x 2, so a column may be off by (4000 + 639) / 640 = 7 and a row by (10 + 1) / 2 = 5.
    const int acrossReach = std::max(1, (cols + canvas.width() - 1) / canvas.width());
    const int downReach = std::max(1, (rows + canvas.height() - 1) / canvas.height());
    const std::shared_ptr<const core::LayerFit> fit = core::layerFit(cols, rows);
    // The loops below run over the layer's own size, so a fit of another size has to stop the test
    // here, before its arrays are indexed.
    QCOMPARE(fit->size, QSize(cols, rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(cols) + std::size_t(x);
            const int row = fit->separable() ? fit->rowOf[std::size_t(y)] : fit->row[p];
            const int col = fit->separable() ? fit->colOf[std::size_t(x)] : fit->col[p];
            if (std::abs(col - x) > acrossReach || std::abs(row - y) > downReach)
                QFAIL(qPrintable(QStringLiteral("picture pixel (%1, %2) shows layer element (%3, %4)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(col)
                                     .arg(row)));
        }
}

// The 8-bit picture with a colour table must give the same pixels as the 32-bit one once its table
// is resolved. The second half checks that rendering follows the row list and does not assume rows
// lying one after another in memory.
void RenderTest::indexedIsTheColourPicture()
{
    const Layer layer = randomLayer(37, 29, -500, 500, 12);
    const QImage indexed = core::renderLayerIndexed(core::rowsOf(layer));
    QCOMPARE(indexed.format(), QImage::Format_Indexed8);
    QCOMPARE(indexed.convertToFormat(QImage::Format_RGB32), core::renderLayer(layer).color);
    // Rows may lie anywhere: a view of the rows bottom up renders as the layer turned upside down.
    Layer flipped(layer.rows, layer.cols);
    // Starts with the size set and no rows; addRow then appends them from the top of the picture
    // down.
    core::LayerRows upsideDown{layer.rows, layer.cols, {}};
    for (int r = 0; r < layer.rows; ++r) {
        for (int c = 0; c < layer.cols; ++c)
            flipped.at(r, c) = layer.at(layer.rows - 1 - r, c);
        // The second argument is the position of the row's first value, and 37 is the width of the
        // layer. The first row added is the last of 29, starting at 28 * 37 = 1036.
        upsideDown.addRow(layer.values, static_cast<std::size_t>(layer.rows - 1 - r) * 37);
    }
    // Rows of another width cannot join them.
    const core::LayerValues narrow{1, 2, 3};
    // The refused row must also leave the view as it was, because the comparison below renders it.
    QVERIFY_EXCEPTION_THROWN(upsideDown.addRow(narrow, 0), std::invalid_argument);
    QCOMPARE(core::renderLayerIndexed(upsideDown).convertToFormat(QImage::Format_RGB32),
             core::renderLayer(flipped).color);
    // A view without rows is an error of the same type as a bad layer, not an empty picture.
    QVERIFY_EXCEPTION_THROWN(core::renderLayerIndexed(core::LayerRows{}), core::ReadError);
}

// The ranges call for different storage types, signed and unsigned, up to the 32-bit limits. The
// flat one has no range to normalise.
void RenderTest::bothWidthsRenderAlike_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    QTest::newRow("16-bit camera frame") << 300 << 211 << qint64(0) << qint64(65535);
    QTest::newRow("8-bit frame") << 300 << 211 << qint64(0) << qint64(255);
    QTest::newRow("8-bit signed") << 64 << 48 << qint64(-128) << qint64(127);
    QTest::newRow("negative and positive") << 64 << 48 << qint64(-500) << qint64(500);
    QTest::newRow("32-bit limits") << 37 << 29 << qint64(std::numeric_limits<std::int32_t>::min())
                                   << qint64(std::numeric_limits<std::int32_t>::max());
    QTest::newRow("flat") << 5 << 900 << qint64(7) << qint64(7);
}

// A layer held at the narrowest type of its range renders exactly as the same layer held 8 bytes a value.
void RenderTest::bothWidthsRenderAlike()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    const Layer wide = randomLayer(cols, rows, lo, hi, 5);
    // Makes sure that the two layers really differ in storage; if the default layer were narrow,
    // the test would compare like with like.
    QVERIFY(wide.values.isWide());
    Layer narrow(rows, cols, core::narrowestFor(lo, hi));
    // Copies value by value through the type-neutral accessors, since the two layers store
    // elements of different widths.
    for (std::size_t k = 0; k < wide.values.size(); ++k)
        narrow.values.set(k, wide.values.value(k));
    // Checks that filling the layer has left it at the narrow type, so the comparisons below
    // exercise that path.
    QCOMPARE(narrow.values.type(), core::narrowestFor(lo, hi));
    const core::RenderedLayer a = core::renderLayer(narrow);
    const core::RenderedLayer b = core::renderLayer(wide);
    QCOMPARE(a.color, b.color);
    QCOMPARE(a.gray, b.gray);
    QCOMPARE(core::renderLayerIndexed(core::rowsOf(narrow)), core::renderLayerIndexed(core::rowsOf(wide)));
}

void RenderTest::indexTable_data()
{
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    QTest::newRow("one value") << qint64(7) << qint64(7);
    QTest::newRow("two values") << qint64(5) << qint64(6);
    QTest::newRow("fewer values than colours") << qint64(-3) << qint64(97);
    QTest::newRow("255 steps") << qint64(0) << qint64(255);
    QTest::newRow("256 steps") << qint64(0) << qint64(256);
    QTest::newRow("16-bit") << qint64(0) << qint64(65535);
    QTest::newRow("at the top of the range") << qint64(kMax - 3000) << qint64(kMax);
}

// fillTable writes the colour index for each offset from lo, so that rendering can look values up
// instead of dividing. It takes the largest span it may tabulate and reports whether it filled the
// table.
void RenderTest::indexTable()
{
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    const core::ColourIndexer indexer(lo, hi);
    // Starts with leftover entries to show that a refused call keeps them and a successful one
    // replaces them, whatever the earlier size.
    std::vector<std::uint8_t> table{1, 2, 3};
    // A flat range has no smaller limit to try: 0 - 1 would wrap to the largest unsigned number
    // and the call would be allowed.
    if (hi > lo) {
        // A range beyond the limit leaves the table alone.
        QVERIFY(!indexer.fillTable(table, std::uint64_t(hi - lo) - 1));
        QCOMPARE(table, (std::vector<std::uint8_t>{1, 2, 3}));
    }
    // The limit is inclusive, so a span equal to it is accepted. The table has one entry more than
    // the span: 5 to 6 gives two entries, 0 and 255.
    QVERIFY(indexer.fillTable(table, std::uint64_t(hi - lo)));
    QCOMPARE(table.size(), std::size_t(hi - lo) + 1);
    for (std::size_t d = 0; d < table.size(); ++d)
        if (table[d] != referenceIndex(lo, hi, lo + std::int64_t(d)))
            QFAIL(qPrintable(QStringLiteral("offset %1").arg(d)));
}

// A layer needs at least one row and one column, and exactly rows * cols values: 3 x 3 with 8 or
// with 10 is refused just as an empty one is.
void RenderTest::badLayersAreRejected_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("values");
    QTest::newRow("no rows") << 0 << 5 << 0;
    QTest::newRow("no columns") << 5 << 0 << 0;
    QTest::newRow("too few values") << 3 << 3 << 8;
    QTest::newRow("too many values") << 3 << 3 << 10;
}

void RenderTest::badLayersAreRejected()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, values);
    // The fields are set one by one because the sized constructor allocates matching values, which
    // would rule out the wrong counts needed here.
    Layer layer;
    layer.rows = rows;
    layer.cols = cols;
    layer.values.assign(static_cast<std::size_t>(values), 1);
    QVERIFY_EXCEPTION_THROWN(core::renderLayer(layer), core::ReadError);
}

void RenderTest::stackEqualsLayerByLayer()
{
    ImageStack stack;
    // Layer i spans -1000 * i to 50 + 1000 * i * i, so layer 1 covers -1000 to 1050 and layer 2
    // covers -2000 to 4050. A range shared across the stack would change the pictures and fail the
    // comparison.
    for (unsigned i = 0; i < 9; ++i)
        stack.layers.push_back(
            randomLayer(37, 23, -1000 * std::int64_t(i), 50 + std::int64_t(i * i) * 1000, i));
    // The results must come back in the order of the layers, however the work is divided, since
    // they are compared by position.
    const std::vector<core::RenderedLayer> all = core::renderStack(stack);
    QCOMPARE(all.size(), stack.layers.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const core::RenderedLayer one = core::renderLayer(stack.layers[i]);
        QCOMPARE(all[i].color, one.color);
        QCOMPARE(all[i].gray, one.gray);
    }
    // Layers are normalised on their own: different ranges give different pictures.
    QVERIFY(all[1].color != all[2].color);
}

// One bad layer fails the whole stack with the same error type as rendering it alone. It stands
// between two good ones, so neither stopping after the first nor looking at the last would hide
// it.
void RenderTest::stackWithBadLayerFails()
{
    ImageStack stack;
    stack.layers.push_back(randomLayer(4, 4, 0, 9, 1));
    stack.layers.push_back(Layer(0, 4));
    stack.layers.push_back(randomLayer(4, 4, 0, 9, 2));
    QVERIFY_EXCEPTION_THROWN(core::renderStack(stack), core::ReadError);
}

// Runs without a GUI application and so needs no display; QImage works without one.
QTEST_GUILESS_MAIN(RenderTest)
#include "tst_render.moc"
