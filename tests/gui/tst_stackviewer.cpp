// The stack slice viewer: its layout, the three plane families, browsing, the grey toggle, the enlargement,
// and what opening it does to the rest of the program.
#include "GuiHarness.h"

#include "app/PlotWindow.h"
#include "image/Render.h"
#include "image/Viridis.h"
#include "stack3d/SlicePlanes.h"
#include "stats/Histogram.h"
#include "views3d/OpenGl.h"
#include "views3d/StackDataGUI.h"
#include "views3d/SurfaceWindow.h"
#include "views3d/VolView.h"

#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compared character for character with the error label, so a change to the program's wording has
// to be made here too.
const QString kNoData = QStringLiteral("No data available! Please load in an image.");
// The text ends in a space, which is part of what the comparison in refuses() expects.
const QString kOneLayer = QStringLiteral(
    "Could not display axis, since this is a two dimensional and not three dimensional Image. ");

/// The widgets and the scene of one plane family, found by their names.
struct FamilyUi {
    // Taken from the viewer's accessors; the other members are looked up in the dialog by object
    // name. All of them are borrowed pointers that dangle once the dialog is replaced or closed,
    // so fetch a new FamilyUi after that.
    PictureScene *scene = nullptr;
    QGraphicsView *view = nullptr;
    QLabel *counter = nullptr;
    QScrollBar *slider = nullptr;
    QCheckBox *gray = nullptr;
    QSpinBox *factor = nullptr;
};

// Returns a widget that is certain to exist. QVERIFY cannot be used in a function that returns a
// value, so a missing name ends the whole run through qFatal and callers need no null check.
template <typename T> T *child(QDialog *dialog, const QString &name)
{
    T *w = dialog->findChild<T *>(name);
    if (!w)
        qFatal("no widget %s", qPrintable(name));
    return w;
}

// Finds the viewer as a child object of the open dialog. The result is null while no dialog is
// open.
StackDataGUI *viewerOf(Tarvex *t)
{
    return t->views3d().dialog() ? t->views3d().dialog()->findChild<StackDataGUI *>() : nullptr;
}

// Builds the object names by appending the family name to fixed prefixes, such as "gvView" + "XY".
// A viewer must be open, since its scenes are read straight away, and any name but XY and YZ
// selects the XZ scene.
FamilyUi family(Tarvex *t, const QString &name)
{
    QDialog *d = t->views3d().dialog();
    StackDataGUI *v = viewerOf(t);
    FamilyUi f;
    f.scene = name == QLatin1String("XY") ? v->sceneXY()
                                          : (name == QLatin1String("YZ") ? v->sceneYZ() : v->sceneXZ());
    f.view = child<QGraphicsView>(d, QStringLiteral("gvView") + name);
    f.counter = child<QLabel>(d, QStringLiteral("lblImageNr") + name);
    f.slider = child<QScrollBar>(d, QStringLiteral("hSbImages") + name);
    f.gray = child<QCheckBox>(d, QStringLiteral("cbGray") + name);
    f.factor = child<QSpinBox>(d, QStringLiteral("sb") + name);
    return f;
}

// Maps the same three names to the core library's enumeration, so that a test can compute the
// expected plane itself with planeOf().
core::PlaneFamily familyOf(const QString &name)
{
    if (name == QLatin1String("YZ"))
        return core::PlaneFamily::YZ;
    if (name == QLatin1String("XZ"))
        return core::PlaneFamily::XZ;
    return core::PlaneFamily::XY;
}

/// The picture the family's view shows now, at zoom 1.
QImage shownPicture(const FamilyUi &f)
{
    return f.scene->layerItem()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

/// What the scene shows, drawn whole at one screen pixel per scene unit.
QImage sceneImage(PictureScene *scene)
{
    const QRectF rect = scene->sceneRect();
    QImage out(rect.size().toSize(), QImage::Format_RGB32);
    // Magenta marks what the scene leaves unpainted, so a gap or a picture that is too small shows
    // up as a wrong colour in the comparisons.
    out.fill(Qt::magenta);
    QPainter painter(&out);
    // Source and target rectangles have the same size, so nothing is scaled here and any
    // enlargement seen in the result comes from the scene itself.
    scene->render(&painter, QRectF(QPointF(0, 0), rect.size()), rect);
    return out;
}

// Images of different formats do not compare equal even when their colours match, so pictures are
// brought to one format before QCOMPARE.
QImage rgb(const QImage &img)
{
    return img.convertToFormat(QImage::Format_RGB32);
}

/// Checks that `shown` is `zoom1` with every pixel an f x f square.
void verifySharpSquares(const QImage &shown, const QImage &zoom1, int f)
{
    const QImage a = rgb(shown);
    const QImage b = rgb(zoom1);
    // Comes before the loop because a failed QCOMPARE leaves this function; with matching sizes, x
    // / f and y / f stay inside the zoom-1 image. The failure returns from this helper alone, so
    // the calling test runs on, though it is marked as failed.
    QCOMPARE(a.size(), b.size() * f);
    // Integer division maps each block of f pixels to one element: at factor 3, columns 0 to 2
    // must show element 0 and columns 3 to 5 element 1. Any smoothing between elements breaks the
    // equality.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x / f, y / f))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) at factor %3 is not its element's colour")
                                     .arg(x)
                                     .arg(y)
                                     .arg(f)));
}

/// value(l, r, c) = 100 l + 10 r + c: every element tells where it is.
QByteArray stack234()
{
    // Two layers, three rows and four columns, with indices from zero. The values run from 0 to
    // 123, and 123 lies in layer 1, row 2, column 3. Three different extents make swapped axes
    // visible.
    return harness::stackText(2, 3, 4, [](int l, int r, int c) { return 100 * l + 10 * r + c; });
}

} // namespace

// Qt Test runs the private slots one after another and calls init() before and cleanup() after
// each of them, or around each row where a slot of the same name ending in _data supplies rows.
// Tests therefore share no program state and can be run singly.
class TestStackViewer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void viewsLookAsLaidOut();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void everyControlComesWhollyIntoView_data();
    void everyControlComesWhollyIntoView();
    void showAxesFitsItsScreen();

    void refuses_data();
    void refuses();
    void planesOfAStack_data();
    void planesOfAStack();
    void planesAreRenderedAsLayers();
    void planeOrientation_data();
    void planeOrientation();
    void browseToTheLastPlane_data();
    void browseToTheLastPlane();
    void grayToggleAndBack_data();
    void grayToggleAndBack();
    void factorThreeAndBack_data();
    void factorThreeAndBack();
    void allValuesEqual();
    void openingClosesThePlotWindows();
    void theNextViewerReplacesThePrevious();
    void pointerInputDoesNothing();

private:
    void load(const QByteArray &text);

    // Reset before the temporary directory in cleanup(), so the program is gone before the image
    // files it loaded are removed.
    std::unique_ptr<harness::App> app;
    std::unique_ptr<QTemporaryDir> tmp;
};

// Gives each test function and each data row a new program and an empty directory.
void TestStackViewer::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    app = std::make_unique<harness::App>();
}

void TestStackViewer::cleanup()
{
    // Plot windows are closed through their own static list while the program object still exists.
    PlotWindowBase::closeAll();
    // Objects given to deleteLater() normally wait for the event loop. Sending the deferred
    // deletions here destroys them now, so they do not reach into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    tmp.reset();
}

// Writes the text to a new file and loads it through the program's own image loading. The QVERIFY
// at the end leaves only this helper when it fails, so the calling test continues with whatever
// image was there before.
void TestStackViewer::load(const QByteArray &text)
{
    // Counts across all tests of the run, so a test that loads twice gets two different file
    // names.
    static int n = 0;
    const QString path = tmp->filePath(QStringLiteral("stack%1.py").arg(n++));
    harness::writeBytes(path, text);
    QVERIFY(app->t->loadImage(path));
}

// ------------------------------------------------------------------------------------------ layout

void TestStackViewer::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize"); // 0: the default font
    // The widget name serves both as the row's label in the test output and as the first column.
    // Widgets without a text of their own pass an empty string, which layout() does not compare.
    const auto row = [](const char *name, const char *kind, QRect g, const char *text, int pt) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << g
                            << QString::fromLatin1(text) << pt;
    };
    row("lblXY", "QLabel", QRect(20, 0, 68, 31), "XY", 12);
    row("gvViewXY", "QGraphicsView", QRect(20, 30, 650, 650), "", 0);
    row("lblYZ", "QLabel", QRect(750, 0, 68, 31), "YZ", 12);
    row("gvViewYZ", "QGraphicsView", QRect(750, 30, 350, 650), "", 0);
    row("lblXZ", "QLabel", QRect(20, 680, 68, 31), "XZ", 12);
    row("gvViewXZ", "QGraphicsView", QRect(20, 710, 650, 350), "", 0);
    row("lblXY_2", "QLabel", QRect(760, 722, 68, 31), "XY", 12);
    // Before data is read the counter has a forward slash; once a stack is loaded, the tests
    // expect a backslash, as in "1\2".
    row("lblImageNrXY", "QLabel", QRect(760, 752, 121, 19), "0/0", 0);
    row("hSbImagesXY", "QScrollBar", QRect(870, 752, 400, 20), "", 0);
    row("cbGrayXY", "QCheckBox", QRect(1290, 750, 81, 23), "GrayScale", 0);
    row("lblXYScale", "QLabel", QRect(1390, 750, 68, 19), "XY Scale", 0);
    row("sbXY", "QSpinBox", QRect(1440, 750, 45, 25), "", 0);
    row("lblXZ_2", "QLabel", QRect(760, 782, 68, 31), "XZ", 12);
    row("lblImageNrXZ", "QLabel", QRect(760, 812, 121, 19), "0/0", 0);
    row("hSbImagesXZ", "QScrollBar", QRect(870, 812, 400, 20), "", 0);
    row("cbGrayXZ", "QCheckBox", QRect(1290, 810, 81, 23), "GrayScale", 0);
    row("lblXZScale", "QLabel", QRect(1390, 810, 68, 19), "XZ Scale", 0);
    row("sbXZ", "QSpinBox", QRect(1440, 807, 45, 25), "", 0);
    row("lblYZ_2", "QLabel", QRect(760, 845, 68, 31), "YZ", 12);
    row("lblImageNrYZ", "QLabel", QRect(760, 875, 121, 19), "0/0", 0);
    row("hSbImagesYZ", "QScrollBar", QRect(870, 875, 400, 20), "", 0);
    row("cbGrayYZ", "QCheckBox", QRect(1290, 873, 81, 23), "GrayScale", 0);
    row("lblYZScale", "QLabel", QRect(1390, 873, 68, 19), "YZ Scale", 0);
    row("sbYZ", "QSpinBox", QRect(1440, 870, 45, 25), "", 0);
}

// Builds the dialog anew for each row with setupUi() alone, so the values checked are those of the
// bare layout, before initialize() and readData() change ranges and counters.
void TestStackViewer::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QDialog dialog;
    StackDataGUI viewer;
    viewer.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Axes"));
    QCOMPARE(dialog.size(), QSize(1499, 1068));
    QWidget *w = dialog.findChild<QWidget *>(name);
    QVERIFY(w);
    // Compares the exact class name, so a subclass with its own meta-object would fail even though
    // a cast to the base class succeeds.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    // The geometry in the table is relative to the parent, so it describes a place in the dialog
    // only if the dialog is the direct parent.
    QCOMPARE(w->parentWidget(), &dialog);
    QCOMPARE(w->geometry(), geometry);
    if (auto *label = qobject_cast<QLabel *>(w))
        QCOMPARE(label->text(), text);
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        QCOMPARE(box->text(), text);
        QVERIFY(!box->isChecked());
    }
    // Zero in the table means that the font size is left unchecked for this widget.
    if (pointSize)
        QCOMPARE(w->font().pointSize(), pointSize);
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 10);
        QCOMPARE(spin->singleStep(), 1);
        QCOMPARE(spin->value(), 1);
    }
    if (auto *bar = qobject_cast<QScrollBar *>(w)) {
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->value(), 1);
        // The bare layout gives the three sliders different, very large maxima. Reading a stack
        // replaces them with the number of planes, which planesOfAStack() checks.
        const int layoutMaximum = name.endsWith(QLatin1String("XY"))
                                      ? 999999999
                                      : (name.endsWith(QLatin1String("XZ")) ? 9999999 : 99999999);
        QCOMPARE(bar->maximum(), layoutMaximum);
    }
}

void TestStackViewer::viewsLookAsLaidOut()
{
    QDialog dialog;
    StackDataGUI viewer;
    viewer.setupUi(&dialog);
    for (const char *name : {"gvViewXY", "gvViewYZ", "gvViewXZ"}) {
        auto *view = dialog.findChild<QGraphicsView *>(QString::fromLatin1(name));
        QCOMPARE(view->frameShape(), QFrame::NoFrame);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(view->backgroundBrush().style(), Qt::NoBrush);
        // A picture smaller than its view sits in the top left corner instead of being centred.
        QCOMPARE(view->alignment(), Qt::AlignLeft | Qt::AlignTop);
    }
}

namespace {

/// The viewer of a stack as Show Axes builds it, before it is fitted to a screen and shown.
struct BuiltViewer {
    // The order matters: setupUi() creates the widgets, initialize() prepares the viewer and
    // readData() then fills it from the stack. The viewer receives shared ownership of the stack,
    // so the caller need not keep its own pointer.
    explicit BuiltViewer(std::shared_ptr<const core::ImageStack> stack)
    {
        viewer.setupUi(&dialog);
        viewer.initialize();
        viewer.readData(std::move(stack));
    }
    // Declared before the viewer, so it is built first and destroyed last.
    QDialog dialog;
    StackDataGUI viewer;
};

/// The widgets the dialog's layout names (Qt's own inner widgets and the scroll fallback's left out).
QMap<QString, QWidget *> laidOutWidgets(QDialog &dialog)
{
    // A QMap keeps its keys sorted, so two calls give key lists that can be compared directly,
    // whatever order the widgets are found in.
    QMap<QString, QWidget *> named;
    // The search is recursive, so the widgets are found both directly under the dialog and after
    // they have moved to the page of a scroll area.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name == QLatin1String("axesPage") ||
            name == QLatin1String("scrollAxes"))
            continue;
        named.insert(name, w);
    }
    return named;
}

/// Scrolls to each corner of every laid-out widget and checks that it then lies in the view; a widget that
/// fits the view lies in it whole.
void verifyEveryWidgetReachable(QDialog &dialog, QScrollArea *area)
{
    // Without a scroll area the dialog itself is the view and scrollTo() does nothing, so each
    // widget has to lie inside the dialog as it stands.
    QWidget *view = area ? area->viewport() : &dialog;
    const QMap<QString, QWidget *> widgets = laidOutWidgets(dialog);
    for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
        QWidget *w = it.value();
        const auto inView = [&](QPoint corner) { return view->rect().contains(w->mapTo(view, corner)); };
        const auto scrollTo = [&](QPoint corner) {
            if (area) {
                // ensureVisible() expects coordinates of the scrolled page, while inView() maps to
                // the viewport; the two differ by the current scroll position.
                const QPoint p = w->mapTo(area->widget(), corner);
                area->ensureVisible(p.x(), p.y(), 1, 1);
            }
        };
        const QRect r = w->rect();
        const QString where = QStringLiteral("%1 of %2x%3 in a view of %4x%5")
                                  .arg(it.key())
                                  .arg(w->width())
                                  .arg(w->height())
                                  .arg(view->width())
                                  .arg(view->height());
        // Scrolling moves no further than needed, so for a widget that fits, bringing in the
        // bottom right corner second should leave the top left one in view.
        scrollTo(r.topLeft());
        scrollTo(r.bottomRight());
        // A widget larger than the view cannot be seen whole. The 650 x 650 XY view fits a
        // maximized dialog on the small screen but not a dialog 400 high, where just its corners
        // are checked below.
        if (w->width() <= view->width() && w->height() <= view->height())
            QVERIFY2(inView(r.topLeft()) && inView(r.bottomRight()), qPrintable(where));
        // Each corner is scrolled to separately, which also covers widgets that are larger than
        // the view.
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            scrollTo(corner);
            QVERIFY2(inView(corner), qPrintable(where));
        }
    }
}

} // namespace

void TestStackViewer::fitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("scrolls");
    // The layout needs 1499 x 1068, so this screen is too small in both directions and the next
    // one is large enough in both.
    QTest::newRow("1366 x 768: scrolls") << QSize(1366, 768) << true;
    QTest::newRow("1920 x 1200: as laid out") << QSize(1920, 1200) << false;
}

void TestStackViewer::fitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(bool, scrolls);
    load(stack234());
    // The viewer as Show Axes builds it, on a screen of the given size.
    BuiltViewer built(app->t->model()->sharedStack());
    QDialog &dialog = built.dialog;
    // Places and parents are recorded before fitToScreen() runs, because that call may move the
    // widgets to another parent.
    QMap<QString, QRect> places;
    QMap<QString, QString> parents;
    for (QWidget *w : laidOutWidgets(dialog)) {
        places.insert(w->objectName(), w->geometry());
        parents.insert(w->objectName(), w->parentWidget()->objectName());
    }
    // Returns the scroll area it had to insert, or null when the dialog fits the screen as laid
    // out.
    QScrollArea *area = StackDataGUI::fitToScreen(&dialog, screen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(bool(area), scrolls);
    QVERIFY(dialog.width() <= screen.width() && dialog.height() <= screen.height());
    // Every widget keeps its place and size; only the page under the scroll bars is new.
    const QMap<QString, QWidget *> after = laidOutWidgets(dialog);
    // The page and the scroll area are left out by laidOutWidgets(), so the names must be the same
    // before and after fitting.
    QCOMPARE(after.keys(), places.keys());
    for (QWidget *w : after) {
        QCOMPARE(w->geometry(), places[w->objectName()]);
        // When the dialog scrolls, the page takes over as parent. The geometries can stay equal
        // because the page has the full size of the layout.
        QCOMPARE(w->parentWidget(), scrolls ? area->widget() : static_cast<QWidget *>(&dialog));
        QVERIFY(w->isVisible());
    }
    if (scrolls) {
        QCOMPARE(area->widget()->size(), QSize(1499, 1068));
        QVERIFY(dialog.windowState() & Qt::WindowMaximized);
    } else {
        QCOMPARE(dialog.size(), QSize(1499, 1068));
        QVERIFY(dialog.findChildren<QScrollArea *>().isEmpty());
        QVERIFY(!(dialog.windowState() & Qt::WindowMaximized));
    }
    verifyEveryWidgetReachable(dialog, area);
    if (scrolls) {
        // Made smaller still, the dialog keeps every control within reach.
        dialog.setWindowState(Qt::WindowNoState);
        dialog.resize(700, 400);
        // Lets the pending resize and layout events reach the viewport before its size is used for
        // the checks.
        QCoreApplication::processEvents();
        verifyEveryWidgetReachable(dialog, area);
    }
    // The controls work where they are.
    auto *slider = dialog.findChild<QScrollBar *>(QStringLiteral("hSbImagesXY"));
    slider->setValue(2);
    // The doubled backslash is one character in the label, so the text reads 2\2: plane two of
    // two.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblImageNrXY"))->text(), QStringLiteral("2\\2"));
    auto *factor = dialog.findChild<QSpinBox *>(QStringLiteral("sbYZ"));
    factor->setValue(3);
    // A YZ plane of this stack is 2 layers wide and 3 rows high, so factor 3 gives a scene of 6 x
    // 9.
    QCOMPARE(built.viewer.sceneYZ()->sceneRect().size(), QSizeF(2 * 3, 3 * 3));
}

void TestStackViewer::everyControlComesWhollyIntoView_data()
{
    // The 21 controls of the layout, the three views aside.
    QTest::addColumn<QString>("name");
    for (const char *family : {"XY", "XZ", "YZ"})
        for (const char *kind :
             {"lbl%1", "lbl%1_2", "lblImageNr%1", "hSbImages%1", "cbGray%1", "lbl%1Scale", "sb%1"}) {
            // Puts the family into each pattern, so "lbl%1_2" with XZ gives lblXZ_2. Three
            // families times seven patterns give the 21 names.
            const QString name = QString::fromLatin1(kind).arg(QLatin1String(family));
            QTest::newRow(qPrintable(name)) << name;
        }
}

// On a 1366 x 768 screen: scrolled to by the scroll area as Tab does it, or given the keyboard focus, from
// the page's top left and from its bottom right, each control ends up wholly in view.
void TestStackViewer::everyControlComesWhollyIntoView()
{
    QFETCH(QString, name);
    load(stack234());
    BuiltViewer built(app->t->model()->sharedStack());
    QDialog &dialog = built.dialog;
    QScrollArea *area = StackDataGUI::fitToScreen(&dialog, QSize(1366, 768));
    QVERIFY(area);
    dialog.show();
    dialog.activateWindow();
    // A widget receives the keyboard focus only in an active window, so being exposed is not
    // enough for the focus checks below.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *w = dialog.findChild<QWidget *>(name);
    QVERIFY(w);
    QWidget *view = area->viewport();
    // Maps the position anew on each call, since it changes with every scroll.
    const auto shown = [&] { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
    const auto where = [&](const char *how, bool fromEnd) {
        return QStringLiteral("%1 from the %2: shown at %3, %4 in a view of %5 x %6")
            .arg(QLatin1String(how), QLatin1String(fromEnd ? "bottom right" : "top left"))
            .arg(shown().x())
            .arg(shown().y())
            .arg(view->width())
            .arg(view->height());
    };
    const auto scrollToEnd = [&](bool fromEnd) {
        // Takes the focus away from the control first. If it still had the focus from the previous
        // round, focusing it again would cause no change and so no scrolling.
        dialog.setFocus();
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            bar->setValue(fromEnd ? bar->maximum() : bar->minimum());
    };
    for (const bool fromEnd : {false, true}) {
        scrollToEnd(fromEnd);
        area->ensureWidgetVisible(w);
        QVERIFY2(view->rect().contains(shown()), qPrintable(where("scrolled to", fromEnd)));
        // Controls that Tab does not stop at are tested by scrolling alone.
        if (w->focusPolicy() & Qt::TabFocus) {
            // Scrolls back to the far corner, so that the focus change itself has to bring the
            // control into view and the earlier scrolling cannot hide a failure.
            scrollToEnd(fromEnd);
            w->setFocus(Qt::TabFocusReason);
            QVERIFY(w->hasFocus());
            QVERIFY2(view->rect().contains(shown()), qPrintable(where("focused", fromEnd)));
        }
    }
}

// Opens the viewer with the real button on the real screen. The expected outcome depends on the
// machine, so it is worked out from the available screen area: one dimension below 1499 x 1068 is
// enough to require scrolling.
void TestStackViewer::showAxesFitsItsScreen()
{
    load(stack234());
    ui(app->t).btnShowAxis->click();
    QDialog *dialog = app->t->views3d().dialog();
    QVERIFY(dialog);
    const QSize screen = app->window->screen()->availableGeometry().size();
    const bool small = screen.width() < 1499 || screen.height() < 1068;
    QCOMPARE(!dialog->findChildren<QScrollArea *>().isEmpty(), small);
    if (small)
        QVERIFY(dialog->width() <= screen.width() && dialog->height() <= screen.height());
    else
        QCOMPARE(dialog->size(), QSize(1499, 1068));
}

// ------------------------------------------------------------------------------------------ opening

void TestStackViewer::refuses_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    // An empty file means that refuses() loads nothing at all.
    QTest::newRow("no image") << QByteArray() << kNoData;
    QTest::newRow("one layer") << harness::stackText({{{1, 2}, {3, 4}}}) << kOneLayer;
}

void TestStackViewer::refuses()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    if (!file.isEmpty())
        load(file);
    // The old text shows that the refusal replaces an earlier message rather than merely filling
    // an empty label.
    ui(app->t).lblErrors->setText(QStringLiteral("old"));
    ui(app->t).btnShowAxis->click();
    QCOMPARE(ui(app->t).lblErrors->text(), error);
    QCOMPARE(ui(app->t).lblWorking->text(), QStringLiteral("Idle..."));
    QVERIFY(!app->t->views3d().dialog());
}

void TestStackViewer::planesOfAStack_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("planes");
    QTest::addColumn<QSize>("size");
    // Sizes are width by height. XY planes are columns by rows, YZ planes layers by rows and XZ
    // planes columns by layers; the extent left over is the number of planes. For 2 layers, 3 rows
    // and 4 columns, YZ thus has 4 planes of 2 x 3.
    QTest::newRow("2 x 3 x 4: XY") << stack234() << "XY" << 2 << QSize(4, 3);
    QTest::newRow("2 x 3 x 4: YZ") << stack234() << "YZ" << 4 << QSize(2, 3);
    QTest::newRow("2 x 3 x 4: XZ") << stack234() << "XZ" << 3 << QSize(4, 2);
    // Two layers of a single element each, so a YZ plane is 2 wide and 1 high, an XZ plane 1 wide
    // and 2 high, and both families have just one plane.
    const QByteArray tiny = harness::stackText({{{5}}, {{-5}}});
    QTest::newRow("1 x 1 x 2: XY") << tiny << "XY" << 2 << QSize(1, 1);
    QTest::newRow("1 x 1 x 2: YZ") << tiny << "YZ" << 1 << QSize(2, 1);
    QTest::newRow("1 x 1 x 2: XZ") << tiny << "XZ" << 1 << QSize(1, 2);
    // A plane whose canvas has not quite its aspect ratio is shown at its size all the same, as a layer is.
    const QByteArray tall =
        harness::stackText(2, 101, 100, [](int l, int r, int c) { return l * 1000 + r + c; });
    QTest::newRow("2 x 101 x 100: XY at the plane's size") << tall << "XY" << 2 << QSize(100, 101);
}

void TestStackViewer::planesOfAStack()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(int, planes);
    QFETCH(QSize, size);
    load(file);
    // Uses the button instead of calling showAxis(), so the error and status labels of the main
    // window are covered as well.
    ui(app->t).btnShowAxis->click();
    QCOMPARE(ui(app->t).lblErrors->text(), QString());
    QCOMPARE(ui(app->t).lblWorking->text(), QStringLiteral("Idle..."));
    QDialog *dialog = app->t->views3d().dialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Axes"));

    const FamilyUi f = family(app->t, name);
    QCOMPARE(f.slider->minimum(), 1);
    QCOMPARE(f.slider->maximum(), planes);
    QCOMPARE(f.slider->value(), 1);
    QCOMPARE(f.counter->text(), QStringLiteral("1\\%1").arg(planes));
    QCOMPARE(f.view->styleSheet(), QStringLiteral("background: transparent"));
    QCOMPARE(f.view->scene(), f.scene);
    // Both stores hold all planes as soon as the viewer opens. Browsing and the grey toggle then
    // select among finished pictures.
    QCOMPARE(f.scene->pictureCount(PictureScene::Store::Color), planes);
    QCOMPARE(f.scene->pictureCount(PictureScene::Store::Gray), planes);
    for (int k = 0; k < planes; ++k) {
        QCOMPARE(f.scene->pictureAt(PictureScene::Store::Color, k).size(), size);
        QCOMPARE(f.scene->pictureAt(PictureScene::Store::Gray, k).size(), size);
    }
    QCOMPARE(QSize(f.scene->getOrigWidth(), f.scene->getOrigHeight()), size);
    QCOMPARE(f.scene->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    QCOMPARE(f.view->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    // The slider counts from 1 and the stores from 0, so slider value 1 shows picture 0.
    QCOMPARE(shownPicture(f), rgb(f.scene->pictureAt(PictureScene::Store::Color, 0)));

    StackDataGUI *viewer = viewerOf(app->t);
    // The three sizes are, in order, layers, rows and columns.
    QCOMPARE(viewer->stack_size_sz(), int(app->t->model()->stack()->count()));
    QCOMPARE(viewer->stack_size_sy(), app->t->model()->stack()->rows());
    QCOMPARE(viewer->stack_size_sx(), app->t->model()->stack()->cols());
    // The layer counts are compared first, so the loop below cannot index past the end of the
    // program's stack.
    QCOMPARE(viewer->matrix().layers.size(), app->t->model()->stack()->layers.size());
    for (std::size_t l = 0; l < viewer->matrix().layers.size(); ++l)
        QCOMPARE(viewer->matrix().layers[l].values, app->t->model()->stack()->layers[l].values);
}

void TestStackViewer::planesAreRenderedAsLayers()
{
    // Every plane's colour picture is the picture the image view would make of it as a layer.
    load(harness::stackText(5, 7, 9,
                            [](int l, int r, int c) { return (l * 131 + r * 17 + c * c * 3) % 97 - 40; }));
    app->t->views3d().showAxis();
    const core::ImageStack &stack = *app->t->model()->stack();
    for (const QString &name : {QStringLiteral("XY"), QStringLiteral("YZ"), QStringLiteral("XZ")}) {
        const FamilyUi f = family(app->t, name);
        for (int k = 0; k < core::planeCount(stack, familyOf(name)); ++k) {
            // Renders the plane independently of the viewer, using the function for whole layers,
            // and expects identical pixels.
            const QImage want = core::renderLayer(core::planeOf(stack, familyOf(name), k)).color;
            QCOMPARE(rgb(f.scene->pictureAt(PictureScene::Store::Color, k)), want);
        }
    }
}

void TestStackViewer::planeOrientation_data()
{
    // On the 2 x 3 x 4 stack holding 100 l + 10 r + c, the smallest element of a plane shows the first
    // colour of the map and the largest the last, at the places the family puts them.
    QTest::addColumn<QString>("name");
    // Counted from 1, as the slider does.
    QTest::addColumn<int>("plane");
    QTest::addColumn<QPoint>("smallest");
    QTest::addColumn<QPoint>("largest");
    QTest::newRow("XY layer 2: 100 at the top left, 123 at the bottom right")
        << "XY" << 2 << QPoint(0, 0) << QPoint(3, 2);
    // Column 2 has index 1, so its values are 100 l + 10 r + 1: the smallest, 1, is at layer 0,
    // row 0 and the largest, 121, at layer 1, row 2, which is x = 1, y = 2.
    QTest::newRow("YZ column 2: layers across, rows down") << "YZ" << 2 << QPoint(0, 0) << QPoint(1, 2);
    // Row 3 has index 2, so its values are 100 l + 20 + c: from 20 at the top left to 123 at layer
    // 1, column 3, which is x = 3, y = 1.
    QTest::newRow("XZ row 3: columns across, layers down") << "XZ" << 3 << QPoint(0, 0) << QPoint(3, 1);
}

void TestStackViewer::planeOrientation()
{
    QFETCH(QString, name);
    QFETCH(int, plane);
    QFETCH(QPoint, smallest);
    QFETCH(QPoint, largest);
    load(stack234());
    app->t->views3d().showAxis();
    const FamilyUi f = family(app->t, name);
    f.slider->setValue(plane);
    const QImage shown = shownPicture(f);
    const auto &map = core::viridisTable();
    // Each plane is scaled to its own range: the smallest value of XY layer 2 is 100, far from the
    // stack's minimum 0, and still gets the first colour.
    QCOMPARE(shown.pixel(smallest), map.front());
    QCOMPARE(shown.pixel(largest), map.back());
}

void TestStackViewer::browseToTheLastPlane_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("planes");
    QTest::newRow("XY") << "XY" << 2;
    QTest::newRow("YZ") << "YZ" << 4;
    QTest::newRow("XZ: the cut through the last row") << "XZ" << 3;
}

void TestStackViewer::browseToTheLastPlane()
{
    QFETCH(QString, name);
    QFETCH(int, planes);
    load(stack234());
    app->t->views3d().showAxis();
    const FamilyUi f = family(app->t, name);
    f.slider->setValue(f.slider->maximum());
    // Both %1 markers are filled by the one argument, which gives 4\4 for YZ.
    QCOMPARE(f.counter->text(), QStringLiteral("%1\\%1").arg(planes));
    QCOMPARE(shownPicture(f), rgb(f.scene->pictureAt(PictureScene::Store::Color, planes - 1)));
    // The check above ties the view to the store; this one ties it to a picture rendered from the
    // data, so a store in the wrong order is noticed too.
    QCOMPARE(shownPicture(f),
             core::renderLayer(core::planeOf(*app->t->model()->stack(), familyOf(name), planes - 1)).color);
    f.slider->setValue(1);
    QCOMPARE(f.counter->text(), QStringLiteral("1\\%1").arg(planes));
    QCOMPARE(shownPicture(f), rgb(f.scene->pictureAt(PictureScene::Store::Color, 0)));
}

void TestStackViewer::grayToggleAndBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("XY") << "XY";
    QTest::newRow("YZ") << "YZ";
    QTest::newRow("XZ") << "XZ";
}

void TestStackViewer::grayToggleAndBack()
{
    QFETCH(QString, name);
    // With 4 layers, 6 rows and 5 columns, each family has at least four planes, so slider value 2
    // is valid for all three.
    load(harness::stackText(4, 6, 5, [](int l, int r, int c) { return l * 30 + r * 5 + c; }));
    app->t->views3d().showAxis();
    const FamilyUi f = family(app->t, name);
    f.slider->setValue(2);
    const QImage colour = shownPicture(f);
    f.gray->setChecked(true);
    const QImage gray = shownPicture(f);
    QCOMPARE(gray.size(), colour.size());
    bool sawTwoLevels = false;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) {
            // The expected grey is computed from the colour picture shown before the toggle, pixel
            // by pixel.
            QCOMPARE(gray.pixel(x, y), StackDataGUI::getGrayValue(colour, x, y));
            // Guards the comparison against a picture of one uniform colour, which would say
            // little about the conversion.
            sawTwoLevels |= gray.pixel(x, y) != gray.pixel(0, 0);
        }
    QVERIFY(sawTwoLevels);
    QCOMPARE(f.counter->text(), QStringLiteral("2\\%1").arg(f.slider->maximum()));
    // Browsing keeps the grey choice.
    f.slider->setValue(1);
    QCOMPARE(shownPicture(f), rgb(f.scene->pictureAt(PictureScene::Store::Gray, 0)));
    f.slider->setValue(2);
    f.gray->setChecked(false);
    QCOMPARE(shownPicture(f), colour);
}

void TestStackViewer::factorThreeAndBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("XY") << "XY";
    QTest::newRow("YZ") << "YZ";
    QTest::newRow("XZ") << "XZ";
}

void TestStackViewer::factorThreeAndBack()
{
    QFETCH(QString, name);
    // Neighbouring elements differ by 7, 3 or 11 modulo 41 along the three axes, so adjacent
    // pixels have different values and blending between them would show.
    load(harness::stackText(6, 9, 13, [](int l, int r, int c) { return (l * 7 + r * 3 + c * 11) % 41; }));
    app->t->views3d().showAxis();
    const FamilyUi f = family(app->t, name);
    // Index 1 is the plane that slider value 2 shows. The copy is taken before enlarging, to serve
    // as the reference for both directions.
    const QImage base = f.scene->pictureAt(PictureScene::Store::Color, 1);
    const QSize size = base.size();
    f.slider->setValue(2);
    f.factor->setValue(3);
    // For XY, 13 columns by 9 rows become a scene of 39 x 27.
    QCOMPARE(f.scene->sceneRect(), QRectF(0, 0, 3 * size.width(), 3 * size.height()));
    QCOMPARE(f.view->sceneRect(), f.scene->sceneRect());
    // The original size stays that of the zoom-1 picture, although the scene has grown.
    QCOMPARE(QSize(f.scene->getOrigWidth(), f.scene->getOrigHeight()),
             f.scene->pictureAt(PictureScene::Store::Color, 0).size());
    verifySharpSquares(sceneImage(f.scene), base, 3);
    // The grey picture must take over the current factor; toggling does not reset it to 1.
    f.gray->setChecked(true);
    verifySharpSquares(sceneImage(f.scene), f.scene->pictureAt(PictureScene::Store::Gray, 1), 3);
    f.gray->setChecked(false);
    f.factor->setValue(1);
    QCOMPARE(f.scene->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    QCOMPARE(f.view->sceneRect(), f.scene->sceneRect());
    QCOMPARE(sceneImage(f.scene), rgb(base));
    // The stores keep their zoom-1 pictures throughout.
    QCOMPARE(f.scene->pictureAt(PictureScene::Store::Color, 1).size(), size);
}

// With a single value there is no range to scale by. The expected result is the first colour of
// the map everywhere, and its grey level in the grey store.
void TestStackViewer::allValuesEqual()
{
    load(harness::stackText(3, 4, 5, [](int, int, int) { return 42; }));
    app->t->views3d().showAxis();
    const QRgb first = core::viridisTable().front();
    const int level = core::sliceGrayLevel(first);
    for (const QString &name : {QStringLiteral("XY"), QStringLiteral("YZ"), QStringLiteral("XZ")}) {
        const FamilyUi f = family(app->t, name);
        // The slider's maximum equals the number of planes, so k runs over all indices of the
        // stores.
        for (int k = 0; k < f.slider->maximum(); ++k) {
            const QImage c = rgb(f.scene->pictureAt(PictureScene::Store::Color, k));
            const QImage g = rgb(f.scene->pictureAt(PictureScene::Store::Gray, k));
            for (int y = 0; y < c.height(); ++y)
                for (int x = 0; x < c.width(); ++x) {
                    QCOMPARE(c.pixel(x, y), first);
                    QCOMPARE(g.pixel(x, y), qRgb(level, level, level));
                }
        }
    }
}

void TestStackViewer::openingClosesThePlotWindows()
{
    load(harness::stackText(2, 4, 4, [](int l, int r, int c) { return l + r + c; }));
    // A QPointer becomes null when its widget is destroyed, so the list can be examined safely
    // after the windows have been deleted.
    QList<QPointer<QWidget>> open;
    PlotWindow *histogram = plots::histogramWindow(QStringLiteral("Histogram 0"), QStringLiteral("ROI 0"),
                                                   core::histogram10({1, 2, 3}), {});
    PlotWindow *profile = plots::profileWindow(QStringLiteral("Cross Section Plot 0"), QStringLiteral("line"),
                                               {0, 1}, {5, 6}, {});
    histogram->show();
    profile->show();
    open << histogram << profile;
    // The surface window needs OpenGL. Without it the test goes on with the two plots that do not.
    if (views3d::openGlAvailable()) {
        app->t->views3d().createSurface();
        QCOMPARE(PlotWindowBase::windows().size(), 3);
        open << PlotWindowBase::windows().back();
    }
    // Shows that the windows were really open, so their absence afterwards is the work of
    // showAxis().
    for (const QPointer<QWidget> &w : open)
        QVERIFY(w->isVisible());

    app->t->views3d().showAxis();
    QVERIFY(app->t->views3d().dialog());
    // Directly after opening, a window may already be destroyed or may be hidden and waiting for
    // its deferred deletion; both count as closed.
    for (const QPointer<QWidget> &w : open)
        QVERIFY(!w || !w->isVisible());
    // Carries out the pending deletions, after which every pointer has to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget> &w : open)
        QVERIFY(w.isNull());
    QVERIFY(PlotWindowBase::windows().isEmpty());
    // Skips at the end, so the checks on the histogram and the profile have already run and the
    // report still tells that the surface was not covered.
    if (!views3d::openGlAvailable())
        QSKIP("No OpenGL here: the surface plot window was left out.");
}

void TestStackViewer::theNextViewerReplacesThePrevious()
{
    load(stack234());
    app->t->views3d().showAxis();
    QPointer<QDialog> first = app->t->views3d().dialog();
    QPointer<StackDataGUI> firstViewer = viewerOf(app->t);
    QVERIFY(first && first->isVisible());
    app->t->views3d().showAxis();
    // The previous dialog and its viewer are gone as soon as the second call returns; no deferred
    // deletions are sent in between.
    QVERIFY(first.isNull());
    QVERIFY(firstViewer.isNull());
    QVERIFY(app->t->views3d().dialog() && app->t->views3d().dialog()->isVisible());

    // The viewer keeps its own copy: a new image in the main window changes nothing in it.
    const QImage before = rgb(viewerOf(app->t)->sceneXY()->pictureAt(PictureScene::Store::Color, 1));
    load(harness::stackText({{{9, 9}, {9, 1}}, {{1, 1}, {1, 1}}}));
    QVERIFY(app->t->views3d().dialog());
    // The new image has two rows, while the viewer still holds the three of the stack it was
    // opened with.
    QCOMPARE(viewerOf(app->t)->matrix().rows(), 3);
    QCOMPARE(rgb(viewerOf(app->t)->sceneXY()->pictureAt(PictureScene::Store::Color, 1)), before);

    // Closed by the user, it goes away with its pictures.
    QPointer<QDialog> second = app->t->views3d().dialog();
    // Unlike replacement, closing by the user may leave the deletion to the event loop, so the
    // deferred deletions are sent before checking.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(second.isNull());
    QVERIFY(!app->t->views3d().dialog());
}

void TestStackViewer::pointerInputDoesNothing()
{
    load(stack234());
    app->t->views3d().showAxis();
    StackDataGUI *viewer = viewerOf(app->t);
    for (PictureScene *scene : {viewer->sceneXY(), viewer->sceneYZ(), viewer->sceneXZ()}) {
        // A click or move that drew something into the scene would change this number.
        const int items = scene->items().size();
        // value(0) gives null if the scene has no view, where direct indexing would be an error;
        // the next line then reports it.
        QGraphicsView *view = scene->views().value(0);
        QVERIFY(view);
        // Two clicks at different points, then a move, cover input that would start, finish or
        // preview a selection.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(view->viewport(), QPoint(1, 1));
        QCOMPARE(scene->items().size(), items);
    }
    // The position label belongs to the main window and must not follow the pointer over the
    // viewer's scenes.
    QCOMPARE(ui(app->t).lblMousePos->text(), QStringLiteral("x = 0, y = 0"));
}

// Written out instead of using QTEST_MAIN, because the environment variable has to be set before
// the application object exists. The return value is nonzero when a test fails.
int main(int argc, char **argv)
{
    // The surface plot among the windows that opening the viewer closes draws with Mesa's software OpenGL.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication application(argc, argv);
    TestStackViewer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stackviewer.moc"
