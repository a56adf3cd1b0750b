// The same numbers everywhere: an image and ROI files loaded in the program give, in the Export file, the
// ROI tables and the Results window, exactly the numbers `tarvex measure` writes for the same inputs; and
// on frames of every shape the picture, the pointer position and the ROIs cover the same columns and rows.
#include "GuiHarness.h"
#include "ModelEdits.h"
#include "app/ResultsWindow.h"
#include "app/RoiPanel.h"
#include "app/ScaleBarPanel.h"
#include "base/Rounding.h"
#include "model/Measure.h"
#include "scene/GraphicsSceneScale.h"
#include "scene/GraphicsSceneV.h"

#include <QGraphicsPixmapItem>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

/// A CSV text as rows of fields (no field of these tests holds a comma; lines end in CR LF).
QVector<QStringList> rowsOf(const QByteArray &csv)
{
    QVector<QStringList> rows;
    const QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            rows << QString::fromUtf8(lines[i].trimmed()).split(QLatin1Char(','));
    return rows;
}

QByteArray measure(const core::MeasureOptions &options)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    const int status = core::runMeasure(options, out, err);
    QByteArray bytes;
    std::rewind(out);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        bytes.append(buffer, int(n));
    std::fclose(out);
    std::fclose(err);
    return status == 0 ? bytes : QByteArray("status ") + QByteArray::number(status);
}

int rowOf(const DataTable *table, int column, int id)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->cell(row, column).toLongLong() == id)
            return row;
    return -1;
}

/// An export field with a decimal comma as a number.
double exportNumber(const QByteArray &field)
{
    QByteArray text = field;
    return text.replace(',', '.').toDouble();
}

/// Pixel value of the test images: never 0, so that every pixel has a contrast; negative on odd layers of
/// a stack file.
qlonglong value(int layer, int row, int col, bool mayBeNegative)
{
    const qlonglong v = (layer * 31 + row * 17 + col * 7) % 50 + 1;
    return mayBeNegative && layer % 2 == 1 ? v - 60 : v + 1000 * layer;
}

} // namespace

class TestResultsCrossCheck : public QObject {
    Q_OBJECT
private slots:
    void sameNumbersEverywhere_data();
    void sameNumbersEverywhere();
    void wideFramesShownAndMeasuredAlike_data();
    void wideFramesShownAndMeasuredAlike();
};

void TestResultsCrossCheck::sameNumbersEverywhere_data()
{
    QTest::addColumn<QString>("kind"); // "stack" or "spe"
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("layers");
    QTest::addColumn<QList<QByteArray>>("rois");

    // Rectangles and polygons reaching every edge the ROI files allow: x up to cols - 1, y up to rows - 1.
    const QList<QByteArray> edges{
        "Rectangle\n0 , 0\n8 , 6\n",     // all but the last column and row
        "Rectangle\n5 , 3\n8 , 6\n",     // the bottom right corner
        "Rectangle\n0 , 5\n1 , 6\n",     // one pixel at the left edge
        "Polygon\n0,0\n8,0\n8,6\n",      // triangle along the top and right edges
        "Polygon\n0,6\n0,0\n4,6\n",      // triangle along the left and bottom edges
        "Polygon\n2,1\n6,1\n6,5\n2,5\n", // a square inside
    };
    QTest::newRow("stack of 4 layers, ROIs at the edges") << "stack" << 9 << 7 << 4 << edges;
    QTest::newRow("SPE file of 3 frames, ROIs at the edges") << "spe" << 9 << 7 << 3 << edges;
    QTest::newRow("wide SPE file") << "spe" << 30 << 8 << 2
                                   << QList<QByteArray>{"Rectangle\n0 , 0\n29 , 7\n",
                                                        "Polygon\n0,0\n29,0\n29,7\n0,7\n",
                                                        "Polygon\n29,0\n29,7\n15,3\n"};
}

void TestResultsCrossCheck::sameNumbersEverywhere()
{
    QFETCH(QString, kind);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, layers);
    QFETCH(QList<QByteArray>, rois);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString image;
    if (kind == QLatin1String("stack")) {
        image = tmp.filePath(QStringLiteral("image.py"));
        harness::writeBytes(image, harness::stackText(layers, rows, cols, [](int l, int r, int c) {
                                return value(l, r, c, true);
                            }));
    } else {
        image = tmp.filePath(QStringLiteral("image.spe"));
        std::vector<quint16> values;
        for (int l = 0; l < layers; ++l)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    values.push_back(quint16(value(l, r, c, false)));
        QByteArray bytes = harness::speBytes(cols, rows, values);
        bytes[1446] = char(layers); // the header's frame count
        harness::writeBytes(image, bytes);
    }
    QStringList roiFiles;
    for (int k = 0; k < rois.size(); ++k) {
        roiFiles << tmp.filePath(QStringLiteral("roi%1.txt").arg(k));
        harness::writeBytes(roiFiles.back(), rois[k]);
    }

    // The program: the image with every frame, the ROI files loaded in order.
    harness::App app;
    Tarvex *t = app.t;
    t->setReadAllFrames(true);
    QVERIFY(t->loadImage(image));
    QCOMPARE(int(t->model()->stack()->count()), layers);
    for (const QString &roi : roiFiles)
        QVERIFY2(t->rois().loadROI(roi), qPrintable(roi));
    QCOMPARE(ui(t).lblErrors->text(), QString());

    // tarvex measure on the same inputs.
    core::MeasureOptions options;
    options.roiFiles = roiFiles;
    options.images = QStringList{image};
    options.allFrames = true;
    const QByteArray csv = measure(options);
    options.pixels = true;
    const QByteArray pixelCsv = measure(options);
    const QVector<QStringList> measured = rowsOf(csv);
    const QVector<QStringList> pixels = rowsOf(pixelCsv);
    QCOMPARE(measured.size(), layers * rois.size());

    // The Results window holds the same rows, to the last digit.
    ResultsWindow *window = t->openResults();
    QVERIFY(window);
    const std::unique_ptr<ResultsWindow> closeAtTheEnd(window);
    QCOMPARE(QByteArray::fromStdString(window->text(',')), csv);
    const auto *results = window->findChild<DataTable *>(QStringLiteral("tblResults"));

    for (int layer = 0; layer < layers; ++layer) {
        ui(t).hSbImages->setValue(layer + 1);
        for (int k = 0; k < rois.size(); ++k) {
            const QStringList &m = measured[layer * rois.size() + k];
            QCOMPARE(m[1].toInt(), layer + 1);
            QCOMPARE(m[2].toInt(), k);
            const double mean = m[6].toDouble();
            // The ROI tables.
            const int listed = rowOf(ui(t).tblROI, 0, k);
            QCOMPARE(ui(t).tblROI->cell(listed, 5).toLongLong(), m[4].toLongLong());
            const int stats = rowOf(ui(t).tblAvgStat, 1, k);
            QCOMPARE(ui(t).tblAvgStat->cell(stats, 2).toLongLong(), m[5].toLongLong());
            QCOMPARE(ui(t).tblAvgStat->cell(stats, 3).toDouble(), core::roundDecimalsNoDrift(mean, 4));
            QCOMPARE(ui(t).tblAvgStat->cell(stats, 4).toLongLong(), m[8].toLongLong());
            // The window's table shows what the ROI Statistics table shows.
            const int row = layer * rois.size() + k;
            QCOMPARE(results->cell(row, 5), ui(t).tblAvgStat->cell(stats, 2));
            QCOMPARE(results->cell(row, 6), ui(t).tblAvgStat->cell(stats, 3));
            QCOMPARE(results->cell(row, 8), ui(t).tblAvgStat->cell(stats, 4));
        }
    }

    // The Export file of each ROI: its statistics line and its pixels on every layer.
    for (int k = 0; k < rois.size(); ++k) {
        const QString out = tmp.filePath(QStringLiteral("export%1.csv").arg(k));
        harness::writeBytes(out, "");
        QVERIFY(t->rois().exportStatistics(k, out));
        const QList<QByteArray> lines = harness::readBytes(out).split('\n');
        int at = 0;
        for (int layer = 0; layer < layers; ++layer) {
            QCOMPARE(lines[at].trimmed(), "Layer " + QByteArray::number(layer + 1));
            const QList<QByteArray> fields = lines[at + 2].trimmed().split(';');
            const QStringList &m = measured[layer * rois.size() + k];
            QCOMPARE(fields[0].toInt(), k);
            QCOMPARE(fields[1].toLongLong(), m[5].toLongLong());
            QCOMPARE(exportNumber(fields[2]), core::roundDecimalsNoDrift(m[6].toDouble(), 3));
            QCOMPARE(fields[3].toLongLong(), m[8].toLongLong());
            at += 5; // "Layer", header, statistics, "Single Pixels:", header
            QVector<QStringList> mine;
            for (const QStringList &p : pixels)
                if (p[1].toInt() == layer + 1 && p[2].toInt() == k)
                    mine << p;
            QCOMPARE(qlonglong(mine.size()), m[4].toLongLong()); // one pixel per unit of Area
            for (int p = 0; p < mine.size(); ++p, ++at) {
                const QList<QByteArray> px = lines[at].trimmed().split(';');
                QCOMPARE(px[0].toInt(), p);
                QCOMPARE(px[1].toLongLong(), mine[p][5].toLongLong());
                QCOMPARE(exportNumber(px[2]), mine[p][6].toDouble());
                QCOMPARE(px[3].toLongLong(), mine[p][7].toLongLong());
            }
        }
        QCOMPARE(lines[at], QByteArray()); // nothing after the last layer
    }
}

void TestResultsCrossCheck::wideFramesShownAndMeasuredAlike_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("calibration"); // px/µm at which a 999 µm bar just fits the width
    QTest::newRow("1024 x 1 spectrum") << 1024 << 1 << 1.02;
    QTest::newRow("1340 x 100 CCD frame") << 1340 << 100 << 1.34;
    QTest::newRow("4000 x 10 strip") << 4000 << 10 << 4.0;
}

void TestResultsCrossCheck::wideFramesShownAndMeasuredAlike()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(double, calibration);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString image = tmp.filePath(QStringLiteral("frame.spe"));
    std::vector<quint16> values;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            values.push_back(quint16(value(0, r, c, false)));
    harness::writeBytes(image, harness::speBytes(cols, rows, values));
    // The largest rectangle an ROI file may hold: its second corner on the last column and row.
    const QString roi = tmp.filePath(QStringLiteral("roi.txt"));
    harness::writeBytes(roi,
                        QStringLiteral("Rectangle\n0 , 0\n%1 , %2\n").arg(cols - 1).arg(rows - 1).toLatin1());

    harness::App app;
    Tarvex *t = app.t;
    QVERIFY(t->loadImage(image));
    // The picture is the frame's size, and so are the scene, the view and the scale bar's limit.
    const QSize size(cols, rows);
    QCOMPARE(t->scene()->pictureAt(GraphicsSceneV::Store::Color, 0).size(), size);
    QCOMPARE(t->scene()->pictureAt(GraphicsSceneV::Store::Gray, 0).size(), size);
    QCOMPARE(t->scene()->layerItem()->pixmap().size(), size);
    QCOMPARE(QSize(t->scene()->getOrigWidth(), t->scene()->getOrigHeight()), size);
    QCOMPARE(t->scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    QCOMPARE(ui(t).gvView->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    QCOMPARE(t->scaleBar().scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    ui(t).dbScale->setValue(calibration);
    ui(t).ibScaleLength->setValue(999);
    ui(t).cbScale->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QVERIFY(!t->scaleBar().scene()->getScaleLines().isEmpty());
    ui(t).cbScale->click();

    // The pointer over the last column and row reads them, up to the image's far edge.
    t->scene()->move(QPointF(cols - 0.5, rows - 0.5));
    QCOMPARE(ui(t).lblMousePos->text(), QStringLiteral("x = %1.0, y = %2.0").arg(cols - 1).arg(rows - 1));
    t->scene()->move(QPointF(cols, rows));
    QCOMPARE(ui(t).lblMousePos->text(), QStringLiteral("x = %1.0, y = %2.0").arg(cols).arg(rows));

    // The ROI file is accepted by Load ROI and by tarvex measure, and both measure the same block.
    QVERIFY(t->rois().loadROI(roi));
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(t->model()->roiCount(), 1);
    QVERIFY(t->model()->liesOnLayer(t->model()->roiAt(0)));
    core::MeasureOptions options;
    options.roiFiles = QStringList{roi};
    options.images = QStringList{image};
    const QByteArray csv = measure(options);
    const QVector<QStringList> measured = rowsOf(csv);
    QCOMPARE(measured.size(), 1);
    qlonglong sum = 0;
    for (int r = 0; r < rows - 1; ++r)
        for (int c = 0; c < cols - 1; ++c)
            sum += value(0, r, c, false);
    QCOMPARE(measured[0][4].toLongLong(), qlonglong(cols - 1) * (rows - 1)); // area
    QCOMPARE(measured[0][9].toLongLong(), sum);
    ResultsWindow *window = t->openResults();
    QVERIFY(window);
    const std::unique_ptr<ResultsWindow> closeAtTheEnd(window);
    QCOMPARE(QByteArray::fromStdString(window->text(',')), csv);

    // A rectangle drawn over the whole frame, up to its far edge, lies on it and reads every pixel.
    harness::addRectangle(*t->model(), QPointF(0, 0), QPointF(cols, rows));
    t->rois().tables().refreshStats();
    const int whole = rowOf(ui(t).tblAvgStat, 1, 1);
    QVERIFY(whole >= 0);
    QCOMPARE(ui(t).tblAvgStat->cell(whole, 2).toLongLong(),
             qlonglong(*std::min_element(values.begin(), values.end())));
    QCOMPARE(ui(t).tblAvgStat->cell(whole, 4).toLongLong(),
             qlonglong(*std::max_element(values.begin(), values.end())));
    QCOMPARE(t->model()->roiAt(1).getPixelsAt(0).size(), values.size());
}

QTEST_MAIN(TestResultsCrossCheck)
#include "tst_results_crosscheck.moc"
