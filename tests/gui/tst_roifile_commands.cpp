// ROI files through the "Save ROI" and "Load ROI" buttons and their file dialogs: what a file makes on an
// image at any zoom, the messages, the tables, and what saving writes.
#include "Guards.h"
#include "GuiHarness.h"
#include "roi/PixelMembership.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests compare these with the whole text of lblErrors, so each must match the program's
// message to the last character.
const QString kNoData = QStringLiteral("No data available! Please load in an image.");
const QString kInvalidFile = QStringLiteral("Invalid ROI file, please check your file.");
const QString kOutside = QStringLiteral("Invalid ROI coordinates, please check your file.");
// Differs from kUnreadable only in its last character: the full stop belongs to a cancelled
// dialog, the exclamation mark to a path that cannot be read.
const QString kLoadCancelled = QStringLiteral("Invalid file, please try again.");
const QString kUnreadable = QStringLiteral("Invalid file, please try again!");
const QString kSaveNone =
    QStringLiteral("Could not save ROI! Please be sure to select an element from \"ROIs\".");
const QString kSaveCancelled = QStringLiteral("Could not save ROI, because of an invalid filename.");
const QString kNotWritten = QStringLiteral("Could not save ROI, because the file could not be written.");

// Width and height differ on purpose of the checks: a swap of x and y would change the pixel
// values and the limits that files are tested against.
constexpr int kCols = 100;
constexpr int kRows = 50;

/// The intensity of every pixel of the test image.
qlonglong valueAt(int row, int col)
{
    // Unique for each pixel because col stays below kCols: x = 3, y = 4 gives 403, while the
    // swapped pixel x = 4, y = 3 gives 304.
    return qlonglong(row) * kCols + col;
}

// Looks the row up by the id in column 0, so the tests do not depend on the row order of a table.
// Gives -1 for an unknown id, which callers pass on unchecked.
int rowOfId(const DataTable *table, qlonglong id)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cell(r, 0).toLongLong() == id)
            return r;
    return -1;
}

/// What a loaded ROI must hold, worked out from its original points.
struct Expected {
    double width = 0;
    double height = 0;
    // Side product for a rectangle, number of sampled pixels for a polygon. The two differ for a
    // rectangle with reversed corners, which has an area but samples nothing.
    double area = 0;
    std::vector<QPoint> pixels; // the pixels it samples
};

// Sides are absolute distances, but the pixel loops run from a up to and excluding b. (3, 4) to
// (10, 12) gives 7 x 8 = 56 and the pixels x 3..9, y 4..11. With the corners swapped the area is
// still 56, yet neither loop runs and the pixel list stays empty.
Expected expectedRectangle(QPoint a, QPoint b)
{
    Expected e;
    e.width = std::abs(a.x() - b.x());
    e.height = std::abs(a.y() - b.y());
    e.area = e.width * e.height;
    for (int x = a.x(); x < b.x(); ++x)
        for (int y = a.y(); y < b.y(); ++y)
            e.pixels.emplace_back(x, y);
    return e;
}

// Takes the pixels from core::polygonPixels, so these tests check that a loaded polygon is sampled
// by that rule at its original size, not the rule itself. Width and height come from the bounding
// box: (1, 2), (5, 2), (5, 9) gives 4 and 7.
Expected expectedPolygon(const QVector<QPoint> &v)
{
    QPolygonF poly;
    for (const QPoint &p : v)
        poly << QPointF(p);
    const QRectF box = poly.boundingRect();
    Expected e;
    e.width = box.width();
    e.height = box.height();
    e.pixels = core::polygonPixels(poly);
    e.area = double(e.pixels.size());
    return e;
}

QByteArray randomBytes(int count)
{
    // The fixed seed repeats the same sequence in every run, so a failure can be reproduced.
    std::mt19937 rng(77u);
    // Draws int and narrows afterwards, because the standard does not allow char types as the
    // result type of this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray b(count, '\0');
    for (char &c : b)
        c = static_cast<char>(byte(rng));
    return b;
}

/// The original shape of an ROI: a rectangle's stored corners, a polygon's vertices.
QVector<QPointF> shapeOf(const ROI &r)
{
    return r.filePoints();
}

// QCOMPARE wants both sides of one type, and shapeOf returns real points while the data rows hold
// integer ones.
QVector<QPointF> toReal(const QVector<QPoint> &points)
{
    QVector<QPointF> out;
    for (const QPoint &p : points)
        out << QPointF(p);
    return out;
}

} // namespace

// QtTest runs init before and cleanup after every test function and data row, so each starts with
// a new application and an empty folder. A test normally calls loadImage, then setRatio, then the
// click helpers, whose points are scene coordinates: image coordinates times the ratio. Files
// reach the buttons through a prepared answer to the next file dialog; some tests call loadROI or
// saveROI directly to leave the dialog out.
class TestRoiFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void load_data();
    void load();
    void loadCancelled();
    void loadUnreadable();
    void withoutImage();

    void save_data();
    void save();
    void saveNeedsSelection();
    void saveCancelled();
    void saveToReadOnlyFile();
    void saveIntoClosedFolder();

    void roundTripAtEveryRatio();

private:
    void loadImage();
    void setRatio(int r);
    void clickRectangle(QPointF a, QPointF b);
    void clickPolygon(const QVector<QPointF> &vertices);
    QString file(const QByteArray &bytes);

    std::unique_ptr<harness::App> app;
    // Borrowed from app: valid only between init and cleanup.
    Tarvex *t = nullptr;
    std::unique_ptr<QTemporaryDir> tmp;
    // Counts on across tests, since one test object serves them all; it keeps the names given by
    // file() distinct.
    int files = 0;
};

void TestRoiFileCommands::init()
{
    // The folder is made before the application and removed after it, so image and ROI files exist
    // for as long as the application may use them.
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    app = std::make_unique<harness::App>();
    t = app->t;
}

void TestRoiFileCommands::cleanup()
{
    app.reset();
    t = nullptr;
    tmp.reset();
}

/// A one-layer image of 100 x 50 whose pixel (x, y) holds y * 100 + x.
void TestRoiFileCommands::loadImage()
{
    const QString path = tmp->filePath(QStringLiteral("image.py"));
    // One layer, so the layer index passed to the lambda is ignored.
    harness::writeBytes(path,
                        harness::stackText(1, kRows, kCols, [](int, int r, int c) { return valueAt(r, c); }));
    QVERIFY(t->loadImage(path));
}

void TestRoiFileCommands::setRatio(int r)
{
    // Goes through the widget as a user would, then checks that both the window and the scene took
    // the value. Clicks computed with a ratio that only one of them knows would land on other
    // pixels.
    ui(t).ibImgScale->setValue(r);
    QCOMPARE(t->ratio(), r);
    QCOMPARE(t->scene()->getScale(), r);
}

// Takes scene coordinates. The kind must be chosen before the button is clicked, and the two
// presses then set opposite corners.
void TestRoiFileCommands::clickRectangle(QPointF a, QPointF b)
{
    ui(t).cbROI->setCurrentText(QStringLiteral("Rectangle"));
    ui(t).btnAddROI->click();
    t->scene()->press(a);
    t->scene()->press(b);
}

void TestRoiFileCommands::clickPolygon(const QVector<QPointF> &vertices)
{
    ui(t).cbROI->setCurrentText(QStringLiteral("Polygon"));
    ui(t).btnAddROI->click();
    for (QPointF p : vertices)
        t->scene()->press(p);
    // Pressing the first vertex again closes the polygon, so `vertices` must not be empty.
    t->scene()->press(vertices.front());
}

/// A new file holding `bytes`.
QString TestRoiFileCommands::file(const QByteArray &bytes)
{
    // The counter is raised first, so several files can live side by side in one test without
    // overwriting each other.
    const QString path = tmp->filePath(QStringLiteral("roi%1.txt").arg(++files));
    harness::writeBytes(path, bytes);
    return path;
}

// --- Loading -----------------------------------------------------------------------------------------

void TestRoiFileCommands::load_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("made"); // the kind of the ROI made, empty for none
    QTest::addColumn<QVector<QPoint>>("points");
    QTest::addColumn<QString>("xText"); // "X" and "Y" of the ROI tables
    QTest::addColumn<QString>("yText");

    const QVector<QPoint> rect{{3, 4}, {10, 12}};
    const QVector<QPoint> poly{{1, 2}, {5, 2}, {5, 9}};
    // Rectangle texts list both corners as reals in file order, padded to equal width. Polygon
    // texts give the smallest and largest coordinate as integers: x values 1, 5, 5 become "[1 5]"
    // and y values 2, 2, 9 become "[2 9]".
    const QString rx = QStringLiteral("[ 3. 10.]");
    const QString ry = QStringLiteral("[ 4. 12.]");
    const QString px = QStringLiteral("[1 5]");
    const QString py = QStringLiteral("[2 9]");
    const QString none;
    const QString R = QStringLiteral("Rectangle");
    const QString P = QStringLiteral("Polygon");
    // Fills a row for a file that makes no ROI: ratio 1, the message, and empty expectations for
    // the rest, which load() reads as "only ROI 0 is left".
    const auto refused = [](const char *name, const QByteArray &bytes, const QString &message) {
        QTest::newRow(name) << 1 << bytes << message << QString() << QVector<QPoint>() << QString()
                            << QString();
    };

    // The expected points and texts are the same at every ratio, because files hold image
    // coordinates and the zoom may only affect the drawing.
    for (int r : {1, 3, 5}) {
        QTest::addRow("rectangle example, ratio %d", r)
            << r << QByteArray("Rectangle\n3 , 4\n10 , 12\n") << none << R << rect << rx << ry;
        QTest::addRow("polygon example, ratio %d", r)
            << r << QByteArray("Polygon\n1,2\n5,2\n5,9\n") << none << P << poly << px << py;
    }
    // The limit on either side: with 100 columns x = 99 is accepted and x = 100 refused. Ratio 5
    // shows that the comparison uses the image's own size and not the zoomed one.
    for (int r : {1, 5}) {
        QTest::addRow("second corner x = 99 of 100, ratio %d", r)
            << r << QByteArray("Rectangle\n90 , 10\n99 , 20\n") << none << R
            << QVector<QPoint>{{90, 10}, {99, 20}} << QStringLiteral("[90. 99.]")
            << QStringLiteral("[10. 20.]");
        QTest::addRow("second corner x = 100 of 100, ratio %d", r)
            << r << QByteArray("Rectangle\n90 , 10\n100 , 20\n") << kOutside << QString() << QVector<QPoint>()
            << QString() << QString();
    }
    QTest::newRow("rectangle without blanks")
        << 1 << QByteArray("Rectangle\n3,4\n10,12\n") << none << R << rect << rx << ry;
    QTest::newRow("polygon with blanks")
        << 2 << QByteArray("Polygon\n 1 , 2 \n5 ,2\n5, 9\n") << none << P << poly << px << py;
    QTest::newRow("CR LF") << 1 << QByteArray("Rectangle\r\n3 , 4\r\n10 , 12\r\n") << none << R << rect << rx
                           << ry;
    // A lone carriage return also ends a line.
    QTest::newRow("CR") << 1 << QByteArray("Rectangle\r3 , 4\r10 , 12\r") << none << R << rect << rx << ry;
    QTest::newRow("polygon CR LF") << 1 << QByteArray("Polygon\r\n1,2\r\n5,2\r\n5,9\r\n") << none << P << poly
                                   << px << py;
    // A rectangle needs just the two lines after its kind; what follows is ignored, even when it
    // would not parse as a point.
    QTest::newRow("extra lines after a rectangle")
        << 1 << QByteArray("Rectangle\n3 , 4\n10 , 12\n50 , 50\nnotes\n") << none << R << rect << rx << ry;
    QTest::newRow("+3") << 1 << QByteArray("Rectangle\n+3 , 4\n10 , 12\n") << none << R << rect << rx << ry;
    QTest::newRow("a third field in a corner line")
        << 2 << QByteArray("Rectangle\n3 , 4 , 5\n10 , 12\n") << none << R << rect << rx << ry;
    // The length is given because the text contains a zero byte, at which the constructor would
    // otherwise stop: 10 + 6 + 8 bytes of text and 5 more make 29.
    QTest::newRow("binary bytes after a rectangle")
        << 1 << QByteArray("Rectangle\n3 , 4\n10 , 12\n\0\x01\xff\xfe\n", 29) << none << R << rect << rx
        << ry;
    // Unlike after a rectangle, each line of a polygon counts as a vertex, so one stray byte there
    // refuses the whole file.
    refused("binary byte in a vertex line", QByteArray("Polygon\n1,2\n5,2\x01\n5,9\n"), kInvalidFile);
    // The corners are kept in file order, not sorted. Width 7, height 8 and area 56 remain, but no
    // pixel is sampled, so the smallest and largest value are expected as 0.
    QTest::newRow("bottom-right corner first: no pixels")
        << 1 << QByteArray("Rectangle\n10 , 12\n3 , 4\n") << none << R << QVector<QPoint>{{10, 12}, {3, 4}}
        << QStringLiteral("[10.  3.]") << QStringLiteral("[12.  4.]");
    // The second corner may be negative, whereas a negative first corner is refused further down.
    // The sides are 13 and 16, the area 208, and the statistics stay 0.
    QTest::newRow("negative second corner: outside the image, no statistics")
        << 1 << QByteArray("Rectangle\n3 , 4\n-10 , -12\n") << none << R
        << QVector<QPoint>{{3, 4}, {-10, -12}} << QStringLiteral("[  3. -10.]")
        << QStringLiteral("[  4. -12.]");
    QTest::newRow("polygon of two vertices")
        << 3 << QByteArray("Polygon\n1,2\n5,9\n") << none << P << QVector<QPoint>{{1, 2}, {5, 9}} << px << py;

    // The kind must match exactly, in case and without a trailing blank. Otherwise nothing is
    // made, and the message is empty as after a success, so only the ROI count tells the two
    // apart.
    QTest::newRow("rectangle (lower case): nothing, silently")
        << 1 << QByteArray("rectangle\n3 , 4\n10 , 12\n") << none << QString() << QVector<QPoint>()
        << QString() << QString();
    QTest::newRow("\"Rectangle \": nothing, silently")
        << 1 << QByteArray("Rectangle \n3 , 4\n10 , 12\n") << none << QString() << QVector<QPoint>()
        << QString() << QString();

    // One vertex is enough to refuse the file: y = 50 is already past the last of 50 rows.
    refused("polygon with one vertex outside", "Polygon\n1,2\n5,50\n5,9\n", kOutside);
    refused("negative first corner", "Rectangle\n-3 , 4\n10 , 12\n", kOutside);
    refused("negative vertex", "Polygon\n1,-2\n5,2\n5,9\n", kOutside);
    // Coordinates must be plain decimal integers. This row and the next ones cover a decimal
    // point, a hexadecimal prefix, an exponent, a missing number and numbers too large to hold.
    refused("3.0", "Rectangle\n3.0 , 4\n10 , 12\n", kInvalidFile);
    refused("0x10", "Rectangle\n3 , 4\n0x10 , 12\n", kInvalidFile);
    refused("1e3", "Polygon\n1,2\n1e3,2\n5,9\n", kInvalidFile);
    refused("empty field", "Polygon\n1,2\n,5\n5,9\n", kInvalidFile);
    refused("40 digits", "Rectangle\n3 , 4\n1234567890123456789012345678901234567890 , 12\n", kInvalidFile);
    // 2147483648 is one more than the largest signed 32-bit integer.
    refused("beyond 32 bits", "Rectangle\n3 , 4\n10 , 2147483648\n", kInvalidFile);
    // One vertex is too few, while the row with two vertices above is accepted.
    refused("polygon of one vertex", "Polygon\n1,2\n", kInvalidFile);
    refused("two lines", "Rectangle\n3 , 4\n", kInvalidFile);
    refused("zero bytes", "", kInvalidFile);
    refused("10 kB of random bytes", randomBytes(10 * 1024), kInvalidFile);
    // A single huge line without any line break must end in the ordinary message too.
    refused("one line of 20 MB", QByteArray(20 * 1024 * 1024, '1'), kInvalidFile);
}

void TestRoiFileCommands::load()
{
    QFETCH(int, ratio);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QString, made);
    QFETCH(QVector<QPoint>, points);
    QFETCH(QString, xText);
    QFETCH(QString, yText);

    loadImage();
    setRatio(ratio);
    // Shows that loading adds to the ROIs instead of replacing them; the loaded one therefore gets
    // id 1.
    clickRectangle(QPointF(1, 1) * ratio, QPointF(3, 3) * ratio); // ROI 0, which stays
    QCOMPARE(t->model()->roiCount(), 1);
    // Marks of a refresh: the background text goes into the statistics table only when it is rebuilt.
    ui(t).txtBackground->setPlainText(QStringLiteral("7"));
    // Must be gone afterwards: for the rows that expect no message this proves that the load
    // clears the old one.
    ui(t).lblErrors->setText(QStringLiteral("earlier message"));

    // The answer has to be prepared before the click, since the click itself opens the dialog.
    harness::answerNextFileDialog(file(bytes));
    ui(t).btnLoadROI->click();

    QCOMPARE(ui(t).lblErrors->text(), message);
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    const int count = made.isEmpty() ? 1 : 2;
    QCOMPARE(t->model()->roiCount(), count);
    for (const DataTable *table : {ui(t).tblROI, ui(t).tblROITabStat, ui(t).tblAvgStat})
        QCOMPARE(table->rowCount(), count);
    // Checked for refused files as well: the statistics are rebuilt after each file chosen in the
    // dialog, not just after a successful load.
    for (int row = 0; row < count; ++row)
        QCOMPARE(ui(t).tblAvgStat->cell(row, 5), QVariant(QStringLiteral("7")));
    QCOMPARE(t->model()->roiAt(0).getOriginalCoord(), (QVector<QPointF>{{1, 1}, {3, 3}}));
    if (made.isEmpty())
        return;

    const ROI &r = t->model()->roiAt(1);
    QCOMPARE(QString::fromLatin1(roiTypeName(r.kind())), made);
    QCOMPARE(shapeOf(r), toReal(points));
    // Expectations are worked out from the unscaled points, so width, height and area must not
    // depend on the ratio.
    const Expected e =
        r.kind() == ROIType::Rectangle ? expectedRectangle(points[0], points[1]) : expectedPolygon(points);
    QCOMPARE(r.getWidth(), e.width);
    QCOMPARE(r.getHeight(), e.height);
    QCOMPARE(r.getArea(), e.area);
    // Drawn at the zoom ratio.
    if (r.kind() == ROIType::Rectangle) {
        // The cast relies on the kind tested just before. The rectangle is compared unnormalised:
        // with reversed corners its "top left" is still the first corner of the file.
        const QRectF drawn = static_cast<const RectROI &>(r).sceneRect();
        QCOMPARE(drawn.topLeft(), QPointF(points[0]) * ratio);
        QCOMPARE(drawn.bottomRight(), QPointF(points[1]) * ratio);
    } else {
        QPolygonF scene;
        for (const QPoint &p : points)
            scene << QPointF(p) * ratio;
        QCOMPARE(static_cast<const PolyROI &>(r).scenePolygon(), scene);
    }
    // The tables.
    for (const DataTable *table : {ui(t).tblROI, ui(t).tblROITabStat}) {
        // Row numbers are looked up separately in each table, since nothing here promises that
        // both keep the same order.
        const int row = rowOfId(table, 1);
        QCOMPARE(table->cell(row, 3), QVariant(xText));
        QCOMPARE(table->cell(row, 4), QVariant(yText));
        QCOMPARE(table->cell(row, 5), QVariant(qlonglong(e.area)));
    }
    QCOMPARE(ui(t).tblROI->cell(rowOfId(ui(t).tblROI, 1), 1), QVariant(e.width));
    // Both stay 0 when the ROI lies partly outside the image or samples no pixel, which is what
    // the table is expected to show then.
    qlonglong lo = 0;
    qlonglong hi = 0;
    const bool inside = std::all_of(points.begin(), points.end(), [](QPoint p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() <= kCols && p.y() <= kRows;
    });
    if (inside && !e.pixels.empty()) {
        // Starts from the first sampled pixel, as starting from 0 would pin the minimum there. For
        // (3, 4) to (10, 12) the result is 403 (x 3, y 4) and 1109 (x 9, y 11).
        lo = hi = valueAt(e.pixels.front().y(), e.pixels.front().x());
        for (const QPoint &p : e.pixels) {
            lo = std::min(lo, valueAt(p.y(), p.x()));
            hi = std::max(hi, valueAt(p.y(), p.x()));
        }
    }
    const int row = rowOfId(ui(t).tblAvgStat, 1);
    QCOMPARE(ui(t).tblAvgStat->cell(row, 2), QVariant(lo));
    QCOMPARE(ui(t).tblAvgStat->cell(row, 4), QVariant(hi));
}

void TestRoiFileCommands::loadCancelled()
{
    loadImage();
    clickRectangle({1, 1}, {3, 3});
    ui(t).txtBackground->setPlainText(QStringLiteral("7"));
    // An empty path plays the part of a cancelled dialog.
    harness::answerNextFileDialog(QString());
    ui(t).btnLoadROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kLoadCancelled);
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    QCOMPARE(t->model()->roiCount(), 1);
    // Column 5 still has the earlier background, although the text field says 7: cancelling ends
    // before the statistics are rebuilt.
    QCOMPARE(ui(t).tblAvgStat->cell(0, 5), QVariant(QStringLiteral("100"))); // no refresh
}

void TestRoiFileCommands::loadUnreadable()
{
    loadImage();
    // A pipe that no one writes to is refused at once instead of holding the window.
    const QString pipe = tmp->filePath(QStringLiteral("pipe.txt"));
    // Opening a pipe for reading normally waits until someone opens it for writing, so a plain
    // open would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A missing file, a folder and a pipe: three paths that give no ROI text, all reported with
    // the same message.
    for (const QString &path : {tmp->filePath(QStringLiteral("gone.txt")), tmp->path(), pipe}) {
        ui(t).txtBackground->setPlainText(QStringLiteral("7"));
        QVERIFY(!t->loadROI(path));
        QCOMPARE(ui(t).lblErrors->text(), kUnreadable);
        QCOMPARE(t->model()->roiCount(), 0);
    }
}

void TestRoiFileCommands::withoutImage()
{
    const QString path = file("Rectangle\n3 , 4\n10 , 12\n");
    // Counts the dialogs that appear. It must end at 0, as the missing image has to be noticed
    // before the user is asked for a file.
    harness::DialogWatch watch;
    ui(t).btnLoadROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kNoData);
    QCOMPARE(ui(t).lblWorking->text(), QStringLiteral("Idle..."));
    // Cleared so that the next check cannot pass on the message left by the load button.
    ui(t).lblErrors->clear();
    ui(t).btnSaveROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kNoData);
    QCOMPARE(watch.shown, 0);
    QVERIFY(!t->loadROI(path));
    QVERIFY(!t->saveROI(0, path));
    // The refused save must not have touched the existing file.
    QCOMPARE(harness::readBytes(path), QByteArray("Rectangle\n3 , 4\n10 , 12\n"));
}

// --- Saving ------------------------------------------------------------------------------------------

void TestRoiFileCommands::save_data()
{
    QTest::addColumn<int>("ratio");
    // The start of the word chooses how the ROI is made; a part after ", " names the button that
    // shifts it before saving.
    QTest::addColumn<QString>("source"); // how the ROI is made
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("text");
    for (int r : {1, 3}) {
        QTest::addRow("rectangle drawn at ratio %d", r)
            << r << QStringLiteral("clicks") << 0 << QByteArray("Rectangle\n3 , 4\n10 , 12\n");
        QTest::addRow("polygon at ratio %d", r)
            << r << QStringLiteral("polygon") << 0 << QByteArray("Polygon\n1,2\n5,2\n5,9\n");
    }
    QTest::newRow("from the Statistics tab")
        << 1 << QStringLiteral("clicks") << 1 << QByteArray("Rectangle\n3 , 4\n10 , 12\n");
    // One click moves by one image pixel, also at ratio 2: x goes from 3 and 10 to 4 and 11.
    QTest::newRow("rectangle shifted right")
        << 2 << QStringLiteral("clicks, right") << 0 << QByteArray("Rectangle\n4 , 4\n11 , 12\n");
    QTest::newRow("polygon shifted down")
        << 2 << QStringLiteral("polygon, down") << 0 << QByteArray("Polygon\n1,3\n5,3\n5,10\n");
    // Here `text` is both the file loaded and the file expected, so the reversed corners must be
    // written back in their order.
    QTest::newRow("rectangle loaded from a file")
        << 4 << QStringLiteral("file") << 1 << QByteArray("Rectangle\n10 , 12\n3 , 4\n");
}

void TestRoiFileCommands::save()
{
    QFETCH(int, ratio);
    QFETCH(QString, source);
    QFETCH(int, tab);
    QFETCH(QByteArray, text);
    loadImage();
    setRatio(ratio);
    // A second ROI at another place, so that saving the wrong one shows up in the written text.
    clickRectangle(QPointF(20, 20) * ratio, QPointF(30, 30) * ratio); // ROI 0, not saved
    if (source.startsWith(QLatin1String("clicks")))
        clickRectangle(QPointF(3, 4) * ratio, QPointF(10, 12) * ratio);
    else if (source.startsWith(QLatin1String("polygon")))
        t->model()->addOriginalPolygon({{1, 2}, {5, 2}, {5, 9}}, 0, 0);
    else
        QVERIFY(t->loadROI(file(text)));
    QCOMPARE(t->model()->roiCount(), 2);
    if (source.contains(QLatin1String(", "))) {
        // The arrow buttons act on the current row, so the ROI is selected first.
        ui(t).tblROI->setCurrentCell(rowOfId(ui(t).tblROI, 1), 0);
        (source.endsWith(QLatin1String("right")) ? ui(t).btnRight : ui(t).btnDown)->click();
        QCOMPARE(ui(t).lblErrors->text(), QString());
    }
    // The shown tab decides which table's current row is saved, hence the selection is made in the
    // table belonging to `tab`.
    ui(t).twViewStat->setCurrentIndex(tab);
    DataTable *table = tab == 0 ? ui(t).tblROI : ui(t).tblROITabStat;
    table->setCurrentCell(rowOfId(table, 1), 2);
    // The target already exists, so the final comparison also proves that its old content is
    // replaced, not added to.
    const QString path = file("old content\n");
    ui(t).lblErrors->setText(QStringLiteral("earlier message"));
    harness::answerNextFileDialog(path);
    ui(t).btnSaveROI->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(harness::readBytes(path), text);
}

void TestRoiFileCommands::saveNeedsSelection()
{
    loadImage();
    clickRectangle({1, 1}, {3, 3});
    const QString path = file("old content\n");
    harness::DialogWatch watch;
    // On each tab only its own table counts.
    ui(t).tblROITabStat->setCurrentCell(0, 0);
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnSaveROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kSaveNone);
    // Rebuilds the tables, which drops the selection made above in tblROITabStat; with it still in
    // place the second half would have something to save.
    t->refreshStats();
    ui(t).tblROI->setCurrentCell(0, 0);
    ui(t).twViewStat->setCurrentIndex(1);
    ui(t).lblErrors->clear();
    ui(t).btnSaveROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kSaveNone);
    QCOMPARE(watch.shown, 0);
    QCOMPARE(harness::readBytes(path), QByteArray("old content\n"));
}

void TestRoiFileCommands::saveCancelled()
{
    loadImage();
    clickRectangle({1, 1}, {3, 3});
    ui(t).tblROI->setCurrentCell(0, 0);
    harness::answerNextFileDialog(QString());
    ui(t).btnSaveROI->click();
    QCOMPARE(ui(t).lblErrors->text(), kSaveCancelled);
}

void TestRoiFileCommands::saveToReadOnlyFile()
{
    loadImage();
    clickRectangle({3, 4}, {10, 12});
    // A folder everyone may write to, with a file of the saving user: first writable, then read-only.
    const QString dir = tmp->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dir));
    // A temporary folder is open to its owner alone, so the unprivileged user could not reach the
    // folder inside without this.
    QVERIFY(chmod(QFile::encodeName(tmp->path()).constData(), 0755) == 0);
    QVERIFY(chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    const QString path = dir + QStringLiteral("/roi.txt");
    const QByteArray old = "Polygon\n1,2\n5,2\n5,9\n";
    harness::writeBytes(path, old);
    // When the test runs as root, the file is handed to another user, so that the save below runs
    // as its owner.
    if (getuid() == 0)
        QVERIFY(chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    {
        // Root passes over permission bits, so the saves run with reduced rights; the block limits
        // this to the save and its checks.
        harness::Unprivileged user;
        QVERIFY(t->saveROI(0, path));
        QCOMPARE(ui(t).lblErrors->text(), QString());
    }
    QCOMPARE(harness::readBytes(path), QByteArray("Rectangle\n3 , 4\n10 , 12\n"));

    harness::writeBytes(path, old);
    // Only the file is closed. The folder still accepts new files, so replacing the file by
    // renaming another over it would be possible; the test demands a refusal all the same.
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0444) == 0);
    ui(t).tblROI->setCurrentCell(0, 0);
    {
        harness::Unprivileged user;
        harness::answerNextFileDialog(path);
        ui(t).btnSaveROI->click();
    }
    QCOMPARE(ui(t).lblErrors->text(), kNotWritten);
    QCOMPARE(harness::readBytes(path), old);
    // Hidden files are listed too, so a leftover temporary file is noticed even if its name starts
    // with a dot.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("roi.txt")});
}

void TestRoiFileCommands::saveIntoClosedFolder()
{
    loadImage();
    clickRectangle({3, 4}, {10, 12});
    // Longer than the new text, 36 bytes against 24, so a file overwritten without being shortened
    // would keep 12 old bytes at its end.
    const QByteArray old = "Polygon\n1,2\n5,2\n5,9\n100,200\n300,400\n";
    const harness::ClosedFolder folder(tmp->path(), QStringLiteral("shared"), QStringLiteral("roi.txt"), old);
    ui(t).tblROI->setCurrentCell(0, 0);
    {
        harness::Unprivileged user;
        // Makes sure the folder really behaves as the test needs: new files are refused, while the
        // existing one can be written. Saving therefore has to write into the file itself.
        QVERIFY(folder.refusesNewFilesOnly());
        harness::answerNextFileDialog(folder.file);
        ui(t).btnSaveROI->click();
    }
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(harness::readBytes(folder.file), QByteArray("Rectangle\n3 , 4\n10 , 12\n"));
    QCOMPARE(folder.entries(), QStringList(QStringLiteral("roi.txt")));
}

// --- Round trip --------------------------------------------------------------------------------------

void TestRoiFileCommands::roundTripAtEveryRatio()
{
    loadImage();
    setRatio(2);
    clickRectangle({6, 9}, {41, 27});                        // corners (3, 4) and (20, 13)
    clickPolygon({{20, 20}, {90, 24}, {101, 61}, {33, 70}}); // five vertices, the closing one included
    t->model()->addOriginalPolygon({{60, 40}, {70, 2}, {99, 49}, {80, 30}}, 0, 0);
    ui(t).tblROI->setCurrentCell(rowOfId(ui(t).tblROI, 1), 0);
    // Shifts the clicked polygon, so its file must hold the moved vertices and not the clicked
    // ones.
    ui(t).btnLeft->click();
    const QString loaded = file("Rectangle\n10 , 12\n3 , 4\n");
    QVERIFY(t->loadROI(loaded));
    const int sources = t->model()->roiCount();
    QCOMPARE(sources, 4);

    // Copies of the values, since many more ROIs are added and the zoom changes before they are
    // compared.
    struct Shape {
        QString path;
        QVector<QPointF> points;
        double width, height, area;
    };
    std::vector<Shape> saved;
    for (int k = 0; k < sources; ++k) {
        const ROI &r = t->model()->roiAt(k);
        saved.push_back({file(QByteArray()), shapeOf(r), r.getWidth(), r.getHeight(), r.getArea()});
        QVERIFY(t->saveROI(k, saved.back().path));
    }
    const auto check = [&](const ROI &r, const Shape &s) {
        QCOMPARE(shapeOf(r), s.points);
        QCOMPARE(r.getWidth(), s.width);
        QCOMPARE(r.getHeight(), s.height);
        QCOMPARE(r.getArea(), s.area);
    };
    // Each pass loads the four files in the same order, 40 ROIs in all. The last loop relies on
    // it: index 9 is the sixth loaded ROI, (9 - 4) % 4 = 1, the second shape.
    for (int ratio = 1; ratio <= 10; ++ratio) {
        setRatio(ratio);
        for (const Shape &s : saved) {
            QVERIFY(t->loadROI(s.path));
            check(t->model()->roiAt(t->model()->roiCount() - 1), s);
        }
        QCOMPARE(ui(t).lblErrors->text(), QString());
    }
    // Every loaded ROI has kept its shape through the later changes of zoom.
    for (int k = sources; k < t->model()->roiCount(); ++k)
        check(t->model()->roiAt(k), saved[std::size_t((k - sources) % sources)]);
}

// Supplies main() with an application object. The class is declared in a .cpp file, so the moc
// output has to be included after it.
QTEST_MAIN(TestRoiFileCommands)
#include "tst_roifile_commands.moc"
