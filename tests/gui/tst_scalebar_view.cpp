// The scale bar next to the image, driven through the controls of the main window.
#include "GuiHarness.h"

#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

const QString kTooBig = QStringLiteral("Scale too big! Please select a smaller one.");
const QString kNoData = QStringLiteral("No data available! Please load in an image.");

/// Writes a one-layer stack file of `cols` x `rows` and returns its path.
QString writeStack(const QTemporaryDir &dir, const QString &name, int cols, int rows)
{
    const QString path = dir.filePath(name + QStringLiteral(".py"));
    harness::writeBytes(
        path, harness::stackText(1, rows, cols, [](int, int y, int x) { return (x * 3 + y * 5) % 251; }));
    return path;
}

/// The drawn bar as the scene holds it: text, bar, left tick, right tick.
struct DrawnBar {
    QGraphicsTextItem *text = nullptr;
    QGraphicsLineItem *bar = nullptr;
    QGraphicsLineItem *left = nullptr;
    QGraphicsLineItem *right = nullptr;
};

DrawnBar drawnBar(const GraphicsSceneScale *s)
{
    DrawnBar b;
    const auto &items = s->getScaleLines();
    if (items.size() != 4)
        return b;
    b.text = qgraphicsitem_cast<QGraphicsTextItem *>(items[0]);
    b.bar = qgraphicsitem_cast<QGraphicsLineItem *>(items[1]);
    b.left = qgraphicsitem_cast<QGraphicsLineItem *>(items[2]);
    b.right = qgraphicsitem_cast<QGraphicsLineItem *>(items[3]);
    return b;
}

/// Checks the four items of a bar from x1 to x2 at height y, its text `label` standing at textY, at the
/// left end for the left positions and ending at the right end for the right ones.
void verifyBar(const GraphicsSceneScale *s, double x1, double x2, double y, double textY, bool rightAligned,
               const QString &label)
{
    QCOMPARE(s->getScaleLines().size(), 4);
    QCOMPARE(s->items().size(), 4);
    const DrawnBar b = drawnBar(s);
    QVERIFY(b.text && b.bar && b.left && b.right);
    QCOMPARE(b.text->toPlainText(), label);
    QCOMPARE(b.text->defaultTextColor(), QColor(0, 0, 0));
    QCOMPARE(b.bar->line(), QLineF(x1, y, x2, y));
    QCOMPARE(b.left->line(), QLineF(x1, y + 2, x1, y - 2));
    QCOMPARE(b.right->line(), QLineF(x2, y + 2, x2, y - 2));
    for (const QGraphicsLineItem *l : {b.bar, b.left, b.right})
        QCOMPARE(l->pen().color(), QColor(Qt::black));
    const int w = static_cast<int>(b.text->boundingRect().width());
    QVERIFY(w > 0);
    QCOMPARE(b.text->pos(), QPointF(rightAligned ? x2 - w : x1, textY));
}

} // namespace

class TestScaleBarView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void positionsMatchTheBox();
    void placementAtEveryZoom_data();
    void placementAtEveryZoom();
    void calibrationAndLengthLimits_data();
    void calibrationAndLengthLimits();
    void checkingByClickClearsTheWarning();
    void checkedWithoutImage_data();
    void checkedWithoutImage();
    void positionChangedWhileShown();
    void positionChangedWhileHidden();
    void loadRedrawsShownBar_data();
    void loadRedrawsShownBar();

private:
    void load400x300();
    std::unique_ptr<harness::App> app;
    QTemporaryDir tmp;
};

void TestScaleBarView::init()
{
    app = std::make_unique<harness::App>();
}

void TestScaleBarView::cleanup()
{
    app.reset();
}

void TestScaleBarView::load400x300()
{
    const QString path = writeStack(tmp, QStringLiteral("img400x300"), 400, 300);
    QVERIFY(app->t->loadImage(path));
    QCOMPARE(app->t->scene()->getOrigWidth(), 400);
    QCOMPARE(app->t->scene()->getOrigHeight(), 300);
}

void TestScaleBarView::positionsMatchTheBox()
{
    Tarvex *t = app->t;
    const QStringList texts{"Bottom Right", "Bottom Left", "Top Right", "Top Left"};
    const ScaleMode modes[] = {ScaleMode::BottomRight, ScaleMode::BottomLeft, ScaleMode::TopRight,
                               ScaleMode::TopLeft};
    QCOMPARE(t->scaleBar().scene()->getScaleMode(), ScaleMode::BottomRight);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(static_cast<int>(modes[i]), i);
        QCOMPARE(ui(t).cbScalePos->itemText(i), texts[i]);
        ui(t).cbScalePos->setCurrentIndex(i);
        QCOMPARE(t->scaleBar().scene()->getScaleMode(), modes[i]);
    }
    // Values outside the four positions leave the mode alone.
    for (int bad : {-1, 4, 99}) {
        t->scaleBar().scene()->setScaleMode(bad);
        QCOMPARE(t->scaleBar().scene()->getScaleMode(), ScaleMode::TopLeft);
    }
}

void TestScaleBarView::placementAtEveryZoom_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<int>("viewY");

    // 400 x 300 image, 2.00 px/µm, 50 µm: L = 100 x ratio; the image is 400 x ratio wide, 300 x ratio high.
    const char *names[] = {"bottom right", "bottom left", "top right", "top left"};
    for (int mode = 0; mode < 4; ++mode) {
        const bool right = mode == 0 || mode == 2;
        const bool bottom = mode <= 1;
        auto row = [&](int ratio) -> QTestData & {
            return QTest::addRow("%s, ratio %d", names[mode], ratio) << mode << ratio;
        };
        // Ratio 1: 400 <= 791, so a right bar ends 10 px inside the image's right edge.
        row(1) << true << (right ? 290.0 : 30.0) << (right ? 390.0 : 130.0) << (bottom ? 370 : 30);
        // Ratio 2: 800 > 791, so a right bar ends at the view's right edge, 750.
        row(2) << true << (right ? 550.0 : 30.0) << (right ? 750.0 : 230.0) << (bottom ? 670 : 30);
        // Ratio 3: the image is 900 high, more than the view: the scale view goes under the image view.
        row(3) << true << (right ? 450.0 : 30.0) << (right ? 750.0 : 330.0) << (bottom ? 820 : 30);
        // Ratio 5: 500 > 400, the width of the image at zoom 1.
        row(5) << false << 0.0 << 0.0 << (bottom ? 820 : 30);
    }
}

void TestScaleBarView::placementAtEveryZoom()
{
    QFETCH(int, mode);
    QFETCH(int, ratio);
    QFETCH(bool, drawn);
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(int, viewY);
    Tarvex *t = app->t;
    load400x300();
    ui(t).dbScale->setValue(2.0);
    ui(t).ibScaleLength->setValue(50);
    ui(t).cbScalePos->setCurrentIndex(mode);
    const bool right = mode == 0 || mode == 2;
    const bool top = mode >= 2;
    const QString label = QStringLiteral("50 \u00b5m");

    // Drawn at ratio 1 first, then zoomed: the zoom redraws the shown bar.
    ui(t).cbScale->click();
    QVERIFY(ui(t).cbScale->isChecked());
    ui(t).ibImgScale->setValue(ratio);
    QCOMPARE(t->model()->ratio(), ratio);
    QCOMPARE(t->scaleBar().scene()->getRatio(), ratio);
    QCOMPARE(t->scaleBar().scene()->getImageCoords(),
             (QVector<QPointF>{QPointF(0, 0), QPointF(400.0 * ratio, 300.0 * ratio)}));
    // The limit stays the zoom-1 image.
    QCOMPARE(t->scaleBar().scene()->sceneRect(), QRectF(0, 0, 400, 300));
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, viewY));
    QVERIFY(ui(t).cbScale->isChecked());
    if (drawn) {
        verifyBar(t->scaleBar().scene(), x1, x2, top ? 30 : 10, top ? 5 : 12, right, label);
        QCOMPARE(ui(t).lblErrors->text(), QString());
    } else {
        QVERIFY(t->scaleBar().scene()->getScaleLines().isEmpty());
        QVERIFY(t->scaleBar().scene()->items().isEmpty());
        QCOMPARE(ui(t).lblErrors->text(), kTooBig); // the zoom caused it: it stays
    }

    // The same bar shown only after the zoom is drawn alike.
    ui(t).cbScale->click();
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    ui(t).ibImgScale->setValue(1);
    ui(t).ibImgScale->setValue(ratio);
    QSignalSpy warnings(t->scaleBar().scene()->c(), &Communicate::scaleWarning);
    ui(t).cbScale->click();
    QCOMPARE(warnings.count(), drawn ? 0 : 1);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, viewY));
    QCOMPARE(ui(t).lblErrors->text(),
             QString()); // checked by a click: the click's own handler clears the line
    if (drawn)
        verifyBar(t->scaleBar().scene(), x1, x2, top ? 30 : 10, top ? 5 : 12, right, label);
    else
        QVERIFY(t->scaleBar().scene()->items().isEmpty());
}

void TestScaleBarView::calibrationAndLengthLimits_data()
{
    QTest::addColumn<double>("calibration");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");

    // Bottom right on a 400 x 300 image.
    QTest::newRow("0.00 px/µm: a bar of zero length") << 0.0 << 50 << 1 << true << 390.0 << 390.0;
    QTest::newRow("0.00 px/µm at ratio 3") << 0.0 << 50 << 3 << true << 750.0 << 750.0;
    QTest::newRow("999.99 px/µm, 1 µm") << 999.99 << 1 << 1 << false << 0.0 << 0.0;
    QTest::newRow("999 µm at 2.00 px/µm") << 2.0 << 999 << 1 << false << 0.0 << 0.0;
    QTest::newRow("999 µm at 0.40 px/µm just fits") << 0.4 << 999 << 1 << true << 390.0 - 399.6 << 390.0;
    QTest::newRow("exactly the image width") << 2.0 << 200 << 1 << true << -10.0 << 390.0;
    QTest::newRow("one micrometre more") << 2.0 << 201 << 1 << false << 0.0 << 0.0;
    QTest::newRow("fits at ratio 1, too long at 2") << 2.0 << 150 << 2 << false << 0.0 << 0.0;
}

void TestScaleBarView::calibrationAndLengthLimits()
{
    QFETCH(double, calibration);
    QFETCH(int, length);
    QFETCH(int, ratio);
    QFETCH(bool, drawn);
    QFETCH(double, x1);
    QFETCH(double, x2);
    Tarvex *t = app->t;
    load400x300();
    ui(t).cbScale->click();
    verifyBar(t->scaleBar().scene(), 390 - 1, 390, 10, 12, true,
              QStringLiteral("1 \u00b5m")); // the defaults: 1 px
    // Changed while shown: each change redraws the bar at once.
    ui(t).dbScale->setValue(calibration);
    ui(t).ibScaleLength->setValue(length);
    ui(t).ibImgScale->setValue(ratio);
    QCOMPARE(t->scaleBar().scene()->getScale(), calibration);
    QCOMPARE(t->scaleBar().scene()->getScaleLen(), length);
    QVERIFY(ui(t).cbScale->isChecked());
    if (drawn) {
        const QString label = QString::number(length) + QStringLiteral(" \u00b5m");
        const DrawnBar b = drawnBar(t->scaleBar().scene());
        QVERIFY(b.bar);
        QCOMPARE(b.bar->line().x1(), x1); // fuzzy: 0.4 x 999 is not exact in binary
        verifyBar(t->scaleBar().scene(), b.bar->line().x1(), x2, 10, 12, true, label);
        QCOMPARE(ui(t).lblErrors->text(), QString());
    } else {
        QVERIFY(t->scaleBar().scene()->items().isEmpty());
        QCOMPARE(ui(t).lblErrors->text(), kTooBig);
    }
}

void TestScaleBarView::checkingByClickClearsTheWarning()
{
    Tarvex *t = app->t;
    load400x300();
    ui(t).ibScaleLength->setValue(999);
    QCOMPARE(ui(t).lblErrors->text(), QString()); // unchecked: the value waits for the next check
    QCOMPARE(t->scaleBar().scene()->getScaleLen(), 1);
    QSignalSpy warnings(t->scaleBar().scene()->c(), &Communicate::scaleWarning);
    QSignalSpy states(ui(t).cbScale, &QCheckBox::stateChanged);
    QSignalSpy clicks(ui(t).cbScale, &QCheckBox::clicked);
    ui(t).cbScale->click();
    // The state change draws (and warns) first, then the click's handler clears the error line.
    QCOMPARE(states.count(), 1);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(t->scaleBar().scene()->getScaleLen(), 999);
    QCOMPARE(ui(t).lblErrors->text(), QString());
    QVERIFY(ui(t).cbScale->isChecked());
    QVERIFY(t->scaleBar().scene()->items().isEmpty());

    // A change of length, position or zoom that fails keeps the warning.
    ui(t).ibScaleLength->setValue(998);
    QCOMPARE(ui(t).lblErrors->text(), kTooBig);
    ui(t).cbScalePos->setCurrentIndex(3);
    QCOMPARE(ui(t).lblErrors->text(), kTooBig);
    ui(t).ibImgScale->setValue(2);
    QCOMPARE(ui(t).lblErrors->text(), kTooBig);
    QCOMPARE(warnings.count(), 4);

    // A length that fits again removes the warning and draws.
    ui(t).ibScaleLength->setValue(10);
    QCOMPARE(ui(t).lblErrors->text(), QString());
    verifyBar(t->scaleBar().scene(), 30, 30 + 2 * 10 * 1.0, 30, 5, false, QStringLiteral("10 \u00b5m"));

    // Unchecking by a click removes the bar.
    ui(t).cbScale->click();
    QVERIFY(!ui(t).cbScale->isChecked());
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    QVERIFY(t->scaleBar().scene()->getScaleLines().isEmpty());
}

void TestScaleBarView::checkedWithoutImage_data()
{
    QTest::addColumn<double>("calibration");
    QTest::newRow("default calibration") << 1.0;
    QTest::newRow("0.00 px/µm: a zero-length bar fits the empty width") << 0.0;
    QTest::newRow("999.99 px/µm") << 999.99;
}

void TestScaleBarView::checkedWithoutImage()
{
    QFETCH(double, calibration);
    Tarvex *t = app->t;
    ui(t).dbScale->setValue(calibration);
    ui(t).cbScale->click();
    QVERIFY(!ui(t).cbScale->isChecked());
    QVERIFY(ui(t).lblErrors->text().endsWith(kNoData));
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    QVERIFY(t->scaleBar().scene()->getScaleLines().isEmpty());
    QCOMPARE(ui(t).gvView->scene(), nullptr);

    // A later load draws nothing, since the box is unchecked.
    load400x300();
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    QCOMPARE(t->scaleBar().scene()->sceneRect(), QRectF(0, 0, 400, 300));
}

void TestScaleBarView::positionChangedWhileShown()
{
    Tarvex *t = app->t;
    load400x300();
    ui(t).dbScale->setValue(2.0);
    ui(t).ibScaleLength->setValue(50);
    ui(t).cbScale->click();
    const QString label = QStringLiteral("50 \u00b5m");
    verifyBar(t->scaleBar().scene(), 290, 390, 10, 12, true, label);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 370));

    // Each change removes the bar and draws it at the new place in one step.
    ui(t).cbScalePos->setCurrentIndex(3);
    verifyBar(t->scaleBar().scene(), 30, 130, 30, 5, false, label);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 30));
    ui(t).cbScalePos->setCurrentIndex(2);
    verifyBar(t->scaleBar().scene(), 290, 390, 30, 5, true, label);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 30));
    ui(t).cbScalePos->setCurrentIndex(1);
    verifyBar(t->scaleBar().scene(), 30, 130, 10, 12, false, label);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 370));
    QCOMPARE(ui(t).lblErrors->text(), QString());
}

void TestScaleBarView::positionChangedWhileHidden()
{
    Tarvex *t = app->t;
    load400x300();
    ui(t).dbScale->setValue(2.0);
    ui(t).ibScaleLength->setValue(50);
    ui(t).cbScale->click();
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 370));
    ui(t).cbScale->click();
    QVERIFY(t->scaleBar().scene()->items().isEmpty());

    // Stored at once, but neither drawn nor placed.
    ui(t).cbScalePos->setCurrentIndex(3);
    QCOMPARE(t->scaleBar().scene()->getScaleMode(), ScaleMode::TopLeft);
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 370));

    // The next check draws and places it.
    ui(t).cbScale->click();
    verifyBar(t->scaleBar().scene(), 30, 130, 30, 5, false, QStringLiteral("50 \u00b5m"));
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 30));

    // A zoom places the view for a position chosen while hidden, and draws nothing.
    ui(t).cbScale->click();
    ui(t).cbScalePos->setCurrentIndex(0);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 30));
    ui(t).ibImgScale->setValue(2);
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 670));
    QVERIFY(t->scaleBar().scene()->items().isEmpty());
    QCOMPARE(ui(t).lblErrors->text(), QString());

    // Values changed while hidden reach the scene at the next check.
    ui(t).ibScaleLength->setValue(20);
    ui(t).dbScale->setValue(3.0);
    QCOMPARE(t->scaleBar().scene()->getScaleLen(), 50);
    QCOMPARE(t->scaleBar().scene()->getScale(), 2.0);
    ui(t).cbScale->click();
    verifyBar(t->scaleBar().scene(), 750 - 120, 750, 10, 12, true, QStringLiteral("20 \u00b5m"));
}

void TestScaleBarView::loadRedrawsShownBar_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("viewY");
    QTest::newRow("shown, the new image is smaller") << true << 200 << 100 << true << 170;
    QTest::newRow("shown, too long for the new image") << true << 80 << 60 << false << 130;
    QTest::newRow("hidden") << false << 200 << 100 << true << 370;
}

void TestScaleBarView::loadRedrawsShownBar()
{
    QFETCH(bool, shown);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(bool, fits);
    QFETCH(int, viewY);
    Tarvex *t = app->t;
    load400x300();
    ui(t).dbScale->setValue(2.0);
    ui(t).ibScaleLength->setValue(50);
    ui(t).cbScale->click();
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, 370));
    if (!shown)
        ui(t).cbScale->click();

    QSignalSpy states(ui(t).cbScale, &QCheckBox::stateChanged);
    QVERIFY(t->loadImage(writeStack(tmp, QStringLiteral("second"), cols, rows)));
    QCOMPARE(t->scene()->getOrigWidth(), cols);
    QCOMPARE(t->scene()->getOrigHeight(), rows);
    QCOMPARE(t->scaleBar().scene()->sceneRect(), QRectF(0, 0, cols, rows));
    QCOMPARE(t->scaleBar().scene()->getImageCoords(), (QVector<QPointF>{QPointF(0, 0), QPointF(cols, rows)}));
    QCOMPARE(ui(t).cbScale->isChecked(), shown);
    if (!shown) {
        QCOMPARE(states.count(), 0);
        QVERIFY(t->scaleBar().scene()->items().isEmpty());
        QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, viewY)); // not placed anew
        return;
    }
    // Unchecked, then checked again.
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(0).at(0).toInt(), int(Qt::Unchecked));
    QCOMPARE(states.at(1).at(0).toInt(), int(Qt::Checked));
    QCOMPARE(ui(t).gvScalebarTop->pos(), QPoint(10, viewY));
    if (fits) {
        verifyBar(t->scaleBar().scene(), cols - 10 - 100, cols - 10, 10, 12, true,
                  QStringLiteral("50 \u00b5m"));
        QCOMPARE(ui(t).lblErrors->text(), QString());
    } else {
        QVERIFY(t->scaleBar().scene()->items().isEmpty());
        QCOMPARE(ui(t).lblErrors->text(), kTooBig);
    }
}

QTEST_MAIN(TestScaleBarView)
#include "tst_scalebar_view.moc"
