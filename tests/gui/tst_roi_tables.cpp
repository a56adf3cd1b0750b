// The four ROI tables: exact contents and kinds of every cell, the inside-the-image test, the pixel
// table with its contrast and delta, the background text, layer changes and the order of the rows.
#include "GuiHarness.h"
#include "ModelEdits.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <limits>

using harness::speBytes;
using harness::stackText;
using harness::writeBytes;

namespace {

using Value = qlonglong;
// Compared whole with the text of lblErrors, so any change of wording in the program has to be
// made here too.
const QString kBadBackground = QStringLiteral("Invalid background level, please enter a whole number.");

/// The shown row whose column 0 holds `id`; -1 if none.
int rowOfId(const DataTable *table, qlonglong id)
{
    // Both value and kind must match. A text such as "abc" converts to 0 through toLongLong(), so
    // without the kind test it would pass for ROI 0.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cell(r, 0).toLongLong() == id && table->cell(r, 0).userType() == QMetaType::LongLong)
            return r;
    return -1;
}

// Comparing two of these lists goes by value: QVariant treats a whole 0 and a decimal 0.0 as
// equal. A row that must also hold the right kinds needs a check with kinds() beside it.
QVariantList rowCells(const DataTable *table, int row)
{
    QVariantList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << table->cell(row, c);
    return cells;
}

/// The kinds of a row's cells: 'i' whole number, 'd' decimal number, 's' text, '-' empty.
QString kinds(const DataTable *table, int row)
{
    QString k;
    for (int c = 0; c < table->columnCount(); ++c) {
        switch (table->cell(row, c).userType()) {
        case QMetaType::LongLong:
            k += QLatin1Char('i');
            break;
        case QMetaType::Double:
            k += QLatin1Char('d');
            break;
        case QMetaType::QString:
            k += QLatin1Char('s');
            break;
        case QMetaType::UnknownType:
            k += QLatin1Char('-');
            break;
        default:
            // No expected string contains '?', so a cell of another type, for instance a plain
            // int, makes the comparison fail and shows its position.
            k += QLatin1Char('?');
        }
    }
    return k;
}

// The parameter type decides the kind: whole(0) holds a LongLong even though the literal is an
// int, which is the kind rowOfId() and kinds() look for.
QVariant whole(qlonglong v)
{
    return QVariant(v);
}
// real(3) holds the double 3.0, so an expected list shows which cells are meant to be decimal.
QVariant real(double v)
{
    return QVariant(v);
}
QVariant text(const char *s)
{
    return QVariant(QString::fromUtf8(s));
}

} // namespace

// QtTest runs the private slots as tests, except init() and cleanup(), which surround every test
// and every data row. A slot named like a test with _data added supplies its rows, so the two
// names must stay in step.
class TestRoiTables : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noRoisNoRows();
    void rectangleRowsOfEveryTable();
    void pixelTableRunsColumnByColumn();
    void pairTexts_data();
    void pairTexts();
    void insideTestAtTheEdges();
    void outsideRoisGetZeros();
    void roiWithoutValuesGetsZeros();
    void itemBeyondTheLayerReadsNothing();
    void statistics_data();
    void statistics();
    void contrastAndDelta_data();
    void contrastAndDelta();
    void backgroundTexts_data();
    void backgroundTexts();
    void layerChangeUsesSampledValues();
    void refreshEmptiesPixelTable();
    void initialOrderIsDescending();
    void userSortingOrder();
    void selectionThroughColumnZero();
    void clickedRectangleAtRatioTwo();

private:
    /// Loads `bytes` as a file named `name` into a fresh window.
    void load(const QString &name, const QByteArray &bytes);
    /// A rectangle by two clicks in add mode (scene coordinates).
    void clickRectangle(QPointF a, QPointF b);
    /// Selects ROI k in the ROI statistics table, which fills the pixel table.
    void selectStatRow(int k);

    // Owns the application under test; t is only a borrowed pointer into it and is valid between
    // init() and cleanup().
    std::unique_ptr<harness::App> app;
    Tarvex *t = nullptr;
    // Lives as long as the test object, so files of earlier tests stay in it. Names such as
    // "ramp.py" are reused, which works because load() writes the file anew each time.
    QTemporaryDir tmp;
};

// Every test and data row gets its own window, so ROIs, sort order and background text never carry
// over.
void TestRoiTables::init()
{
    app = std::make_unique<harness::App>();
    t = app->t;
}

// Runs after a failed test as well. The borrowed pointer is cleared because its target goes away
// with app.
void TestRoiTables::cleanup()
{
    app.reset();
    t = nullptr;
}

void TestRoiTables::load(const QString &name, const QByteArray &bytes)
{
    const QString path = tmp.filePath(name);
    writeBytes(path, bytes);
    // A failing QVERIFY or QCOMPARE leaves only this helper. The test is marked as failed, but the
    // calling function carries on with its next line.
    QVERIFY(t->loadImage(path));
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestRoiTables::clickRectangle(QPointF a, QPointF b)
{
    // The shape has to be chosen before add mode starts. The two presses are then opposite
    // corners, and the second edge is exclusive: (2, 3) to (5, 7) covers columns 2 to 4 and rows 3
    // to 6.
    ui(t).cbROI->setCurrentText(QStringLiteral("Rectangle"));
    ui(t).btnAddROI->click();
    t->scene()->press(a);
    t->scene()->press(b);
}

void TestRoiTables::selectStatRow(int k)
{
    // The row is searched for because the tables are sorted: with three ROIs in the initial
    // descending order, ROI 0 sits in row 2.
    const int row = rowOfId(ui(t).tblAvgStat, k);
    QVERIFY(row >= 0);
    ui(t).tblAvgStat->setCurrentCell(row, 0);
}

/// Three layers of 20 x 10 with value = layer * 1000 + row * 20 + col.
static QByteArray rampLayers()
{
    // A layer's own part reaches at most 9 * 20 + 19 = 199, so the thousands digit tells which
    // layer a value came from and the rest gives its row and column.
    return stackText(3, 10, 20, [](int l, int r, int c) { return l * 1000 + r * 20 + c; });
}

void TestRoiTables::noRoisNoRows()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({2, 2}, {6, 6});
    selectStatRow(0);
    // Makes sure the pixel table holds rows before the deletion; otherwise its zero count at the
    // end would prove nothing.
    QVERIFY(ui(t).tblROIStatistic->rowCount() > 0);
    // The delete button acts on the current row of this table, so the row has to be chosen first.
    ui(t).tblROI->setCurrentCell(0, 0);
    ui(t).btnDeleteROI->click();
    for (const DataTable *table :
         {ui(t).tblROI, ui(t).tblROITabStat, ui(t).tblAvgStat, ui(t).tblROIStatistic})
        QCOMPARE(table->rowCount(), 0);
}

void TestRoiTables::rectangleRowsOfEveryTable()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({2, 3}, {5, 7});
    QCOMPARE(ui(t).tblROI->rowCount(), 1);
    // Width and height are decimal numbers in this table but whole numbers in tblROITabStat, a
    // difference that only the check of kinds can reveal.
    QCOMPARE(kinds(ui(t).tblROI, 0), QStringLiteral("iddssi"));
    QCOMPARE(rowCells(ui(t).tblROI, 0),
             (QVariantList{whole(0), real(3), real(4), text("[2 5]"), text("[3 7]"), whole(12)}));
    QCOMPARE(kinds(ui(t).tblROITabStat, 0), QStringLiteral("iiissi"));
    QCOMPARE(rowCells(ui(t).tblROITabStat, 0),
             (QVariantList{whole(0), whole(3), whole(4), text("[2 5]"), text("[3 7]"), whole(12)}));
    // Layer 0: rows 3..6 and columns 2..4 hold 62 .. 124, averaging 93.
    QCOMPARE(kinds(ui(t).tblAvgStat, 0), QStringLiteral("iiidis"));
    // After the two id columns come minimum, average, maximum and the background text. The minimum
    // is 3 * 20 + 2 = 62 and the maximum 6 * 20 + 4 = 124.
    QCOMPARE(rowCells(ui(t).tblAvgStat, 0),
             (QVariantList{whole(0), whole(0), whole(62), real(93), whole(124), text("100")}));
    // Drawing an ROI does not fill the pixel table; that takes a selection in tblAvgStat.
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    // The slider counts from 1, so 3 shows the layer with index 2, and each value rises by 2000.
    ui(t).hSbImages->setValue(3);
    QCOMPARE(rowCells(ui(t).tblAvgStat, 0),
             (QVariantList{whole(0), whole(0), whole(2062), real(2093), whole(2124), text("100")}));
}

void TestRoiTables::pixelTableRunsColumnByColumn()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({2, 3}, {5, 7});
    ui(t).hSbImages->setValue(2);
    selectStatRow(0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 12);
    for (int p = 0; p < 12; ++p) {
        const int row = rowOfId(ui(t).tblROIStatistic, p);
        QVERIFY(row >= 0);
        QCOMPARE(kinds(ui(t).tblROIStatistic, row), QStringLiteral("iiidi"));
        // The ROI is 4 rows high, so p % 4 steps down a column and p / 4 moves to the next one.
        // Pixel 5 is row 4, column 3, and on the layer with index 1 holds 1000 + 80 + 3 = 1083.
        const qlonglong v = 1000 + (3 + p % 4) * 20 + (2 + p / 4);
        QCOMPARE(ui(t).tblROIStatistic->cell(row, 1), whole(0));
        QCOMPARE(ui(t).tblROIStatistic->cell(row, 2), whole(v));
        // Contrast is the background 100 divided by the value, rounded to three decimals: 100 /
        // 1083 gives 0.092. The same rounding is applied here, so the doubles can be compared
        // directly.
        QCOMPARE(ui(t).tblROIStatistic->cell(row, 3).toDouble(),
                 std::nearbyint(100.0 / double(v) * 1000) / 1000);
        QCOMPARE(ui(t).tblROIStatistic->cell(row, 4), whole(v - 100));
    }
}

// Numbers in a pair are padded on the left to the width of the longer one, hence "[ 3 15]" and "[
// 5 60]". Real corners carry a trailing point. Shifting 3 and 15 by 7 gives 10 and 22, where the
// padding disappears.
void TestRoiTables::pairTexts_data()
{
    QTest::addColumn<QPointF>("c0");
    QTest::addColumn<QPointF>("c1");
    QTest::addColumn<bool>("realCorners");
    QTest::addColumn<int>("shiftRight");
    QTest::addColumn<QString>("xText");
    QTest::addColumn<QString>("yText");
    QTest::newRow("whole") << QPointF(3, 1) << QPointF(15, 9) << false << 0 << "[ 3 15]"
                           << "[1 9]";
    QTest::newRow("three digits") << QPointF(120, 5) << QPointF(245, 60) << false << 0 << "[120 245]"
                                  << "[ 5 60]";
    QTest::newRow("real") << QPointF(3, 1) << QPointF(15, 9) << true << 0 << "[ 3. 15.]"
                          << "[1. 9.]";
    QTest::newRow("real, shifted") << QPointF(3, 1) << QPointF(15, 9) << true << 2 << "[ 5. 17.]"
                                   << "[1. 9.]";
    QTest::newRow("whole, shifted") << QPointF(3, 1) << QPointF(15, 9) << false << 7 << "[10 22]"
                                    << "[1 9]";
}

void TestRoiTables::pairTexts()
{
    QFETCH(QPointF, c0);
    QFETCH(QPointF, c1);
    QFETCH(bool, realCorners);
    QFETCH(int, shiftRight);
    QVERIFY(t->loadImage(harness::sample("spots.spe")));
    // As an ROI file gives them: the item from the corners, then the corners stored.
    harness::addRoi(*t->model(), std::make_unique<RectROI>(QRectF(c0, c1), c0, c1, realCorners));
    // A shift of 0 means the row tests the text as first written; otherwise the ROI is moved
    // through the window's own controls, and the text has to be built again.
    if (shiftRight) {
        ui(t).dbShift->setValue(shiftRight);
        ui(t).tblROI->setCurrentCell(0, 0);
        ui(t).btnRight->click();
        QCOMPARE(ui(t).lblErrors->text(), QString());
    }
    // QTEST fetches the expected value from the named data column itself, which is why xText and
    // yText have no QFETCH above.
    QTEST(ui(t).tblROI->cell(0, 3).toString(), "xText");
    QTEST(ui(t).tblROI->cell(0, 4).toString(), "yText");
    QTEST(ui(t).tblROITabStat->cell(0, 3).toString(), "xText");
    QTEST(ui(t).tblROITabStat->cell(0, 4).toString(), "yText");
}

void TestRoiTables::insideTestAtTheEdges()
{
    // Values start at 1, so a zero in the statistics can only mean that nothing was read.
    load(QStringLiteral("wide.py"), stackText(1, 10, 20, [](int, int r, int c) { return 1 + r * 20 + c; }));
    const double w = double(t->model()->zoomOneSize().width());
    const double h = double(t->model()->zoomOneSize().height());
    // The second rectangle lies to the right of column h, so it tells width from height only on an
    // image that is wider than high.
    QVERIFY(w > h);
    clickRectangle({w - 3, h - 4}, {w, h}); // ends exactly at the scene's width and height
    // An inside test that compared x with the height would reject this rectangle and show zeros
    // for it.
    clickRectangle({h + 1, 0}, {h + 5, 3}); // right of the image's height, within its width
    for (int k = 0; k < 2; ++k) {
        const int row = rowOfId(ui(t).tblAvgStat, k);
        QVERIFY(ui(t).tblAvgStat->cell(row, 2).toLongLong() > 0);
        QVERIFY(ui(t).tblAvgStat->cell(row, 4).toLongLong() > 0);
    }
    const int edge = rowOfId(ui(t).tblAvgStat, 0);
    // The last pixel of the image belongs to the ROI. For 20 columns and 10 rows this is 1 + 9 *
    // 20 + 19 = 200.
    QCOMPARE(ui(t).tblAvgStat->cell(edge, 4), whole(1 + (qlonglong(h) - 1) * 20 + qlonglong(w) - 1));
}

void TestRoiTables::outsideRoisGetZeros()
{
    load(QStringLiteral("wide.py"), stackText(1, 10, 20, [](int, int r, int c) { return 1 + r * 20 + c; }));
    clickRectangle({1, 1}, {4, 4});
    // Shapes beyond the image, as a hand-made ROI file or a program could give them.
    harness::addRoi(*t->model(),
                    std::make_unique<RectROI>(QRectF(-2, 1, 5, 3), QPointF(-2, 1), QPointF(3, 4), false));
    // Only one corner lies beyond the last column; that is enough for the whole polygon to count
    // as outside.
    harness::addOriginalPolygon(*t->model(), {{15, 2}, {t->model()->stack()->cols() + 3, 2}, {17, 8}});
    // This one passes the lower edge, by its item as well as by its stored corner.
    harness::addRoi(*t->model(), std::make_unique<RectROI>(
                                     QRectF(QPointF(5, 5), QPointF(8, 12)), QPointF(5, 5),
                                     QPointF(8, double(t->model()->zoomOneSize().height()) + 1), false));
    clickRectangle({6, 6}, {9, 9});
    // Brings the tables up to date with the ROIs that were added straight to the model.
    t->rois().tables().refreshStats();
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(ui(t).tblAvgStat->cell(row, 0), ui(t).tblAvgStat->cell(row, 1));
    // ROIs 1 to 3 are the ones beyond the image; 0 and 4 were clicked inside it, before and after
    // them.
    for (int k : {1, 2, 3}) {
        const int row = rowOfId(ui(t).tblAvgStat, k);
        QCOMPARE(rowCells(ui(t).tblAvgStat, row),
                 (QVariantList{whole(k), whole(k), whole(0), whole(0), whole(0), text("100")}));
        QVERIFY(t->model()->roiAt(k).getPixels().empty());
    }
    // An inside ROI that follows outside ones is still sampled: row 6, column 6 holds 127.
    QCOMPARE(ui(t).tblAvgStat->cell(rowOfId(ui(t).tblAvgStat, 4), 2), whole(1 + 6 * 20 + 6));
    // Selecting an ROI outside the image gives an empty pixel table.
    selectStatRow(1);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
}

void TestRoiTables::roiWithoutValuesGetsZeros()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    harness::addOriginalPolygon(*t->model(), {{2, 5}, {8, 5}, {4, 5}}); // all on one row: no pixel
    // The polygon is still listed as an ROI, with a pixel count of 0. The statistics must cope
    // with an empty list of values, which has no minimum and no average.
    QCOMPARE(ui(t).tblROI->cell(0, 5), whole(0));
    QCOMPARE(rowCells(ui(t).tblAvgStat, 0),
             (QVariantList{whole(0), whole(0), whole(0), whole(0), whole(0), text("100")}));
    selectStatRow(0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestRoiTables::itemBeyondTheLayerReadsNothing()
{
    load(QStringLiteral("wide.py"), stackText(1, 10, 20, [](int, int r, int c) { return 1 + r * 20 + c; }));
    // Stored corners inside the image, outline items reaching beyond the layer: the refresh samples from
    // the items and must not read outside the layer.
    harness::addRoi(*t->model(), std::make_unique<RectROI>(QRectF(QPointF(-3, 2), QPointF(4, 6)),
                                                           QPointF(0, 2), QPointF(4, 6), false));
    // The same on the right side: the stored corner ends at the image width, but the item reaches
    // 5 columns further.
    harness::addRoi(*t->model(),
                    std::make_unique<RectROI>(
                        QRectF(QPointF(15, 2), QPointF(t->model()->stack()->cols() + 5.0, 6)), QPointF(15, 2),
                        QPointF(double(t->model()->zoomOneSize().width()), 6), false));
    t->rois().tables().refreshStats();
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 2);
    // Picks minimum, average and maximum. The image holds no zeros, so three zeros show that no
    // pixel was used, not even those of the part inside.
    for (int row = 0; row < 2; ++row)
        QCOMPARE(rowCells(ui(t).tblAvgStat, row).mid(2, 3), (QVariantList{whole(0), whole(0), whole(0)}));
    selectStatRow(1);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
}

void TestRoiTables::statistics_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QRectF>("clicks");
    QTest::addColumn<QVariantList>("cells");
    // Kept as 64-bit constants so that they can go into whole() and the lambdas without a
    // conversion; the lambdas can use them without a capture because they are constexpr.
    constexpr qlonglong i32max = std::numeric_limits<qint32>::max();
    constexpr qlonglong i32min = std::numeric_limits<qint32>::min();
    constexpr qlonglong i64max = std::numeric_limits<qint64>::max();
    constexpr qlonglong i64min = std::numeric_limits<qint64>::min();
    // Only column 0 down to row 2 is selected. The 9s elsewhere would show at once if a
    // neighbouring column were read. The average 5 / 3 is rounded to four decimals, 1.6667.
    const QByteArray oneTwoTwo =
        stackText(1, 4, 6, [](int, int r, int c) { return c == 0 ? (r == 0 ? 1 : 2) : 9; });
    QTest::newRow("1, 2, 2") << "a.py" << oneTwoTwo << QRectF(0, 0, 1, 3)
                             << QVariantList{whole(1), real(1.6667), whole(2)};
    // The sum is 6553500, far beyond 16 bits, so it cannot be kept in the pixel type.
    QTest::newRow("16-bit camera, 100 x 65535")
        << "max.spe" << speBytes(20, 20, [](int, int) { return quint16(65535); }) << QRectF(5, 5, 10, 10)
        << QVariantList{whole(65535), real(65535), whole(65535)};
    // 20 diagonal pixels out of 400 are bright: 20 * 65535 / 400 = 3276.75.
    QTest::newRow("16-bit camera, mixed")
        << "mixed.spe" << speBytes(20, 20, [](int r, int c) { return quint16(r == c ? 65535 : 0); })
        << QRectF(0, 0, 20, 20) << QVariantList{whole(0), real(3276.75), whole(65535)};
    QTest::newRow("32-bit maximum") << "i32max.py" << stackText(1, 10, 10, [](int, int, int) {
        return i32max;
    }) << QRectF(0, 0, 10, 10) << QVariantList{whole(i32max), real(double(i32max)), whole(i32max)};
    QTest::newRow("32-bit minimum") << "i32min.py" << stackText(1, 10, 10, [](int, int, int) {
        return i32min;
    }) << QRectF(0, 0, 10, 10) << QVariantList{whole(i32min), real(double(i32min)), whole(i32min)};
    // Eight pixels of each extreme: every pair adds up to -1, so the average is -0.5.
    QTest::newRow("32-bit both ends")
        << "i32both.py" << stackText(1, 4, 4, [](int, int r, int) { return r % 2 ? i32min : i32max; })
        << QRectF(0, 0, 4, 4) << QVariantList{whole(i32min), real(-0.5), whole(i32max)};
    QTest::newRow("64-bit maximum, sum beyond 64 bits")
        << "i64max.py" << stackText(1, 4, 4, [](int, int, int) { return i64max; }) << QRectF(0, 0, 4, 4)
        << QVariantList{whole(i64max), real(double(i64max)), whole(i64max)};
    // Adding as doubles would give 0 here, because 2^63 - 1 rounds to 2^63 and cancels the
    // minimum. The -0.5 needs an exact whole-number sum.
    QTest::newRow("64-bit both ends")
        << "i64both.py" << stackText(1, 4, 4, [](int, int, int c) { return c % 2 ? i64min : i64max; })
        << QRectF(0, 0, 4, 4) << QVariantList{whole(i64min), real(-0.5), whole(i64max)};
    // 1/32 = 0.03125 lies half-way between 0.0312 and 0.0313: halves go to the even neighbour.
    QTest::newRow("half to even, down")
        << "half1.py" << stackText(1, 8, 4, [](int, int r, int c) { return r == 0 && c == 0 ? 1 : 0; })
        << QRectF(0, 0, 4, 8) << QVariantList{whole(0), real(0.0312), whole(1)};
    // 3 / 32 = 0.09375 lies half-way between 0.0937 and 0.0938, and the even last digit is now the
    // upper one.
    QTest::newRow("half to even, up")
        << "half3.py" << stackText(1, 8, 4, [](int, int r, int c) { return r == 0 && c < 3 ? 1 : 0; })
        << QRectF(0, 0, 4, 8) << QVariantList{whole(0), real(0.0938), whole(1)};
}

void TestRoiTables::statistics()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QRectF, clicks);
    QFETCH(QVariantList, cells);
    load(file, content);
    clickRectangle(clicks.topLeft(), clicks.bottomRight());
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 1);
    // The average has to be a decimal cell even where it is a whole value, such as 65535; the
    // comparison of values below would not notice the difference.
    QCOMPARE(kinds(ui(t).tblAvgStat, 0), QStringLiteral("iiidis"));
    QCOMPARE(rowCells(ui(t).tblAvgStat, 0).mid(2, 3), cells);
}

// With the background at 100, contrast is 100 / value to three decimals and delta is the distance
// between value and 100, never negative: -50 gives -2.0 and 150.
void TestRoiTables::contrastAndDelta_data()
{
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<qlonglong>("delta");
    QTest::newRow("50") << 50LL << 2.0 << 50LL;
    QTest::newRow("300") << 300LL << 0.333 << 200LL;
    // There is nothing to divide by here; the contrast is set to 1.0 instead.
    QTest::newRow("0") << 0LL << 1.0 << 100LL;
    QTest::newRow("-50") << -50LL << -2.0 << 150LL;
    QTest::newRow("320: 0.3125 halves to 0.312") << 320LL << 0.312 << 220LL;
    // The contrast is so small that it rounds to zero, while the delta, 2147483648 + 100, no
    // longer fits in 32 bits.
    QTest::newRow("32-bit minimum") << qlonglong(std::numeric_limits<qint32>::min()) << 0.0 << 2147483748LL;
    QTest::newRow("65535") << 65535LL << 0.002 << 65435LL;
}

void TestRoiTables::contrastAndDelta()
{
    QFETCH(qlonglong, value);
    // All nine pixels are alike, so the expected cells do not depend on which one the rectangle
    // picks.
    load(QStringLiteral("one.py"), stackText(1, 3, 3, [value](int, int, int) { return value; }));
    clickRectangle({1, 1}, {2, 2});
    selectStatRow(0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 1);
    QCOMPARE(kinds(ui(t).tblROIStatistic, 0), QStringLiteral("iiidi"));
    QCOMPARE(ui(t).tblROIStatistic->cell(0, 2), whole(value));
    QTEST(ui(t).tblROIStatistic->cell(0, 3).toDouble(), "contrast");
    QTEST(ui(t).tblROIStatistic->cell(0, 4).toLongLong(), "delta");
}

void TestRoiTables::backgroundTexts_data()
{
    // Every pixel is 50, so contrast is background / 50 and delta the distance from 50: 7 gives
    // 0.14 and 43, -20 gives -0.4 and 70. In the rows marked false the last two columns are
    // fillers that the test does not read.
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<qlonglong>("delta");
    QTest::newRow("blanks around 100") << " 100 " << true << 2.0 << 50LL;
    QTest::newRow("blanks around 7") << " 7 " << true << 0.14 << 43LL;
    QTest::newRow("line break after") << "100\n" << true << 2.0 << 50LL;
    QTest::newRow("negative") << "-20" << true << -0.4 << 70LL;
    QTest::newRow("plus sign") << "+25" << true << 0.5 << 25LL;
    QTest::newRow("letters") << "abc" << false << 0.0 << 0LL;
    QTest::newRow("empty") << "" << false << 0.0 << 0LL;
    QTest::newRow("only blanks") << "   " << false << 0.0 << 0LL;
    // Made of digits only, but too large for a 64-bit number, so it is refused like a text that is
    // no number.
    QTest::newRow("30 digits") << "123456789012345678901234567890" << false << 0.0 << 0LL;
    // A decimal is refused, not cut down to 99.
    QTest::newRow("decimal") << "99.5" << false << 0.0 << 0LL;
    QTest::newRow("two numbers") << "1 2" << false << 0.0 << 0LL;
}

void TestRoiTables::backgroundTexts()
{
    QFETCH(QString, background);
    QFETCH(bool, valid);
    load(QStringLiteral("fifty.py"), stackText(1, 3, 3, [](int, int, int) { return 50; }));
    // Set before the rectangle is drawn, so that the new statistics row already shows this text.
    ui(t).txtBackground->setPlainText(background);
    clickRectangle({0, 0}, {2, 1});
    // "Bg" shows the text exactly as typed.
    QCOMPARE(ui(t).tblAvgStat->cell(0, 5), QVariant(background));
    // The statistics do not depend on the background, so the average is right even where the text
    // is not a number.
    QCOMPARE(ui(t).tblAvgStat->cell(0, 3), real(50));
    selectStatRow(0);
    // An unusable background still lists the pixels with their values; only contrast and delta are
    // affected.
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(ui(t).tblROIStatistic->cell(row, 2), whole(50));
    if (valid) {
        QCOMPARE(ui(t).lblErrors->text(), QString());
        QTEST(ui(t).tblROIStatistic->cell(0, 3).toDouble(), "contrast");
        QTEST(ui(t).tblROIStatistic->cell(0, 4).toLongLong(), "delta");
        return;
    }
    QCOMPARE(ui(t).lblErrors->text(), kBadBackground);
    // The last two cells are left empty, not filled with zeros that could pass for results.
    QCOMPARE(kinds(ui(t).tblROIStatistic, 0), QStringLiteral("iii--"));
    // Once the text is a whole number again, the next selection fills both cells and drops the sentence.
    ui(t).txtBackground->setPlainText(QStringLiteral("25"));
    // The row is still selected from before. Clearing the selection first makes the next call a
    // new request for pixels.
    ui(t).tblAvgStat->clearSelection();
    selectStatRow(0);
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).tblROIStatistic->cell(0, 3), real(0.5));
    QCOMPARE(ui(t).tblROIStatistic->cell(0, 4), whole(25));
}

void TestRoiTables::layerChangeUsesSampledValues()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({2, 3}, {5, 7});
    selectStatRow(0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 12);
    // Sampling anew would make new lists: the list read for the table stays where it is.
    const ROI &r = t->model()->roiAt(0);
    // Only the address is kept for the comparison below; it is never read through.
    const std::int64_t *read = r.getPixelsAt(0).data();
    ui(t).hSbImages->setValue(2);
    QCOMPARE(rowCells(ui(t).tblAvgStat, 0),
             (QVariantList{whole(0), whole(0), whole(1062), real(1093), whole(1124), text("100")}));
    // Changing the layer empties the pixel table, so it cannot show values of the layer that was
    // left. Selecting the row again fills it.
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    // The ROI has to be the same object as before; a rebuilt one would also make the reference r
    // unusable in the next lines.
    QCOMPARE(&t->model()->roiAt(0), &r);
    QVERIFY(!r.getUpdated());
    QCOMPARE(r.getPixelsAt(0).data(), read);
    selectStatRow(0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 12);
    // Pixel 0 is row 3, column 2 of the layer with index 1: 1000 + 62.
    QCOMPARE(ui(t).tblROIStatistic->cell(rowOfId(ui(t).tblROIStatistic, 0), 2), whole(1062));
}

void TestRoiTables::refreshEmptiesPixelTable()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({2, 3}, {5, 7});
    clickRectangle({8, 1}, {12, 4});
    selectStatRow(1);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 12);
    // With this text any request for pixels would write the background sentence, so an empty
    // lblErrors after the refresh shows that there was none.
    ui(t).txtBackground->setPlainText(QStringLiteral("abc"));
    ui(t).lblErrors->clear();
    t->rois().tables().refreshStats();
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    QCOMPARE(ui(t).tblAvgStat->currentRow(), -1);
    // Emptying the selection is no request for pixels: no sentence about the background.
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(ui(t).tblAvgStat->cell(0, 5), text("abc"));
}

void TestRoiTables::initialOrderIsDescending()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({1, 1}, {3, 3});
    clickRectangle({4, 4}, {9, 9});
    clickRectangle({10, 1}, {12, 2});
    for (const DataTable *table : {ui(t).tblROI, ui(t).tblROITabStat, ui(t).tblAvgStat})
        for (int row = 0; row < 3; ++row)
            QCOMPARE(table->cell(row, 0), whole(2 - row));
    // ROI 2 is 2 columns by 1 row. The count in the first row shows that whole rows were ordered,
    // not just the ids.
    QCOMPARE(ui(t).tblROI->cell(0, 5), whole(2));
    selectStatRow(1);
    // Sorting is on again once a table is filled.
    for (const DataTable *table :
         {ui(t).tblROI, ui(t).tblROITabStat, ui(t).tblAvgStat, ui(t).tblROIStatistic})
        QVERIFY(table->isSortingEnabled());
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 25);
    for (int row = 0; row < 25; ++row)
        QCOMPARE(ui(t).tblROIStatistic->cell(row, 0), whole(24 - row));
}

void TestRoiTables::userSortingOrder()
{
    QVERIFY(t->loadImage(harness::sample("spots.spe")));
    // The widths run through 4, 5 and 6. ROI 10 spans 105 to 110, ROI 11 spans 115 to 121, and ROI
    // 9 spans 95 to 99.
    for (int k = 0; k < 12; ++k)
        clickRectangle({5.0 + 10 * k, 1}, {9.0 + 10 * k + (k % 3), 20});
    // Column 0 sorts numerically: 10 and 11 after 9.
    ui(t).tblROI->sortByColumn(0, Qt::AscendingOrder);
    for (int row = 0; row < 12; ++row)
        QCOMPARE(ui(t).tblROI->cell(row, 0), whole(row));
    // "X" sorts the texts: "[105 110]" before "[115 121]" before "[15 20]", and "[95 99]" last.
    ui(t).tblROI->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(ui(t).tblROI->cell(0, 3), text("[105 110]"));
    QCOMPARE(ui(t).tblROI->cell(1, 3), text("[115 121]"));
    QCOMPARE(ui(t).tblROI->cell(2, 3), text("[15 20]"));
    QCOMPARE(ui(t).tblROI->cell(11, 3), text("[95 99]"));
    // A refresh keeps the order the user chose.
    t->rois().tables().refreshStats();
    QCOMPARE(ui(t).tblROI->cell(0, 3), text("[105 110]"));
    QCOMPARE(ui(t).tblROI->cell(11, 3), text("[95 99]"));
    // "Width" sorts numerically.
    ui(t).tblROITabStat->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(ui(t).tblROITabStat->cell(0, 1), whole(4));
    QCOMPARE(ui(t).tblROITabStat->cell(11, 1), whole(6));
}

void TestRoiTables::selectionThroughColumnZero()
{
    load(QStringLiteral("ramp.py"), rampLayers());
    clickRectangle({1, 1}, {3, 3});   // 4 pixels
    clickRectangle({4, 4}, {9, 9});   // 25 pixels
    clickRectangle({10, 1}, {13, 2}); // 3 pixels
    ui(t).tblAvgStat->sortByColumn(0, Qt::AscendingOrder);
    // The current cell is in the average column; the ROI must still be taken from column 0 of that
    // row, not from the cell itself.
    ui(t).tblAvgStat->setCurrentCell(0, 3);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 4);
    QCOMPARE(ui(t).tblROIStatistic->cell(0, 1), whole(0));
    // Sorted by the average, highest first, the first row is ROI 1.
    ui(t).tblAvgStat->sortByColumn(3, Qt::DescendingOrder);
    // The averages are 126 for ROI 1, 31.5 for ROI 0 and 31 for ROI 2, so row 1, edited below,
    // belongs to ROI 0.
    ui(t).tblAvgStat->setCurrentCell(0, 2);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 25);
    QCOMPARE(ui(t).tblROIStatistic->cell(0, 1), whole(1));
    // A column 0 that no longer names an ROI empties the pixel table.
    ui(t).tblAvgStat->setCell(1, 0, QStringLiteral("abc"));
    // Selecting a valid ROI first fills the table with 3 rows, so the later count of 0 must come
    // from selecting the edited row.
    ui(t).tblAvgStat->setCurrentCell(rowOfId(ui(t).tblAvgStat, 2), 0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 3);
    // rowOfId() accepts whole numbers only, so the row with the text is found by its kind.
    const int edited = [this] {
        for (int r = 0; r < ui(t).tblAvgStat->rowCount(); ++r)
            if (ui(t).tblAvgStat->cell(r, 0).userType() == QMetaType::QString)
                return r;
        return -1;
    }();
    QVERIFY(edited >= 0);
    ui(t).tblAvgStat->setCurrentCell(edited, 0);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    // A whole number this time, but only ROIs 0 to 2 exist: an id out of range must give an empty
    // table and no message.
    ui(t).tblAvgStat->setCell(edited, 0, qlonglong(7));
    ui(t).tblAvgStat->setCurrentCell(rowOfId(ui(t).tblAvgStat, 7), 1);
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 0);
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestRoiTables::clickedRectangleAtRatioTwo()
{
    load(QStringLiteral("big.py"), stackText(1, 30, 30, [](int, int r, int c) { return r * 30 + c; }));
    ui(t).ibImgScale->setValue(2);
    QCOMPARE(t->model()->ratio(), 2);
    // At ratio 2 these scene points are 7.5 and 12.5 in the image. The stored corners drop the
    // fraction, giving 7 and 12 and so a width of 5.
    clickRectangle({15, 15}, {25, 25});
    // The cast relies on clickRectangle() having made ROI 0 a rectangle.
    const auto &r = static_cast<const RectROI &>(t->model()->roiAt(0));
    QCOMPARE(r.getOriginalCoord(), (QVector<QPointF>{{7, 7}, {12, 12}}));
    QCOMPARE(ui(t).tblROI->cell(0, 1), real(5));
    // The refresh samples from the item's corners: 7.5 rounds to 8, 12.5 to 12.
    QCOMPARE(rowCells(ui(t).tblAvgStat, 0).mid(2, 3),
             (QVariantList{whole(8 * 30 + 8), real(9.5 * 30 + 9.5), whole(11 * 30 + 11)}));
    selectStatRow(0);
    // Rows and columns 8 to 11 make 4 * 4 pixels, fewer than the 5 * 5 of the stored corners.
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 16);
    // After a change of zoom the item is rebuilt from the stored corners: rows and columns 7 to 11.
    ui(t).ibImgScale->setValue(3);
    // No new selection is made here: the pixel table follows the change of zoom by itself.
    QCOMPARE(ui(t).tblROIStatistic->rowCount(), 25);
    QCOMPARE(ui(t).tblROIStatistic->cell(rowOfId(ui(t).tblROIStatistic, 0), 2), whole(7 * 30 + 7));
    QCOMPARE(t->model()->roiAt(0).getPixelsAt(0).size(), 25u);
}

// Supplies main(). The include after it is needed because a class with Q_OBJECT is defined in a
// source file, so its moc output has to be compiled together with it.
QTEST_MAIN(TestRoiTables)
#include "tst_roi_tables.moc"
