// The statistics export of the selected ROI, through the button and its file dialog and through the
// step behind the dialog.
#include "Guards.h"
#include "GuiHarness.h"
#include "ModelEdits.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <cmath>
#include <unistd.h>

namespace {

// The tests compare these messages with the error label word for word, so a text changed in the
// program has to be changed here as well.
const QString kNoData = QStringLiteral("No data available! Please load in an image.");
const QString kNoSelection =
    QStringLiteral("Could not export Statistics! Please be sure to select the "
                   "\"Statistics\" Tab and an element from the \"ROI Statistics\" table.");
const QString kBadName = QStringLiteral("Could not export Statistics, because of an invalid filename.");
const QString kNotWritten =
    QStringLiteral("Could not export Statistics, because the file could not be written.");
const QString kBgNotNumber =
    QStringLiteral("Could not export Statistics, because the background is not a whole number.");
// Target files start with this text, so a kept file can be told from one that was replaced,
// emptied or appended to.
const QByteArray kOld = "old content\r\n";

using harness::Grid;

void writeStack(const QString &path, const std::vector<Grid> &layers)
{
    harness::writeBytes(path, harness::stackText(layers));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    harness::writeBytes(path, bytes);
}

QByteArray readFile(const QString &path)
{
    return harness::readBytes(path);
}

/// A one-layer SPE file (16-bit camera data) of cols x rows values.
void writeSpe(const QString &path, int cols, int rows, const std::vector<quint16> &values)
{
    harness::writeBytes(path, harness::speBytes(cols, rows, values));
}

/// The export text of a decimal number rounded to 3 decimals, worked out independently of the program:
/// fixed notation, trailing zeros dropped down to one, decimal comma.
QByteArray decimal3(double v)
{
    // Three fixed decimals come first and the zeros go afterwards: 75 becomes "75.000", then
    // "75.0", where the loop stops, and finally "75,0". A contrast of 100 / 96 = 1.04166...
    // becomes "1,042".
    QByteArray s = QByteArray::number(std::nearbyint(v * 1000) / 1000, 'f', 3);
    while (s.endsWith('0') && !s.endsWith(".0"))
        s.chop(1);
    return s.replace('.', ',');
}

/// The block of one layer as the file must show it, for a background that is a whole number.
QByteArray expectedBlock(int layerNumber, int roi, const std::vector<qint64> &values, qint64 bg)
{
    // The lines end in CR LF and are compared byte for byte, so they are spelled out here instead
    // of being left to a text mode.
    QByteArray b = "Layer " + QByteArray::number(layerNumber) + "\r\n";
    b += "ROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg\r\n";
    // `values` must not be empty: the minimum and maximum are read through iterators and the mean
    // divides by the size. The block of an ROI without pixels is therefore written out by hand in
    // roiOutsideTheImage().
    const qint64 lo = *std::min_element(values.begin(), values.end());
    const qint64 hi = *std::max_element(values.begin(), values.end());
    qint64 sum = 0;
    for (qint64 v : values)
        sum += v;
    b += QByteArray::number(roi) + ';' + QByteArray::number(lo) + ';' +
         decimal3(double(sum) / double(values.size())) + ';' + QByteArray::number(hi) + ';' +
         QByteArray::number(bg) + "\r\n";
    b += "Single Pixels:\r\nID;Intensity;Contrast;Delta\r\n";
    // Pixel IDs are positions in `values` and start at 0 again in each layer, so the caller has to
    // pass the values column by column, top to bottom.
    for (std::size_t p = 0; p < values.size(); ++p) {
        const qint64 v = values[p];
        b += QByteArray::number(qulonglong(p)) + ';' + QByteArray::number(v) + ';';
        // The contrast is background / value, which has no result for 0. Such a pixel gets the
        // fixed contrast 100, and its delta is the background itself. With background 100, the
        // value 104 gives "0,962" and 4, the value 0 gives "100" and 100.
        if (v == 0)
            b += "100;" + QByteArray::number(bg);
        else
            b += decimal3(double(bg) / double(v)) + ';' + QByteArray::number(std::abs(v - bg));
        b += "\r\n";
    }
    return b;
}

/// The file names in a folder (temporary files of a failed write would show up here).
QStringList entries(const QString &dir)
{
    // Hidden files are included because a temporary file may have a name starting with a dot.
    // Sorting by name gives a fixed order to compare with.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Lets a Grid be stored in a QVariant, which addColumn<Grid>() and QFETCH need in
// backgroundText(). The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Grid)

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QtTest calls the slot ending in _data first to fill the table, then runs the test of the
    // same name once per row, with init() and cleanup() around each run.
    void workedExample_data();
    void workedExample();
    void everyLayerInOrder();
    void refusals_data();
    void refusals();
    void failedWriteKeepsTheFile_data();
    void failedWriteKeepsTheFile();
    void closedFolderIsWrittenInPlace();
    void backgroundText_data();
    void backgroundText();
    void cameraDataBelowBackground();
    void roiOutsideTheImage();

private:
    /// Loads `layers`, draws the rectangle ROI p1-p2 and, if `select`, makes its statistics row current.
    void loadWithRoi(const std::vector<Grid> &layers, QPointF p1, QPointF p2, bool select = true);

    // Both are held by pointer so that init() can build them anew for each run; no ROI, message or
    // file is carried from one data row to the next.
    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestExport::init()
{
    app = std::make_unique<harness::App>();
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
}

void TestExport::cleanup()
{
    // The program goes first, while its files still exist; resetting `tmp` then deletes the folder
    // with all it holds.
    app.reset();
    tmp.reset();
}

// A failed check in here leaves this helper but not the calling test, which runs on and may report
// further failures that follow from the first.
void TestExport::loadWithRoi(const std::vector<Grid> &layers, QPointF p1, QPointF p2, bool select)
{
    Tarvex *t = app->t;
    const QString path = tmp->filePath(QStringLiteral("stack.py"));
    writeStack(path, layers);
    QVERIFY(t->loadImage(path));
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    // The two presses set opposite corners. The ROI takes the pixels from p1 up to, but not
    // including, p2: (1, 1) to (3, 3) covers columns 1 and 2 of rows 1 and 2, four pixels.
    t->scene()->press(p1);
    t->scene()->press(p2);
    QCOMPARE(int(t->model()->roiCount()), 1);
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 1);
    if (!select)
        return;
    // The export button works on the current row of this table, so without this step it refuses
    // with kNoSelection.
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    QCOMPARE(ui(t).tblAvgStat->currentRow(), 0);
}

// One layer, values 96, 0, 100 and 104 in the ROI's order (column by column, top to bottom).
const Grid kExampleLayer{{1, 1, 1, 1}, {1, 96, 100, 1}, {1, 0, 104, 1}, {1, 1, 1, 1}};
// The mean is (96 + 0 + 100 + 104) / 4 = 75. The background of 100 is what the program starts
// with; the tests using this text never set it.
const QByteArray kExampleFile = "Layer 1\r\n"
                                "ROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg\r\n"
                                "0;0;75,0;104;100\r\n"
                                "Single Pixels:\r\n"
                                "ID;Intensity;Contrast;Delta\r\n"
                                "0;96;1,042;4\r\n"
                                "1;0;100;100\r\n"
                                "2;100;1,0;0\r\n"
                                "3;104;0,962;4\r\n";

void TestExport::workedExample_data()
{
    QTest::addColumn<bool>("viaButton");
    QTest::addColumn<int>("tab");
    QTest::newRow("button, Statistics tab") << true << 1;
    // The error message asks for the Statistics tab, but the tab shown does not decide: with a
    // current row, the export has to work from the View tab too.
    QTest::newRow("button, View tab shown: only the current row counts") << true << 0;
    QTest::newRow("export step") << false << 1;
}

void TestExport::workedExample()
{
    QFETCH(bool, viaButton);
    QFETCH(int, tab);
    loadWithRoi({kExampleLayer}, QPointF(1, 1), QPointF(3, 3));
    Tarvex *t = app->t;
    // Set after loadWithRoi(), which switches to tab 0 itself.
    ui(t).twViewStat->setCurrentIndex(tab);
    const QString out = tmp->filePath(QStringLiteral("stats.csv"));
    // The target already holds text, so an export that appended to it would fail the comparison
    // below.
    writeFile(out, kOld + kOld + kOld + kOld + kOld + kOld + kOld + kOld + kOld + kOld);
    if (viaButton) {
        // The answer has to be in place before the click, since the click is what opens the
        // dialog.
        harness::answerNextFileDialog(out);
        QTest::mouseClick(ui(t).btnExport, Qt::LeftButton);
    } else {
        QVERIFY(t->rois().exportStatistics(0, out));
    }
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(readFile(out), kExampleFile);
    // The sample file in the test data has to stay identical to kExampleFile; a change of the
    // format means changing both.
    QCOMPARE(readFile(QStringLiteral(TARVEX_TEST_DATA "/export/worked_example.csv")), kExampleFile);
    // The export changes nothing else.
    QCOMPARE(ui(t).tblAvgStat->currentRow(), 0);
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 1);
    QCOMPARE(ui(t).twViewStat->currentIndex(), tab);
    QCOMPARE(entries(tmp->path()), QStringList({QStringLiteral("stack.py"), QStringLiteral("stats.csv")}));
}

void TestExport::everyLayerInOrder()
{
    // Value = layer * 1000 + row * 20 + col on 3 layers of 10 rows x 20 columns.
    std::vector<Grid> layers(3, Grid(10, std::vector<qint64>(20)));
    // Row and column add at most 9 * 20 + 19 = 199, so the steps of 1000 keep all values distinct,
    // and a swapped layer, row or column shows in the result.
    for (int l = 0; l < 3; ++l)
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 20; ++c)
                layers[l][r][c] = l * 1000 + r * 20 + c;
    loadWithRoi(layers, QPointF(2, 3), QPointF(5, 5));
    Tarvex *t = app->t;
    ui(t).hSbImages->setValue(2); // the current layer does not matter
    // The row is made current again after the layer change, so the test does not depend on the
    // selection outliving that change.
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    const QString out = tmp->filePath(QStringLiteral("three.txt"));
    writeFile(out, kOld);
    harness::answerNextFileDialog(out);
    ui(t).btnExport->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QByteArray expected;
    for (int l = 0; l < 3; ++l) {
        std::vector<qint64> values;
        // Columns run in the outer loop because the file lists pixels column by column. The first
        // layer gives 62, 82, 63, 83, 64, 84; its first pixel line is "0;62;1,613;38".
        for (int c = 2; c < 5; ++c)
            for (int r = 3; r < 5; ++r)
                values.push_back(l * 1000 + r * 20 + c);
        expected += expectedBlock(l + 1, 0, values, 100);
    }
    QCOMPARE(readFile(out), expected);
}

void TestExport::refusals_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("message");
    // The rows follow the order of the checks: an image first, then a current row, then a file
    // name.
    QTest::newRow("no image") << false << false << kNoData;
    QTest::newRow("no current row") << true << false << kNoSelection;
    QTest::newRow("dialog cancelled") << true << true << kBadName;
}

void TestExport::refusals()
{
    QFETCH(bool, load);
    QFETCH(bool, select);
    QFETCH(QString, message);
    Tarvex *t = app->t;
    if (load)
        loadWithRoi({kExampleLayer}, QPointF(1, 1), QPointF(3, 3), select);
    // Confirms the starting point: a row that became current by itself would make the "no current
    // row" case test something else.
    QCOMPARE(ui(t).tblAvgStat->currentRow() >= 0, select);
    const QString out = tmp->filePath(QStringLiteral("keep.csv"));
    writeFile(out, kOld);
    // With a text already in the label, the check below shows that the refusal replaces an older
    // message.
    ui(t).lblErrors->setText(QStringLiteral("earlier message"));
    // The watch counts the dialogs shown and must exist before the click. No file name is prepared
    // here, so the dialog yields none in the third case.
    harness::DialogWatch watch;
    ui(t).btnExport->click();
    QCOMPARE(ui(t).lblErrors->text(), message);
    QCOMPARE(watch.shown, select ? 1 : 0); // only the cancelled case reaches the dialog
    QCOMPARE(readFile(out), kOld);
}

void TestExport::failedWriteKeepsTheFile_data()
{
    QTest::addColumn<QString>("kind");
    // The first two kinds rest on permission bits, which root bypasses. Under root the file is
    // therefore handed to another user, and the export runs inside a harness::Unprivileged scope.
    QTest::newRow("read-only file") << QStringLiteral("read-only");
    QTest::newRow("read-only file in a folder that takes no new files") << QStringLiteral("closed-folder");
    QTest::newRow("folder removed after the choice") << QStringLiteral("vanished");
    QTest::newRow("a folder of that name") << QStringLiteral("folder");
}

void TestExport::failedWriteKeepsTheFile()
{
    QFETCH(QString, kind);
    loadWithRoi({kExampleLayer}, QPointF(1, 1), QPointF(3, 3));
    Tarvex *t = app->t;
    const QString dir = tmp->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dir));
    QString out = dir + QStringLiteral("/stats.csv");
    writeFile(out, kOld);
    bool ok = true;
    if (kind == QLatin1String("read-only")) {
        const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // A QTemporaryDir is open to its owner alone. The other user needs read and execute rights
        // here to reach the file inside.
        QVERIFY(QFile::setPermissions(tmp->path(), all & ~(QFile::WriteGroup | QFile::WriteOther)));
        // The folder accepts new files from everyone, so in this case the file's own permissions
        // are the sole obstacle. Replacing it through a new file would be possible, and the export
        // must still refuse.
        QVERIFY(QFile::setPermissions(dir, all));
        // The file belongs to the user who exports; first, writable, it is replaced...
        if (getuid() == 0)
            QVERIFY(chown(QFile::encodeName(out).constData(), 65534, 65534) == 0);
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        {
            // The inner block ends the unprivileged scope before the file is read back and its
            // permissions are changed again.
            harness::Unprivileged user;
            QVERIFY(t->rois().exportStatistics(0, out));
        }
        QCOMPARE(readFile(out), kExampleFile);
        // ... then, read-only, it is kept.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // Needs the owner's write permission, so the old text goes in before the file is made
        // read-only.
        writeFile(out, kOld);
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadOther));
        harness::Unprivileged user;
        ok = t->rois().exportStatistics(0, out);
    } else if (kind == QLatin1String("closed-folder")) {
        const QFile::Permissions readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(tmp->path(), readable | QFile::WriteOwner));
        if (getuid() == 0)
            QVERIFY(chown(QFile::encodeName(out).constData(), 65534, 65534) == 0);
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadOther));
        // Without write permission on the folder no file can be created beside the old one, and
        // the old one cannot be opened for writing either; both ways of saving are closed.
        QVERIFY(QFile::setPermissions(dir, readable));
        {
            harness::Unprivileged user;
            // Checks that the setup takes effect for this user; otherwise a successful write would
            // say nothing about the export.
            QVERIFY(!QFileInfo(out).isWritable());
            ok = t->rois().exportStatistics(0, out);
        }
        // The folder becomes writable again so that cleanup() can delete its contents when the
        // test does not run as root.
        QVERIFY(QFile::setPermissions(dir, readable | QFile::WriteOwner));
    } else if (kind == QLatin1String("vanished")) {
        // The chosen path now lies in a folder that no longer exists. The export must report this
        // and not create the folder, which is checked further down.
        QVERIFY(QDir(dir).removeRecursively());
        ok = t->rois().exportStatistics(0, out);
    } else {
        // The target is now the existing folder itself, which cannot be opened as a file; the
        // stats.csv inside it must survive.
        out = dir;
        ok = t->rois().exportStatistics(0, out);
    }
    QVERIFY(!ok);
    QCOMPARE(ui(t).lblErrors->text(), kNotWritten);
    // No temporary file is left behind.
    QStringList left =
        QDir(tmp->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // This looks at the level above `out`, where the removed folder is the one difference between
    // the kinds. The inside of `out` is checked separately below.
    QCOMPARE(left, kind == QLatin1String("vanished")
                       ? QStringList{QStringLiteral("stack.py")}
                       : QStringList({QStringLiteral("out"), QStringLiteral("stack.py")}));
    if (kind == QLatin1String("read-only") || kind == QLatin1String("closed-folder")) {
        QCOMPARE(readFile(out), kOld);
        QCOMPARE(entries(dir), QStringList(QStringLiteral("stats.csv")));
    } else if (kind == QLatin1String("vanished")) {
        QVERIFY(!QFileInfo::exists(dir));
    } else {
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(readFile(dir + QStringLiteral("/stats.csv")), kOld);
    }
    // A later export to a good file works and clears the message.
    const QString good = tmp->filePath(QStringLiteral("good.csv"));
    writeFile(good, kOld);
    harness::answerNextFileDialog(good);
    ui(t).btnExport->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(readFile(good), kExampleFile);
}

void TestExport::closedFolderIsWrittenInPlace()
{
    loadWithRoi({kExampleLayer}, QPointF(1, 1), QPointF(3, 3));
    Tarvex *t = app->t;
    // The old content is twice as long as the new. Writing in place without cutting the file would
    // leave the second copy at its end.
    const QByteArray longer = kExampleFile + kExampleFile;
    // In contrast to the "closed-folder" case above, the file itself can be written here. With no
    // room for a temporary file, the export has to overwrite the old one directly.
    const harness::ClosedFolder folder(tmp->path(), QStringLiteral("out"), QStringLiteral("stats.csv"),
                                       longer);
    ui(t).lblErrors->setText(QStringLiteral("earlier message"));
    {
        harness::Unprivileged user;
        // Makes sure the folder refuses new files while the existing one stays writable; if it
        // took new files, the test would not reach the writing in place.
        QVERIFY(folder.refusesNewFilesOnly());
        harness::answerNextFileDialog(folder.file);
        ui(t).btnExport->click();
    }
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QCOMPARE(readFile(folder.file), kExampleFile);
    QCOMPARE(folder.entries(), QStringList(QStringLiteral("stats.csv")));
}

void TestExport::backgroundText_data()
{
    QTest::addColumn<Grid>("layer");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QByteArray>("expected"); // empty: refused, file untouched

    // The ROI (1, 0)-(3, 2) covers columns 1 and 2 of rows 0 and 1.
    const Grid zeros{{9, 0, 0, 9}, {9, 0, 0, 9}, {9, 9, 9, 9}};
    // The ROI holds 0, 0, 50 and 300. The last two need a numeric background; the mean is 350 / 4
    // = 87,5.
    const Grid mixed{{9, 0, 50, 9}, {9, 0, 300, 9}, {9, 9, 9, 9}};
    const QByteArray head = "Layer 1\r\nROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg\r\n";
    const QByteArray pixelsHead = "Single Pixels:\r\nID;Intensity;Contrast;Delta\r\n";
    // Takes the background as it must appear in the file, quotes included, because it is also the
    // delta of a pixel with value 0.
    auto zeroLines = [](const QByteArray &field) {
        QByteArray b;
        for (int p = 0; p < 4; ++p)
            b += QByteArray::number(p) + ";0;100;" + field + "\r\n";
        return b;
    };
    QTest::newRow("semicolon, all values 0")
        << zeros << QStringLiteral("1;2")
        << head + "0;0;0,0;0;\"1;2\"\r\n" + pixelsHead + zeroLines("\"1;2\"");
    // A field with a semicolon, quote or line break is enclosed in quotes, and a quote inside it
    // is doubled: a"b is written as "a""b".
    QTest::newRow("quote, all values 0")
        << zeros << QStringLiteral("a\"b")
        << head + "0;0;0,0;0;\"a\"\"b\"\r\n" + pixelsHead + zeroLines("\"a\"\"b\"");
    QTest::newRow("line break, all values 0")
        << zeros << QStringLiteral("1\n2")
        << head + "0;0;0,0;0;\"1\n2\"\r\n" + pixelsHead + zeroLines("\"1\n2\"");
    // Blanks alone cause no quoting. The text is trimmed for the calculation, 100 / 300 = 0,333
    // and 300 - 100 = 200, but appears with its blanks in the background column and in the delta
    // of the zeros.
    QTest::newRow("blanks around a number: used as 100, written unchanged")
        << mixed << QStringLiteral(" 100 ")
        << head + "0;0;87,5;300; 100 \r\n" + pixelsHead +
               "0;0;100; 100 \r\n1;0;100; 100 \r\n2;50;2,0;50\r\n" + "3;300;0,333;200\r\n";
    QTest::newRow("semicolon with values other than 0: refused")
        << mixed << QStringLiteral("1;2") << QByteArray();
    QTest::newRow("empty text with values other than 0: refused") << mixed << QString() << QByteArray();
}

void TestExport::backgroundText()
{
    QFETCH(Grid, layer);
    QFETCH(QString, background);
    QFETCH(QByteArray, expected);
    loadWithRoi({layer}, QPointF(1, 0), QPointF(3, 2));
    Tarvex *t = app->t;
    // Changed after the ROI was drawn, so the export has to use the later text and not the
    // background from the time of drawing.
    ui(t).txtBackground->setPlainText(background);
    const QString out = tmp->filePath(QStringLiteral("bg.csv"));
    writeFile(out, kOld);
    harness::answerNextFileDialog(out);
    ui(t).btnExport->click();
    // An empty expectation can stand for a refusal because a successful export writes at least the
    // headings.
    if (expected.isEmpty()) {
        QCOMPARE(ui(t).lblErrors->text(), kBgNotNumber);
        QCOMPARE(readFile(out), kOld);
    } else {
        QCOMPARE(ui(t).lblErrors->text(), QString());
        QCOMPARE(readFile(out), expected);
    }
}

void TestExport::cameraDataBelowBackground()
{
    Tarvex *t = app->t;
    const QString spe = tmp->filePath(QStringLiteral("camera.spe"));
    // 4 x 3 camera frame; the ROI holds 580 and 65535 (column 1) and 600 and 0 (column 2).
    writeSpe(spe, 4, 3, {7, 580, 600, 7, 7, 65535, 0, 7, 7, 7, 7, 7});
    QVERIFY(t->loadImage(spe));
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(QPointF(1, 0));
    t->scene()->press(QPointF(3, 2));
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    // Lies above the value 580, whose delta must be 20: in unsigned 16-bit arithmetic 580 - 600
    // would wrap round to 65516. Likewise 65535 must not be read as -1. The mean is 66715 / 4 =
    // 16678,75.
    ui(t).txtBackground->setPlainText(QStringLiteral("600"));
    const QString out = tmp->filePath(QStringLiteral("camera.csv"));
    QVERIFY(t->rois().exportStatistics(0, out));
    QCOMPARE(readFile(out), QByteArray("Layer 1\r\n"
                                       "ROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg\r\n"
                                       "0;0;16678,75;65535;600\r\n"
                                       "Single Pixels:\r\n"
                                       "ID;Intensity;Contrast;Delta\r\n"
                                       "0;580;1,034;20\r\n"
                                       "1;65535;0,009;64935\r\n"
                                       "2;600;1,0;0\r\n"
                                       "3;0;100;600\r\n"));
}

void TestExport::roiOutsideTheImage()
{
    // Three layers of 10 rows x 20 columns; the rectangle lies beyond the right edge.
    std::vector<Grid> layers(3, Grid(10, std::vector<qint64>(20, 5)));
    const QString path = tmp->filePath(QStringLiteral("stack.py"));
    writeStack(path, layers);
    Tarvex *t = app->t;
    QVERIFY(t->loadImage(path));
    // The ROI is added to the model directly, without presses in the scene. Its columns start at
    // 30 while the layers end at column 19, so it holds no pixels.
    harness::addRectangle(*t->model(), QPointF(30, 2), QPointF(40, 6));
    QCOMPARE(ui(t).tblAvgStat->rowCount(), 1);
    // The table shows 0 for an ROI without pixels, whereas the file leaves the minimum, mean and
    // maximum empty.
    QCOMPARE(ui(t).tblAvgStat->cell(0, 2), QVariant(qlonglong(0)));
    ui(t).tblAvgStat->setCurrentCell(0, 0);
    // Not a number, yet accepted: no pixel needs it for a calculation. It is still quoted because
    // of the semicolon.
    ui(t).txtBackground->setPlainText(QStringLiteral("a;b"));
    const QString out = tmp->filePath(QStringLiteral("outside.csv"));
    writeFile(out, kOld);
    harness::answerNextFileDialog(out);
    ui(t).btnExport->click();
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QByteArray expected;
    // Each of the three layers gets its block with both headings, even though no pixel lines
    // follow.
    for (int l = 1; l <= 3; ++l)
        expected += "Layer " + QByteArray::number(l) +
                    "\r\nROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg\r\n"
                    "0;;;;\"a;b\"\r\nSingle Pixels:\r\nID;Intensity;Contrast;Delta\r\n";
    QCOMPARE(readFile(out), expected);
}

// QTEST_MAIN supplies main(). The class with Q_OBJECT is defined in this source file, so its moc
// file has to be included after it.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
