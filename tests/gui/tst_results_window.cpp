// The Results window: Ctrl+M opens one per press, Ctrl+O runs Load Image; its table, its count line, Save
// CSV through a save dialog that asks before it replaces a file, Copy, and that it keeps what it showed.
#include "AllocationProbe.h"
#include "GuiHarness.h"
#include "ModelEdits.h"
#include "app/ResultsWindow.h"

#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kNoData = QStringLiteral("No data available! Please load in an image.");

QList<ResultsWindow *> resultsWindows()
{
    QList<ResultsWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<ResultsWindow *>(w))
            found << r;
    return found;
}

/// Answers the next question box with `button`; `then` runs right after.
void answerNextQuestion(QMessageBox::StandardButton button, std::function<void()> then = {})
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button, then] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        box->button(button)->click();
        if (then)
            QTimer::singleShot(0, then);
    });
    timer->start();
}

/// The row of `table` whose cell in `column` holds `id` (the tables show the highest ID first); -1 if none.
int rowOf(const DataTable *table, int column, int id)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->cell(row, column).toLongLong() == id)
            return row;
    return -1;
}

void cancelVisibleFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            dialog->reject();
}

} // namespace

class TestResultsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keys();
    void oneRowPerLayerAndRoi();
    void keepsWhatItShowed();
    void saveCsv_data();
    void saveCsv();
    void saveCsvWritesInPieces();
    void copy();

private:
    /// The main window with a 3-layer stack of 6 x 5 and two ROIs loaded from files.
    void loadStackWithRois();
    void press(Qt::Key key);
    ResultsWindow *openOne();

    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestResultsWindow::init()
{
    app = std::make_unique<harness::App>();
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    // Keys reach the shortcuts of the active window; without a window manager the test makes it active.
    QApplication::setActiveWindow(app->window.get());
}

void TestResultsWindow::cleanup()
{
    for (ResultsWindow *w : resultsWindows())
        delete w;
    app.reset();
    tmp.reset();
}

void TestResultsWindow::press(Qt::Key key)
{
    QApplication::setActiveWindow(app->window.get());
    QTest::keyClick(app->window.get(), key, Qt::ControlModifier);
}

ResultsWindow *TestResultsWindow::openOne()
{
    const QList<ResultsWindow *> before = resultsWindows();
    press(Qt::Key_M);
    const QList<ResultsWindow *> now = resultsWindows();
    if (now.size() != before.size() + 1)
        return nullptr;
    for (ResultsWindow *w : now)
        if (!before.contains(w))
            return w;
    return nullptr;
}

void TestResultsWindow::loadStackWithRois()
{
    const QString image = tmp->filePath(QStringLiteral("stack.py"));
    harness::writeBytes(image, harness::stackText(3, 5, 6, [](int l, int r, int c) {
                            return qlonglong(100 * l + 10 * r + c + 1);
                        }));
    const QString rect = tmp->filePath(QStringLiteral("rect.txt"));
    harness::writeBytes(rect, "Rectangle\n1 , 1\n4 , 3\n");
    const QString poly = tmp->filePath(QStringLiteral("poly.txt"));
    harness::writeBytes(poly, "Polygon\n0,0\n5,0\n5,4\n");
    QVERIFY(app->t->loadImage(image));
    QVERIFY(app->t->rois().loadROI(rect));
    QVERIFY(app->t->rois().loadROI(poly));
    QCOMPARE(app->t->model()->roiCount(), 2);
}

void TestResultsWindow::keys()
{
    Tarvex *t = app->t;
    // Without an image Ctrl+M opens nothing and says why.
    press(Qt::Key_M);
    QVERIFY(resultsWindows().isEmpty());
    QCOMPARE(ui(t).lblErrors->text(), kNoData);

    // Ctrl+O asks for a file as Load Image does.
    harness::answerNextFileDialog(harness::sample("spots.tiff"));
    press(Qt::Key_O);
    QVERIFY(t->model()->stack());
    QCOMPARE(t->model()->imagePath(), harness::sample("spots.tiff"));
    QCOMPARE(ui(t).lblErrors->text(), QString());

    // One window per press, each top-level and non-modal, titled with the time.
    ResultsWindow *first = openOne();
    QVERIFY(first);
    ResultsWindow *second = openOne();
    QVERIFY(second);
    QVERIFY(first != second);
    for (ResultsWindow *w : {first, second}) {
        QVERIFY(w->isWindow());
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY2(QRegularExpression(QStringLiteral("^Results \\d\\d:\\d\\d:\\d\\d$"))
                     .match(w->windowTitle())
                     .hasMatch(),
                 qPrintable(w->windowTitle()));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblResultsSummary"))->text(),
                 QStringLiteral("0 ROIs on 1 layer: 0 rows"));
    }
    // The main window goes on taking commands while they are open.
    QVERIFY(ui(t).btnLoadImage->isEnabled());
    QVERIFY(t->loadImage(harness::sample("spots.spe")));
}

void TestResultsWindow::oneRowPerLayerAndRoi()
{
    loadStackWithRois();
    Tarvex *t = app->t;
    ResultsWindow *w = openOne();
    QVERIFY(w);
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblResultsSummary"))->text(),
             QStringLiteral("2 ROIs on 3 layers: 6 rows"));
    auto *table = w->findChild<DataTable *>(QStringLiteral("tblResults"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(table->headerLabels(), core::resultColumns());
    // Layer by layer, ROI by ROI; the ROI Statistics table of each layer shows the same numbers.
    for (int layer = 1; layer <= 3; ++layer) {
        ui(t).hSbImages->setValue(layer);
        for (int roi = 0; roi < 2; ++roi) {
            const int row = 2 * (layer - 1) + roi;
            QCOMPARE(table->cell(row, 0).toString(), t->model()->imagePath());
            QCOMPARE(table->cell(row, 1).toLongLong(), qlonglong(layer));
            QCOMPARE(table->cell(row, 2).toLongLong(), qlonglong(roi));
            QCOMPARE(table->cell(row, 3).toString(),
                     roi == 0 ? QStringLiteral("Rectangle") : QStringLiteral("Polygon"));
            const int listed = rowOf(ui(t).tblROI, 0, roi);
            const int stats = rowOf(ui(t).tblAvgStat, 1, roi);
            QCOMPARE(table->cell(row, 4), ui(t).tblROI->cell(listed, 5));    // Area
            QCOMPARE(table->cell(row, 5), ui(t).tblAvgStat->cell(stats, 2)); // min
            QCOMPARE(table->cell(row, 6), ui(t).tblAvgStat->cell(stats, 3)); // mean, 4 decimals
            QCOMPARE(table->cell(row, 8), ui(t).tblAvgStat->cell(stats, 4)); // max
            QCOMPARE(table->cell(row, 14).toLongLong(), qlonglong(100));
        }
    }
}

void TestResultsWindow::keepsWhatItShowed()
{
    loadStackWithRois();
    ResultsWindow *w = openOne();
    QVERIFY(w);
    const std::string before = w->text(',');
    ui(app->t).txtBackground->setPlainText(QStringLiteral("7"));
    harness::deleteRoi(*app->t->model(), 0);
    QVERIFY(app->t->loadImage(harness::sample("spots.tiff")));
    QCOMPARE(w->text(','), before);
    QCOMPARE(w->findChild<DataTable *>(QStringLiteral("tblResults"))->rowCount(), 6);
}

void TestResultsWindow::saveCsv_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer"); // to the question whether to replace the file
    QTest::addColumn<bool>("written");
    QTest::newRow("a new file") << false << int(QMessageBox::NoButton) << true;
    QTest::newRow("replace a file, confirmed") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("replace a file, declined") << true << int(QMessageBox::No) << false;
}

void TestResultsWindow::saveCsv()
{
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(bool, written);

    loadStackWithRois();
    ResultsWindow *w = openOne();
    QVERIFY(w);
    const QString path = tmp->filePath(QStringLiteral("results.csv"));
    if (exists)
        harness::writeBytes(path, "old\n");
    if (answer == QMessageBox::No)
        answerNextQuestion(QMessageBox::No, cancelVisibleFileDialog);
    else if (answer != QMessageBox::NoButton)
        answerNextQuestion(QMessageBox::StandardButton(answer));
    harness::answerNextFileDialog(path);
    w->findChild<QPushButton *>(QStringLiteral("btnSaveCsv"))->click();
    QCOMPARE(harness::readBytes(path),
             written ? QByteArray::fromStdString(w->text(',')) : QByteArray("old\n"));
    QCOMPARE(w->statusText(), QString());
    if (written)
        QVERIFY(harness::readBytes(path).startsWith("file,layer,roi,kind,area,min,mean,sd,max,sum,"));

    // A file that cannot be written keeps the window's report, and nothing else changes.
    QVERIFY(!w->saveCsv(tmp->filePath(QStringLiteral("no folder/results.csv"))));
}

// A file of megabytes is written a piece at a time: no block of the file's size is ever made.
void TestResultsWindow::saveCsvWritesInPieces()
{
    std::vector<core::ResultRow> rows(40000);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k].file = QStringLiteral("/data/run 7/frame.spe");
        rows[k].layer = int(k / 200);
        rows[k].roi = int(k % 200);
        rows[k].area = 400;
        rows[k].background = 100;
    }
    const std::string whole = [&rows] {
        std::string text = core::resultHeader(',');
        for (const core::ResultRow &row : rows)
            core::appendResultLine(text, row, ',');
        return text;
    }();
    QVERIFY(whole.size() > 2u * 1024 * 1024);
    ResultsWindow w(std::move(rows), 200, 200, QDateTime::currentDateTime());
    const QString path = tmp->filePath(QStringLiteral("large.csv"));
    std::size_t largest = 0;
    {
        const harness::AllocationProbe probe;
        QVERIFY(w.saveCsv(path));
        largest = probe.largest();
    }
    QCOMPARE(harness::readBytes(path), QByteArray::fromStdString(whole));
    if (harness::AllocationProbe::watching())
        QVERIFY2(largest < whole.size() / 4, QByteArray::number(qulonglong(largest)).constData());
}

void TestResultsWindow::copy()
{
    loadStackWithRois();
    ResultsWindow *w = openOne();
    QVERIFY(w);
    QApplication::clipboard()->clear();
    w->findChild<QPushButton *>(QStringLiteral("btnCopyResults"))->click();
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(text, QString::fromStdString(w->text('\t')));
    QCOMPARE(text.count(QLatin1Char('\n')), 7);
    QCOMPARE(text.section(QLatin1Char('\n'), 0, 0).count(QLatin1Char('\t')), 15);
}

QTEST_MAIN(TestResultsWindow)
#include "tst_results_window.moc"
