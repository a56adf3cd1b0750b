// The automatic spot detection of the ROI tab: which bright areas become polygon ROIs, at which IDs and
// sizes, on which layer and picture, and the tables that show them.
#include "GuiHarness.h"

#include "image/Render.h"
#include "roi/SpotDetection.h"

#include <QAbstractItemModel>
#include <QGraphicsPolygonItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kNoData = QStringLiteral("No data available! Please load in an image.");

// 80 x 60 layers are drawn through a 640 x 480 canvas, eight canvas pixels per layer pixel, so every layer
// pixel keeps its own colour in the zoom-1 picture.
constexpr int kCols = 80;
constexpr int kRows = 60;
// The layer's largest value is drawn yellow (grey level 215), its smallest dark purple (grey level 30).
constexpr qint64 kBright = 1000;

/// A layer of kCols x kRows holding 0, with the rectangles set to `value` and then the holes to 0 again.
harness::Grid layer(const QVector<QRect> &bright, const QVector<QRect> &holes = {}, qint64 value = kBright)
{
    harness::Grid g(kRows, std::vector<qint64>(kCols, 0));
    for (const QRect &r : bright)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                g[std::size_t(y)][std::size_t(x)] = value;
    for (const QRect &r : holes)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                g[std::size_t(y)][std::size_t(x)] = 0;
    return g;
}

QVector<QRect> diagonal(QPoint from, int n)
{
    QVector<QRect> pixels;
    for (int i = 0; i < n; ++i)
        pixels << QRect(from + QPoint(i, i), QSize(1, 1));
    return pixels;
}

/// The corners of a bright rectangle as its spot polygon runs: along the top, down the right side, back.
QVector<QPointF> corners(const QRect &r)
{
    return {QPointF(r.left(), r.top()), QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()),
            QPointF(r.left(), r.bottom())};
}

int rowOf(const DataTable *table, int id)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cell(r, 0).toInt() == id)
            return r;
    return -1;
}

} // namespace

class TestDetectRoi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void withoutImage();
    void shapes_data();
    void shapes();
    void nextIdsAndTablesAtOnce();
    void twiceAddsEverySpotTwice();
    void currentLayerOfAStack();
    void thresholdView_data();
    void thresholdView();

private:
    void load(const std::vector<harness::Grid> &layers);
    std::unique_ptr<harness::App> app;
    QTemporaryDir tmp;
    int loads = 0;
};

void TestDetectRoi::init()
{
    app = std::make_unique<harness::App>();
}

void TestDetectRoi::cleanup()
{
    app.reset();
}

void TestDetectRoi::load(const std::vector<harness::Grid> &layers)
{
    const QString path = tmp.filePath(QStringLiteral("spots%1.py").arg(loads++));
    harness::writeBytes(path, harness::stackText(layers));
    QVERIFY(app->t->loadImage(path));
    // Every layer pixel shows as its own colour: the brightest values bright, 0 dark.
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const QImage &picture = core::ColorPictures(app->t->scene()->layerPictures())[int(l)];
        QCOMPARE(picture.size(), QSize(kCols, kRows));
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x) {
                const qint64 v = layers[l][std::size_t(y)][std::size_t(x)];
                const int grey = core::grayLevel(picture.pixel(x, y));
                if (v == 0 && grey > 40)
                    QFAIL("a dark pixel is drawn bright");
                if (v == kBright && grey < 200)
                    QFAIL("a bright pixel is drawn dark");
            }
    }
}

void TestDetectRoi::withoutImage()
{
    Tarvex *t = app->t;
    QSignalSpy announced(t->model(), &MeasurementModel::roiAdded);
    ui(t).btnDetectROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kNoData);
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    QCOMPARE(t->model()->roiCount(), 0);
    QCOMPARE(announced.count(), 0);
}

void TestDetectRoi::shapes_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QVector<QRect>>("bright");
    QTest::addColumn<QVector<QRect>>("holes");
    QTest::addColumn<int>("rois");
    // Of the first ROI: vertices, width, height and area (in pixels); -1 where nothing is checked. The
    // polygon runs through the centres of the spot's border pixels, so a 6 x 6 spot holds 5 x 5 pixels.
    QTest::addColumn<QVector<int>>("first");
    const QVector<QRect> none;
    const QVector<int> unchecked{-1, -1, -1, -1};
    QTest::newRow("threshold 255") << 1 << 255 << QVector<QRect>{QRect(10, 10, 6, 6)} << none << 0
                                   << unchecked;
    QTest::newRow("single pixel") << 1 << 100 << QVector<QRect>{QRect(10, 10, 1, 1)} << none << 0
                                  << unchecked;
    QTest::newRow("one-pixel line") << 1 << 100 << QVector<QRect>{QRect(5, 20, 30, 1)} << none << 0
                                    << unchecked;
    QTest::newRow("one-pixel diagonal") << 1 << 100 << diagonal(QPoint(5, 5), 20) << none << 0 << unchecked;
    QTest::newRow("6 x 6 at ratio 1")
        << 1 << 100 << QVector<QRect>{QRect(10, 10, 6, 6)} << none << 1 << QVector<int>{4, 5, 5, 25};
    QTest::newRow("5 x 5 at ratio 1")
        << 1 << 100 << QVector<QRect>{QRect(10, 10, 5, 5)} << none << 0 << unchecked;
    QTest::newRow("4 x 4 at ratio 2")
        << 2 << 100 << QVector<QRect>{QRect(10, 10, 4, 4)} << none << 1 << QVector<int>{4, 3, 3, 9};
    QTest::newRow("3 x 3 at ratio 2")
        << 2 << 100 << QVector<QRect>{QRect(10, 10, 3, 3)} << none << 0 << unchecked;
    QTest::newRow("ring") << 1 << 100 << QVector<QRect>{QRect(20, 10, 20, 20)}
                          << QVector<QRect>{QRect(26, 16, 8, 8)} << 2 << QVector<int>{4, 19, 19, 19 * 19};
    // Threshold 1: even the darkest colour is brighter, and the whole layer is one area.
    QTest::newRow("all white") << 1 << 1 << QVector<QRect>{QRect(10, 10, 6, 6)} << none << 1
                               << QVector<int>{4, kCols - 1, kRows - 1, (kCols - 1) * (kRows - 1)};
}

void TestDetectRoi::shapes()
{
    QFETCH(int, ratio);
    QFETCH(int, threshold);
    QFETCH(QVector<QRect>, bright);
    QFETCH(QVector<QRect>, holes);
    QFETCH(int, rois);
    QFETCH(QVector<int>, first);
    Tarvex *t = app->t;
    load({layer(bright, holes)});
    ui(t).ibImgScale->setValue(ratio);
    ui(t).ibThreshDetect->setValue(threshold);
    QCOMPARE(ui(t).ibMinWidth->value(), 5);
    QCOMPARE(ui(t).ibMinHeight->value(), 5);
    QSignalSpy announcements(t->model(), &MeasurementModel::roiAdded);
    ui(t).btnDetectROI->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    QCOMPARE(announcements.count(), rois);
    QCOMPARE(t->model()->roiCount(), rois);
    QCOMPARE(ui(t).tblROI->rowCount(), rois);
    QCOMPARE(ui(t).tblAvgStat->rowCount(), rois);
    if (rois == 0)
        return;
    const auto &roi = static_cast<const PolyROI &>(t->model()->roiAt(0));
    QCOMPARE(roi.kind(), ROIType::Polygon);
    QCOMPARE(int(roi.getOriginalCoord().size()), first[0]);
    QCOMPARE(roi.getWidth(), double(first[1]));
    QCOMPARE(roi.getHeight(), double(first[2]));
    QCOMPARE(roi.getArea(), double(first[3]));
    // Drawn at the zoom ratio from its original vertices.
    QPolygonF drawn;
    for (const QPointF &p : roi.getOriginalCoord())
        drawn << p * ratio;
    QCOMPARE(roi.scenePolygon(), drawn);
    QCOMPARE(t->scene()->roiItem(t->model()->roiCount() - 1)->scene(), t->scene());
}

void TestDetectRoi::nextIdsAndTablesAtOnce()
{
    Tarvex *t = app->t;
    const QVector<QRect> spots{QRect(5, 5, 6, 6), QRect(30, 8, 8, 10), QRect(50, 40, 12, 7)};
    load({layer(spots)});
    // A rectangle drawn first keeps ID 0.
    ui(t).cbROI->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(QPointF(60, 2));
    t->scene()->press(QPointF(75, 20));
    QCOMPARE(t->model()->roiCount(), 1);
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    QVERIFY(ui(t).tblROIStatistic->rowCount() > 0);

    QSignalSpy announcements(t->model(), &MeasurementModel::roiAdded);
    QSignalSpy listRebuilt(ui(t).tblROI->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy statsEmptied(ui(t).tblAvgStat->model(), &QAbstractItemModel::rowsRemoved);
    ui(t).btnDetectROI->click();
    QCOMPARE(announcements.count(), 3);
    // One refresh of the tables for the whole detection, not one per polygon.
    QCOMPARE(listRebuilt.count(), 1);
    QCOMPARE(statsEmptied.count(), 1);

    QCOMPARE(t->model()->roiCount(), 4);
    QCOMPARE(t->model()->roiAt(0).kind(), ROIType::Rectangle);
    // The new IDs follow the boundaries in OpenCV's order.
    const auto found = core::detectSpots(core::ColorPictures(t->scene()->layerPictures())[0], 100, 1);
    QCOMPARE(int(found.size()), 3);
    for (int k = 0; k < 3; ++k) {
        QVector<QPointF> vertices;
        for (const QPoint &p : found[std::size_t(k)])
            vertices << QPointF(p);
        QCOMPARE(t->model()->roiAt(k + 1).getOriginalCoord(), vertices);
    }
    // Each spot is one of the bright rectangles.
    QVector<QVector<QPointF>> shapes;
    for (int k = 1; k < 4; ++k)
        shapes << t->model()->roiAt(k).getOriginalCoord();
    for (const QRect &r : spots)
        QVERIFY(shapes.contains(corners(r)));

    // The tables show every ROI at once, the new ones with their statistics; the pixel table is empty.
    QCOMPARE(ui(t).tblROI->rowCount(), 4);
    QCOMPARE(ui(t).tblROITabStat->rowCount(), 4);
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 4);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    for (int id = 1; id < 4; ++id) {
        const ROI &roi = t->model()->roiAt(id);
        const int listRow = rowOf(ui(t).tblROI, id);
        QVERIFY(listRow >= 0);
        QCOMPARE(ui(t).tblROI->cell(listRow, 5).toDouble(), roi.getArea());
        const int statRow = rowOf(ui(t).tblAvgStat, id);
        QVERIFY(statRow >= 0);
        QCOMPARE(ui(t).tblAvgStat->cell(statRow, 1).toInt(), id);
        QCOMPARE(ui(t).tblAvgStat->cell(statRow, 2).toLongLong(), kBright);
        QCOMPARE(ui(t).tblAvgStat->cell(statRow, 4).toLongLong(), kBright);
        QCOMPARE(qlonglong(roi.getPixelsAt(0).size()), qlonglong(roi.getArea()));
    }
}

void TestDetectRoi::twiceAddsEverySpotTwice()
{
    Tarvex *t = app->t;
    load({layer({QRect(5, 5, 6, 6), QRect(30, 30, 9, 9), QRect(60, 10, 7, 12)})});
    ui(t).btnDetectROI->click();
    QCOMPARE(t->model()->roiCount(), 3);
    ui(t).btnDetectROI->click();
    QCOMPARE(t->model()->roiCount(), 6);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(t->model()->roiAt(k + 3).getOriginalCoord(), t->model()->roiAt(k).getOriginalCoord());
    QCOMPARE(ui(t).tblROI->rowCount(), 6);
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 6);
}

void TestDetectRoi::currentLayerOfAStack()
{
    Tarvex *t = app->t;
    const QRect onFirst(10, 10, 8, 8);
    const QRect onSecond(40, 20, 10, 6);
    const QRect alsoOnSecond(5, 40, 6, 9);
    load({layer({onFirst}), layer({onSecond, alsoOnSecond})});
    ui(t).hSbImages->setValue(2);
    ui(t).btnDetectROI->click();
    QCOMPARE(t->model()->roiCount(), 2);
    QVector<QVector<QPointF>> shapes{t->model()->roiAt(0).getOriginalCoord(),
                                     t->model()->roiAt(1).getOriginalCoord()};
    QVERIFY(shapes.contains(corners(onSecond)));
    QVERIFY(shapes.contains(corners(alsoOnSecond)));
    // The statistics are those of the second layer.
    for (int id = 0; id < 2; ++id)
        QCOMPARE(ui(t).tblAvgStat->cell(rowOf(ui(t).tblAvgStat, id), 4).toLongLong(), kBright);
}

void TestDetectRoi::thresholdView_data()
{
    QTest::addColumn<int>("ratio");
    QTest::newRow("made at ratio 1") << 1;
    QTest::newRow("made at ratio 7") << 7;
}

void TestDetectRoi::thresholdView()
{
    QFETCH(int, ratio);
    Tarvex *t = app->t;
    // A bright spot (yellow) and a middling one (green, grey level about 118) on one layer.
    const QRect bright(10, 10, 8, 8);
    const QRect middling(45, 30, 9, 7);
    harness::Grid grid = layer({bright});
    for (int y = middling.top(); y <= middling.bottom(); ++y)
        for (int x = middling.left(); x <= middling.right(); ++x)
            grid[std::size_t(y)][std::size_t(x)] = 550;
    load({grid});
    const int middlingGrey =
        core::grayLevel(core::ColorPictures(t->scene()->layerPictures())[0].pixel(middling.topLeft()));
    QVERIFY(middlingGrey > 100 && middlingGrey <= 200);

    ui(t).ibImgScale->setValue(ratio);
    ui(t).ibThresh->setValue(200);
    ui(t).btnThresh->click();
    QVERIFY(t->threshold().useThresh());
    // The detection traces the threshold picture, which holds only the bright spot.
    ui(t).btnDetectROI->click();
    QCOMPARE(t->model()->roiCount(), 1);
    const auto &spot = static_cast<const PolyROI &>(t->model()->roiAt(0));
    QCOMPARE(spot.getOriginalCoord(), corners(bright));
    QPolygonF drawn;
    for (const QPointF &p : corners(bright))
        drawn << p * ratio;
    QCOMPARE(spot.scenePolygon(), drawn);
    QCOMPARE(spot.getWidth(), 7.0);
    QCOMPARE(spot.getArea(), 7.0 * 7.0);
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 1);
    QCOMPARE(ui(t).tblAvgStat->cell(0, 4).toLongLong(), kBright);

    // With the view off, the colour picture: both spots, after the first.
    ui(t).ibThresh->setValue(-1);
    ui(t).btnThresh->click();
    QVERIFY(!t->threshold().useThresh());
    ui(t).btnDetectROI->click();
    QCOMPARE(t->model()->roiCount(), 3);
    QVector<QVector<QPointF>> shapes{t->model()->roiAt(1).getOriginalCoord(),
                                     t->model()->roiAt(2).getOriginalCoord()};
    QVERIFY(shapes.contains(corners(bright)));
    QVERIFY(shapes.contains(corners(middling)));
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 3);
}

QTEST_MAIN(TestDetectRoi)
#include "tst_detect_roi.moc"
