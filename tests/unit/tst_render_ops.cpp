// Picture operations on rendered layers: grey level, threshold picture, the pictures of the edge inspection.
#include "image/EdgeView.h"
#include "image/Render.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <random>

namespace {

// The random colours are drawn in RGB32 and converted afterwards, so the same seed and size give
// the same picture in each format, as far as that format can hold it.
QImage randomImage(int w, int h, QImage::Format format, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // RGB32 expects its unused top byte to be 0xff, so only the lower 24 bits are random.
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng() & 0xffffffu);
    }
    return format == QImage::Format_RGB32 ? img : img.convertToFormat(format);
}

// A QImage in RGB32 is B, G, R, A in memory on little-endian machines: OpenCV's BGRA.
cv::Mat asBgra(const QImage &img)
{
    // The matrix borrows the image's memory, row padding included. The image must outlive it, and
    // the matrix may only be read, since the cast removes const.
    return cv::Mat(img.height(), img.width(), CV_8UC4, const_cast<uchar *>(img.constBits()),
                   static_cast<std::size_t>(img.bytesPerLine()));
}

} // namespace

// The picture operations are compared pixel by pixel with OpenCV's own results. grayLevel is
// checked first against the library; later tests then use it, or the library directly, as their
// reference.
class RenderOpsTest : public QObject {
    Q_OBJECT

private slots:
    void grayLevelEqualsOpenCv();

    void thresholdEqualsOpenCv_data();
    void thresholdEqualsOpenCv();
    void thresholdAcceptsOtherFormats();

    void thresholdOfAStackEqualsEachPicture();

    void grayPictureOfEveryFormat_data();
    void grayPictureOfEveryFormat();
    void edgePictures_data();
    void edgePictures();
};

void RenderOpsTest::grayLevelEqualsOpenCv()
{
    // Every 24-bit colour once, in OpenCV's RGB order.
    cv::Mat rgb(4096, 4096, CV_8UC3);
    // The upper 12 bits of the colour choose the row and the lower 12 the column, which fills the
    // 4096 x 4096 picture exactly.
    for (int i = 0; i < (1 << 24); ++i)
        rgb.at<cv::Vec3b>(i >> 12, i & 4095) = cv::Vec3b(uchar(i >> 16), uchar(i >> 8), uchar(i));
    cv::Mat gray;
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    int mismatches = 0;
    for (int i = 0; i < (1 << 24); ++i) {
        const QRgb c = qRgb(i >> 16, (i >> 8) & 0xff, i & 0xff);
        // Differences are counted instead of stopping at the first, and the first four are
        // printed. The count rises only when the levels differ, because the right side of && is
        // skipped otherwise.
        if (core::grayLevel(c) != gray.at<uchar>(i >> 12, i & 4095) && ++mismatches < 5)
            qWarning("colour %06x: %d, OpenCV %d", i, core::grayLevel(c),
                     int(gray.at<uchar>(i >> 12, i & 4095)));
    }
    QCOMPARE(mismatches, 0);

    // And through the BGRA memory of a QImage, as the threshold and edge views hand pictures over.
    QVERIFY(QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    const QImage img = randomImage(300, 200, QImage::Format_RGB32, 11);
    cv::Mat fromImage;
    cv::cvtColor(asBgra(img), fromImage, cv::COLOR_BGRA2GRAY);
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            QCOMPARE(core::grayLevel(line[x]), int(fromImage.at<uchar>(y, x)));
    }
}

void RenderOpsTest::thresholdEqualsOpenCv_data()
{
    // A pixel turns white only when its grey level is above the threshold, not when it equals it.
    // That is why 255 leaves the picture all black.
    QTest::addColumn<int>("threshold");
    QTest::newRow("0") << 0;
    QTest::newRow("100") << 100;
    QTest::newRow("128") << 128;
    QTest::newRow("254") << 254;
    QTest::newRow("255: all black") << 255;
}

void RenderOpsTest::thresholdEqualsOpenCv()
{
    QFETCH(int, threshold);
    QImage img = randomImage(301, 97, QImage::Format_RGB32, 3); // odd width: padded grey rows
    // One pure white pixel guarantees a level of 255, so each threshold up to 254 must leave at
    // least one white pixel, whatever the random colours are.
    img.setPixel(0, 0, qRgb(255, 255, 255));
    img.setPixel(1, 0, qRgb(0, 0, 0));
    const QImage t = core::thresholdImage(img, threshold);
    QCOMPARE(t.format(), QImage::Format_Grayscale8);
    QCOMPARE(t.size(), img.size());

    cv::Mat gray;
    cv::Mat expected;
    cv::cvtColor(asBgra(img), gray, cv::COLOR_BGRA2GRAY);
    cv::threshold(gray, expected, threshold, 255, cv::THRESH_BINARY);
    int white = 0;
    for (int y = 0; y < t.height(); ++y) {
        const uchar *line = t.constScanLine(y);
        for (int x = 0; x < t.width(); ++x) {
            QCOMPARE(int(line[x]), int(expected.at<uchar>(y, x)));
            white += line[x] == 255;
        }
    }
    if (threshold == 255)
        QCOMPARE(white, 0);
    else
        QVERIFY(white > 0);
}

void RenderOpsTest::thresholdAcceptsOtherFormats()
{
    const QImage img = randomImage(40, 30, QImage::Format_RGB32, 9);
    const QImage expected = core::thresholdImage(img, 90);
    QCOMPARE(core::thresholdImage(img.convertToFormat(QImage::Format_RGB888), 90), expected);
    // The converted picture is fully opaque, so its alpha does not alter the colours.
    QCOMPARE(core::thresholdImage(img.convertToFormat(QImage::Format_ARGB32), 90), expected);
    // A grey picture thresholds on its own grey levels.
    const QImage gray = img.convertToFormat(QImage::Format_Grayscale8);
    const QImage t = core::thresholdImage(gray, 90);
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            QCOMPARE(int(t.constScanLine(y)[x]), gray.constScanLine(y)[x] > 90 ? 255 : 0);
}

void RenderOpsTest::thresholdOfAStackEqualsEachPicture()
{
    // Made on the worker pool, in order, each picture on its own.
    std::vector<QImage> colors;
    // Each picture has its own width, from 37 to 45, so results returned in the wrong order would
    // differ in size already.
    for (int i = 0; i < 9; ++i)
        colors.push_back(randomImage(37 + i, 11, QImage::Format_RGB32, unsigned(i + 3)));
    const std::vector<QImage> thresholds = core::thresholdImages(colors, 77);
    QCOMPARE(thresholds.size(), colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
        QCOMPARE(thresholds[i], core::thresholdImage(colors[i], 77));
    QVERIFY(core::thresholdImages({}, 10).empty());
}

void RenderOpsTest::grayPictureOfEveryFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("RGBX8888") << int(QImage::Format_RGBX8888);
}

void RenderOpsTest::grayPictureOfEveryFormat()
{
    QFETCH(int, format);
    // Odd width: rows padded in the source picture.
    const QImage img = randomImage(301, 53, QImage::Format(format), 21);
    const cv::Mat gray = core::grayPicture(img);
    QCOMPARE(gray.type(), CV_8UC1);
    QCOMPARE(gray.cols, img.width());
    QCOMPARE(gray.rows, img.height());
    // pixel() returns the colour as a QRgb whatever the format, so one reference serves all the
    // table rows.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            QCOMPARE(int(gray.at<uchar>(y, x)), core::grayLevel(img.pixel(x, y)));
    // The grey picture has memory of its own.
    QVERIFY(gray.data != img.constBits());

    // A grey picture is its own grey picture, as the conversion makes grey colours.
    const QImage grayImage = img.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat same = core::grayPicture(grayImage);
    for (int y = 0; y < grayImage.height(); ++y)
        for (int x = 0; x < grayImage.width(); ++x) {
            const int v = grayImage.constScanLine(y)[x];
            QCOMPARE(int(same.at<uchar>(y, x)), v);
            QCOMPARE(core::grayLevel(qRgb(v, v, v)), v);
        }
    // A null image gives an empty matrix, not an error.
    QVERIFY(core::grayPicture(QImage()).empty());
}

void RenderOpsTest::edgePictures_data()
{
    QTest::addColumn<int>("kernel");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<bool>("blurred");
    // With a sigma of 0 OpenCV derives it from the kernel: 0.3 * ((3 - 1) * 0.5 - 1) + 0.8 = 0.8
    // for size 3.
    QTest::newRow("3, 0") << 3 << 0.0 << true;
    QTest::newRow("1, 0") << 1 << 0.0 << true;
    QTest::newRow("5, 1.5") << 5 << 1.5 << true;
    QTest::newRow("49, 100") << 49 << 100.0 << true;
    // A Gaussian kernel needs a middle pixel, so even sizes are not valid; the blurred pictures
    // then stay empty while the unblurred ones are still made.
    QTest::newRow("even 2") << 2 << 0.0 << false;
    QTest::newRow("even 50") << 50 << 3.0 << false;
}

void RenderOpsTest::edgePictures()
{
    QFETCH(int, kernel);
    QFETCH(double, sigma);
    QFETCH(bool, blurred);
    QImage img(120, 90, QImage::Format_RGB32);
    img.fill(qRgb(30, 40, 90));
    // The bright rectangle has a sharp border that gives edges for certain, so the comparison is
    // not between two empty pictures. Its blue runs from 70 to 139, within one byte.
    for (int y = 20; y < 60; ++y)
        for (int x = 30; x < 100; ++x)
            img.setPixel(x, y, qRgb(250, 220, 40 + x));
    const core::EdgePictures p = core::edgePictures(img, 50, 100, kernel, sigma);
    const cv::Mat gray = core::grayPicture(img);
    auto same = [](const cv::Mat &a, const cv::Mat &b) {
        // Size and type are compared first, because OpenCV throws when matrices that do not match
        // are compared element by element.
        return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
    };
    cv::Mat edges;
    // Aperture 3 and the plain sum of absolute gradients, chosen by false, decide which pixels
    // count as edges, so both must match what edgePictures uses.
    cv::Canny(gray, edges, 50, 100, 3, false);
    QVERIFY(same(p.gray, gray));
    QVERIFY(same(p.edges, edges));
    QVERIFY(cv::countNonZero(edges) > 0);
    QCOMPARE(!p.blurred.empty(), blurred);
    QCOMPARE(!p.blurredEdges.empty(), blurred);
    QCOMPARE(core::validBlurKernel(kernel), blurred);
    // OpenCV rejects an even kernel with an exception, so the reference below exists only for
    // valid ones.
    if (!blurred)
        return;
    cv::Mat smooth, smoothEdges;
    cv::GaussianBlur(gray, smooth, cv::Size(kernel, kernel), sigma, sigma);
    cv::Canny(smooth, smoothEdges, 50, 100, 3, false);
    QVERIFY(same(p.blurred, smooth));
    QVERIFY(same(p.blurredEdges, smoothEdges));
}

QTEST_GUILESS_MAIN(RenderOpsTest)
#include "tst_render_ops.moc"
