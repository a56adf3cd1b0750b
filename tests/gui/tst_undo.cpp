// Undo and redo: every edit of the ROIs, the cross sections and the background, made by its command and
// undone and done again in several orders. After each undo the model, the tables, the scene's items, the
// background box and the Results rows are what they were before the edit; after each redo what they were
// after it. A load starts a new history, a refused command makes no step, and the keys of the main window
// reach the history.
#include "GuiHarness.h"
#include "ModelEdits.h"
#include "TestFiles.h"

#include "model/Results.h"
#include "scene/RoiItems.h"

#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kLayers = 3;
constexpr int kCols = 80;
constexpr int kRows = 60;

/// A ramp with a bright block that the spot detection finds on every layer.
qlonglong valueAt(int layer, int r, int c)
{
    const bool block = r >= 30 && r < 42 && c >= 50 && c < 62;
    return block ? 3000 + 10 * layer : (r * 3 + c + 7 * layer) % 60;
}

/// The edits, each made by its command as the user makes it.
enum class Edit {
    DrawRectangle,
    DrawPolygon,
    DeleteFirst,
    ShiftFirstRight,
    ShiftLastDown,
    CopyFirst,
    LoadPolygonFile,
    DetectSpots,
    SetBackground,
    TypeBackground,
    AddLine,
    DeleteLine,
};

QString numbers(const QVector<QPointF> &points)
{
    QStringList out;
    for (const QPointF &p : points)
        out << QStringLiteral("(%1,%2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    return out.join(QLatin1Char(' '));
}

QString numbers(const std::vector<std::int64_t> &values)
{
    QStringList out;
    for (std::int64_t v : values)
        out << QString::number(v);
    return out.join(QLatin1Char(' '));
}

/// Everything that shows an edit: the model, the five tables, the scene's items, the background box and
/// the rows of the next Results window.
struct Snapshot {
    QStringList rois;
    QStringList lines;
    QString background;
    QString box;
    QStringList tables;
    QStringList items;
    int sceneItems = 0;
    QString results;
};

QString tableText(const DataTable *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QVariant v = table->cell(r, c);
            cells << QStringLiteral("%1:%2").arg(QLatin1String(v.typeName())).arg(v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return table->objectName() + QStringLiteral(": ") + rows.join(QStringLiteral(" / "));
}

Snapshot snapshotOf(Tarvex *t)
{
    Snapshot s;
    const MeasurementModel &m = *t->model();
    for (int k = 0; k < m.roiCount(); ++k) {
        const ROI &r = m.roiAt(k);
        const auto region = r.getSampledRect();
        QString text = QStringLiteral("%1 corners %2 outline %3 x %4 %5 y %6 %7 w %8 h %9 area %10")
                           .arg(QLatin1String(roiTypeName(r.kind())), numbers(r.getOriginalCoord()),
                                numbers(r.outline()))
                           .arg(r.getX()[0], 0, 'g', 17)
                           .arg(r.getX()[1], 0, 'g', 17)
                           .arg(r.getY()[0], 0, 'g', 17)
                           .arg(r.getY()[1], 0, 'g', 17)
                           .arg(r.getWidth(), 0, 'g', 17)
                           .arg(r.getHeight(), 0, 'g', 17)
                           .arg(r.getArea(), 0, 'g', 17);
        text += QStringLiteral(" real %1%2 stale %3 region %4")
                    .arg(int(r.hasRealBounds()))
                    .arg(int(r.hasRealCorners()))
                    .arg(int(r.getUpdated()))
                    .arg(region ? QStringLiteral("%1,%2,%3,%4")
                                      .arg((*region)[0])
                                      .arg((*region)[1])
                                      .arg((*region)[2])
                                      .arg((*region)[3])
                                : QStringLiteral("none"));
        for (const ROI::Values &values : r.getPixels())
            text += QStringLiteral(" [") + numbers(values) + QLatin1Char(']');
        s.rois << text;
    }
    for (int k = 0; k < m.lineCount(); ++k) {
        const CrossSection &c = m.lineAt(k);
        const QLineF l = c.sceneLine();
        QString text = QStringLiteral("%1 scene (%2,%3)-(%4,%5) axis %6")
                           .arg(numbers({QPointF(c.getOriginalCoord()[0]), QPointF(c.getOriginalCoord()[1])}))
                           .arg(l.x1())
                           .arg(l.y1())
                           .arg(l.x2())
                           .arg(l.y2())
                           .arg(c.getxAxis().size());
        for (const CrossSection::Values &values : c.getPixelVal())
            text += QStringLiteral(" [") + numbers(values) + QLatin1Char(']');
        s.lines << text;
    }
    s.background = m.backgroundText();
    s.box = ui(t).txtBackground->toPlainText();
    for (const DataTable *table :
         {ui(t).tblROI, ui(t).tblROITabStat, ui(t).tblAvgStat, ui(t).tblROIStatistic, ui(t).tblCrossSec})
        s.tables << tableText(table);
    GraphicsSceneV *scene = t->scene();
    for (int k = 0; k < m.roiCount(); ++k) {
        QGraphicsItem *item = scene->roiItem(k);
        if (const auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(item))
            s.items << QStringLiteral("rect %1 %2 %3 %4 %5")
                           .arg(rect->rect().x())
                           .arg(rect->rect().y())
                           .arg(rect->rect().width())
                           .arg(rect->rect().height())
                           .arg(rect->pen().color().name());
        else if (const auto *poly = qgraphicsitem_cast<QGraphicsPolygonItem *>(item))
            s.items
                << QStringLiteral("polygon %1 %2").arg(numbers(poly->polygon()), poly->pen().color().name());
        else
            s.items << QStringLiteral("no item");
    }
    for (int k = 0; k < m.lineCount(); ++k) {
        const QGraphicsLineItem *item = scene->lineItem(k);
        s.items << (item ? QStringLiteral("line %1 %2 %3 %4")
                               .arg(item->line().x1())
                               .arg(item->line().y1())
                               .arg(item->line().x2())
                               .arg(item->line().y2())
                         : QStringLiteral("no line item"));
    }
    s.sceneItems = scene->items().size();
    std::string csv = core::resultHeader(',');
    for (const core::ResultRow &row : core::modelResultRows(m, m.imagePath()))
        core::appendResultLine(csv, row, ',');
    s.results = QString::fromStdString(csv);
    return s;
}

void compare(const Snapshot &now, const Snapshot &expected)
{
    QCOMPARE(now.rois, expected.rois);
    QCOMPARE(now.lines, expected.lines);
    QCOMPARE(now.background, expected.background);
    QCOMPARE(now.box, expected.box);
    QCOMPARE(now.tables, expected.tables);
    QCOMPARE(now.items, expected.items);
    QCOMPARE(now.sceneItems, expected.sceneItems);
    QCOMPARE(now.results, expected.results);
}

bool operator==(const Snapshot &a, const Snapshot &b)
{
    return a.rois == b.rois && a.lines == b.lines && a.background == b.background && a.box == b.box &&
           a.tables == b.tables && a.items == b.items && a.sceneItems == b.sceneItems &&
           a.results == b.results;
}

int rowOfId(const DataTable *table, qlonglong id)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cell(r, 0).toLongLong() == id)
            return r;
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undoAndRedoRestoreEverything_data();
    void undoAndRedoRestoreEverything();
    void newEditDropsTheStepsUndone();
    void deleteUndoneAfterAZoom();
    void refusedCommandsMakeNoStep();
    void typingIsOneStep();
    void loadStartsANewHistory();
    void keys_data();
    void keys();

private:
    /// Loads the stack at zoom `ratio` with a rectangle from an ROI file, a drawn polygon and a line.
    void prepare(int ratio);
    void make(Edit edit);
    void press(QPointF p) { t->scene()->press(p * ratio); }
    QString file(const QString &name, const QByteArray &content);

    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
    Tarvex *t = nullptr;
    int ratio = 1;
};

void TestUndo::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    app = std::make_unique<harness::App>();
    t = app->t;
}

void TestUndo::cleanup()
{
    app.reset();
    tmp.reset();
    t = nullptr;
}

QString TestUndo::file(const QString &name, const QByteArray &content)
{
    const QString path = tmp->filePath(name);
    harness::writeBytes(path, content);
    return path;
}

void TestUndo::prepare(int r)
{
    ratio = r;
    QVERIFY(
        t->loadImage(file(QStringLiteral("stack.py"), harness::stackText(kLayers, kRows, kCols, valueAt))));
    ui(t).ibImgScale->setValue(ratio);
    ui(t).twViewStat->setCurrentIndex(0);
    // A rectangle from a file, whose corners are real numbers, a polygon drawn by clicks and a line.
    QVERIFY(t->rois().loadROI(file(QStringLiteral("rect.txt"), "Rectangle\n3 , 4\n20 , 18\n")));
    ui(t).cbROI->setCurrentIndex(1);
    ui(t).btnAddROI->click();
    for (QPointF p : {QPointF(30, 5), QPointF(45, 6), QPointF(40, 20), QPointF(30.5, 5.5)})
        press(p);
    ui(t).btnAddCrossSec->click();
    press(QPointF(2, 50));
    press(QPointF(70, 55));
    QCOMPARE(t->model()->roiCount(), 2);
    QCOMPARE(t->model()->lineCount(), 1);
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestUndo::make(Edit edit)
{
    const auto select = [](DataTable *table, qlonglong id) { table->setCurrentCell(rowOfId(table, id), 0); };
    ui(t).twViewStat->setCurrentIndex(0);
    switch (edit) {
    case Edit::DrawRectangle:
        // At a ratio above 1, clicks between pixels: the outline is not the corners x the ratio.
        ui(t).cbROI->setCurrentIndex(0);
        ui(t).btnAddROI->click();
        press(QPointF(8.5, 30.5));
        press(QPointF(25, 44));
        break;
    case Edit::DrawPolygon:
        ui(t).cbROI->setCurrentIndex(1);
        ui(t).btnAddROI->click();
        for (QPointF p : {QPointF(60, 8), QPointF(75, 10), QPointF(70, 25), QPointF(61, 9)})
            press(p);
        break;
    case Edit::DeleteFirst:
        select(ui(t).tblROI, 0);
        ui(t).btnDeleteROI->click();
        break;
    case Edit::ShiftFirstRight:
        select(ui(t).tblROI, 0);
        ui(t).dbShift->setValue(2);
        ui(t).btnRight->click();
        break;
    case Edit::ShiftLastDown:
        select(ui(t).tblROI, t->model()->roiCount() - 1);
        ui(t).dbShift->setValue(1);
        ui(t).btnDown->click();
        break;
    case Edit::CopyFirst:
        select(ui(t).tblROI, 0);
        ui(t).btnCopyROI->click();
        break;
    case Edit::LoadPolygonFile:
        QVERIFY(t->rois().loadROI(file(QStringLiteral("poly.txt"), "Polygon\n5,40\n18,41\n12,55\n")));
        break;
    case Edit::DetectSpots:
        ui(t).ibThreshDetect->setValue(150);
        ui(t).btnDetectROI->click();
        break;
    case Edit::SetBackground:
        ui(t).btnSetBackground->click();
        press(QPointF(2, 2));
        press(QPointF(12, 10));
        break;
    case Edit::TypeBackground:
        ui(t).txtBackground->setPlainText(QStringLiteral("250"));
        break;
    case Edit::AddLine:
        ui(t).btnAddCrossSec->click();
        press(QPointF(10, 10));
        press(QPointF(40, 30));
        break;
    case Edit::DeleteLine:
        select(ui(t).tblCrossSec, 0);
        ui(t).btnDeleteCrossSec->click();
        break;
    }
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestUndo::undoAndRedoRestoreEverything_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QVector<Edit>>("edits");
    // u undoes one step, r does one again; the first undo comes after the last edit.
    QTest::addColumn<QString>("script");
    const std::pair<const char *, Edit> each[] = {
        {"draw rectangle", Edit::DrawRectangle},
        {"draw polygon", Edit::DrawPolygon},
        {"delete", Edit::DeleteFirst},
        {"shift a file rectangle", Edit::ShiftFirstRight},
        {"shift a polygon", Edit::ShiftLastDown},
        {"copy", Edit::CopyFirst},
        {"load ROI", Edit::LoadPolygonFile},
        {"detect spots", Edit::DetectSpots},
        {"set background", Edit::SetBackground},
        {"type background", Edit::TypeBackground},
        {"add line", Edit::AddLine},
        {"delete line", Edit::DeleteLine},
    };
    for (int r : {1, 2})
        for (const auto &[name, edit] : each)
            QTest::addRow("%s, ratio %d", name, r) << r << QVector<Edit>{edit} << QStringLiteral("urur");
    const QVector<Edit> rois{Edit::DrawRectangle, Edit::ShiftFirstRight, Edit::CopyFirst, Edit::DeleteFirst,
                             Edit::ShiftLastDown};
    QTest::newRow("ROIs: all back, all again") << 1 << rois << QStringLiteral("uuuuurrrrr");
    QTest::newRow("ROIs: back and forth") << 2 << rois << QStringLiteral("uururuuurrruuuu");
    const QVector<Edit> rest{Edit::LoadPolygonFile, Edit::DetectSpots, Edit::SetBackground,
                             Edit::TypeBackground,  Edit::AddLine,     Edit::DeleteLine,
                             Edit::DeleteLine};
    QTest::newRow("files, spots, background, lines") << 1 << rest << QStringLiteral("uuuuuuurrrrrrr");
    QTest::newRow("files, spots, background, lines, back and forth")
        << 2 << rest << QStringLiteral("ururuuuruuurrrruuuuu");
    // A rectangle drawn between pixels at ratio 2 is drawn anew by the detection; undone, it is as drawn.
    QTest::newRow("detection redraws a drawn rectangle")
        << 2 << QVector<Edit>{Edit::DrawRectangle, Edit::DetectSpots, Edit::DeleteFirst}
        << QStringLiteral("uuurrruur");
}

void TestUndo::undoAndRedoRestoreEverything()
{
    QFETCH(int, ratio);
    QFETCH(QVector<Edit>, edits);
    QFETCH(QString, script);
    prepare(ratio);
    if (QTest::currentTestFailed())
        return;
    const int before = t->history().undoSteps();
    std::vector<Snapshot> states{snapshotOf(t)};
    for (Edit e : edits) {
        make(e);
        if (QTest::currentTestFailed())
            return;
        states.push_back(snapshotOf(t));
        QVERIFY2(!(states.back() == states[states.size() - 2]), "the edit changed nothing");
    }
    QCOMPARE(t->history().undoSteps(), before + edits.size());
    std::size_t at = states.size() - 1;
    for (QChar step : script) {
        if (step == QLatin1Char('u')) {
            QVERIFY2(at > 0, "the script undoes more than was edited");
            QVERIFY(t->history().canUndo());
            t->history().undo();
            --at;
        } else {
            QVERIFY2(at + 1 < states.size(), "the script redoes more than was undone");
            QVERIFY(t->history().canRedo());
            t->history().redo();
            ++at;
        }
        QCOMPARE(ui(t).lblErrors->text(), QString());
        compare(snapshotOf(t), states[at]);
        if (QTest::currentTestFailed()) {
            qWarning("after step %d of %s", int(&step - script.constData()) + 1, qPrintable(script));
            return;
        }
    }
}

void TestUndo::newEditDropsTheStepsUndone()
{
    prepare(1);
    make(Edit::DrawRectangle);
    make(Edit::AddLine);
    t->history().undo();
    t->history().undo();
    QVERIFY(t->history().canRedo());
    make(Edit::CopyFirst);
    QVERIFY(!t->history().canRedo());
    t->history().undo();
    QCOMPARE(t->model()->roiCount(), 2);
    QCOMPARE(t->model()->lineCount(), 1);
}

// An ROI deleted at one zoom and put back at another is drawn at the zoom shown, as if it had stayed.
void TestUndo::deleteUndoneAfterAZoom()
{
    prepare(1);
    make(Edit::DrawRectangle);
    // A zoom draws every outline from its shape; drawn so, outlines stay through every further zoom.
    ui(t).ibImgScale->setValue(2);
    ui(t).ibImgScale->setValue(1);
    const Snapshot kept = snapshotOf(t);
    make(Edit::DeleteFirst);
    ui(t).ibImgScale->setValue(3);
    t->history().undo();
    QCOMPARE(t->model()->roiCount(), 3);
    const ROI &back = t->model()->roiAt(0);
    QCOMPARE(back.getOriginalCoord(), (QVector<QPointF>{QPointF(3, 4), QPointF(20, 18)}));
    QCOMPARE(back.outline(), back.outlineAt(3));
    QCOMPARE(qgraphicsitem_cast<QGraphicsRectItem *>(t->scene()->roiItem(0))->rect(), QRectF(9, 12, 51, 42));
    // At zoom 1 again, everything is as before the delete.
    ui(t).ibImgScale->setValue(1);
    const Snapshot now = snapshotOf(t);
    QCOMPARE(now.rois, kept.rois);
    QCOMPARE(now.items, kept.items);
    QCOMPARE(now.tables.mid(0, 3), kept.tables.mid(0, 3));
}

void TestUndo::refusedCommandsMakeNoStep()
{
    prepare(1);
    const int steps = t->history().undoSteps();
    // No selection, no shift out of the image, a drawing that gives no ROI, a file that holds none, a
    // background block of no pixels, the same level measured again.
    ui(t).tblROI->clearSelection();
    ui(t).tblROI->setCurrentIndex(QModelIndex());
    ui(t).btnDeleteROI->click();
    QVERIFY(!ui(t).lblErrors->text().isEmpty());
    ui(t).tblROI->setCurrentCell(rowOfId(ui(t).tblROI, 0), 0);
    ui(t).dbShift->setValue(99);
    ui(t).btnDown->click();
    QVERIFY(!ui(t).lblErrors->text().isEmpty());
    ui(t).cbROI->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    press(QPointF(20, 5));
    press(QPointF(10, 15)); // up-right to down-left: no ROI
    QVERIFY(!t->rois().loadROI(file(QStringLiteral("other.txt"), "Ellipse\n1,2\n3,4\n")));
    QVERIFY(!t->rois().loadROI(file(QStringLiteral("outside.txt"), "Rectangle\n0 , 0\n100 , 10\n")));
    ui(t).btnSetBackground->click();
    press(QPointF(5, 5));
    press(QPointF(5, 20));
    QCOMPARE(ui(t).txtBackground->toPlainText(), QStringLiteral("100"));
    QCOMPARE(t->history().undoSteps(), steps);
    make(Edit::SetBackground);
    make(Edit::SetBackground);
    QCOMPARE(t->history().undoSteps(), steps + 1);
    // Undo takes back the last edit that changed something.
    t->history().undo();
    QCOMPARE(ui(t).txtBackground->toPlainText(), QStringLiteral("100"));
    t->history().undo();
    QCOMPARE(t->model()->lineCount(), 0);
}

void TestUndo::typingIsOneStep()
{
    prepare(1);
    const int steps = t->history().undoSteps();
    QTextEdit *box = ui(t).txtBackground;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("2507"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(t->model()->backgroundText(), QStringLiteral("250"));
    QCOMPARE(t->history().undoSteps(), steps + 1);
    // The tables take the typed level up at their next rebuild, the export at once.
    QCOMPARE(ui(t).tblAvgStat->cell(0, 5).toString(), QStringLiteral("100"));
    make(Edit::AddLine);
    QCOMPARE(t->history().undoSteps(), steps + 2);
    t->history().undo();
    t->history().undo();
    QCOMPARE(box->toPlainText(), QStringLiteral("100"));
    QCOMPARE(t->model()->backgroundText(), QStringLiteral("100"));
    t->history().redo();
    QCOMPARE(box->toPlainText(), QStringLiteral("250"));
    // Typing after an undo is a step of its own, and the steps undone before it go.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("0"));
    QCOMPARE(t->model()->backgroundText(), QStringLiteral("2500"));
    QVERIFY(!t->history().canRedo());
    t->history().undo();
    QCOMPARE(box->toPlainText(), QStringLiteral("250"));
}

void TestUndo::loadStartsANewHistory()
{
    prepare(1);
    make(Edit::DrawRectangle);
    QVERIFY(t->history().canUndo());
    QVERIFY(t->loadImage(harness::sample("spots.spe")));
    QVERIFY(!t->history().canUndo());
    QVERIFY(!t->history().canRedo());
    t->history().undo();
    QCOMPARE(t->model()->roiCount(), 0);
    QCOMPARE(ui(t).lblErrors->text(), QString());
    // A load that fails keeps the image and its history.
    make(Edit::DrawRectangle);
    QVERIFY(!t->loadImage(tmp->filePath(QStringLiteral("missing.py"))));
    QVERIFY(t->history().canUndo());
    t->history().undo();
    QCOMPARE(t->model()->roiCount(), 0);
}

void TestUndo::keys_data()
{
    QTest::addColumn<QKeySequence>("redo");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
}

void TestUndo::keys()
{
    QFETCH(QKeySequence, redo);
    QMainWindow *window = t->mainWindow();
    prepare(1);
    QApplication::setActiveWindow(window);
    const Snapshot before = snapshotOf(t);
    make(Edit::DeleteFirst);
    const Snapshot after = snapshotOf(t);
    ui(t).gvView->setFocus();
    ui(t).lblErrors->setText(QStringLiteral("an older message"));
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
    compare(snapshotOf(t), before);
    // Undo is a command: it clears the error line as it starts.
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QTest::keySequence(window, redo);
    compare(snapshotOf(t), after);
    // Nothing more to redo: nothing happens.
    QTest::keySequence(window, redo);
    compare(snapshotOf(t), after);
    // While a text box has the keyboard focus, the keys are its own: the deleted ROI stays deleted.
    QTextEdit *box = ui(t).txtBackground;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("7"));
    QCOMPARE(t->model()->backgroundText(), QStringLiteral("1007"));
    QTest::keySequence(box, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(box->toPlainText(), QStringLiteral("100"));
    QCOMPARE(t->model()->backgroundText(), QStringLiteral("100"));
    QCOMPARE(snapshotOf(t).rois, after.rois);
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
