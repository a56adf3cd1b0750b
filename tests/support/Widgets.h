/*
 * Resolves a main window's widgets once into a struct of typed pointers, so calling code uses
 * compiler-checked member names instead of string lookups. A caller passes a controller to ui(),
 * which returns a Widgets by value; its constructor takes the controller's main window and runs a
 * named child search for each field. The pointers are borrowed from the window's object tree, so a
 * Widgets must not be used once that window is destroyed. A new widget needs both a field and a
 * matching find line, because a field without a lookup silently stays null.
 */
#pragma once
// The widgets of the main window, found by their object names, as tests and benchmarks reach them.

#include "app/CrossSectionPanel.h"
#include "app/DataTable.h"
#include "app/EditHistory.h"
#include "app/RoiPanel.h"
#include "app/ScaleBarPanel.h"
#include "app/StatusLine.h"
#include "app/TarvexController.h"
#include "app/ThresholdPanel.h"
#include "app/Views3dPanel.h"
#include "image/LayerPictures.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneScale.h"
#include "scene/GraphicsSceneV.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QtGlobal>

namespace harness {

/// Every widget of the main window under its object name; a missing name stops the program.
struct Widgets {
    // The declared pointer type is part of the lookup, since find() deduces the class to search
    // for from it. When a widget changes class in the window, its field here has to change too, or
    // the search no longer matches. The null defaults last only until the constructor body has
    // run.
    QTabWidget *twButtons = nullptr;
    QPushButton *btnLoadImage = nullptr;
    QLabel *lblImageScale = nullptr;
    QSpinBox *ibImgScale = nullptr;
    QPushButton *btnSurface = nullptr;
    QPushButton *btnThresh = nullptr;
    QLabel *lblThresh = nullptr;
    QSpinBox *ibThresh = nullptr;
    QPushButton *btnCanny = nullptr;
    QLabel *lblLower = nullptr;
    QLabel *lblUpper = nullptr;
    QSpinBox *ibLower = nullptr;
    QSpinBox *ibUpper = nullptr;
    QLabel *lblGDim = nullptr;
    QLabel *lblGDim_2 = nullptr;
    QSpinBox *ibGDim = nullptr;
    QDoubleSpinBox *dbGSig = nullptr;
    QPushButton *btnShowAxis = nullptr;
    QLabel *lbl3DThreshlower = nullptr;
    QLabel *lbl3DThreshUpper = nullptr;
    QSpinBox *ib3DThreshLower = nullptr;
    QSpinBox *ib3DThreshUpper = nullptr;
    QPushButton *btnRender = nullptr;
    QGroupBox *gbROI = nullptr;
    QPushButton *btnAddROI = nullptr;
    QPushButton *btnDeleteROI = nullptr;
    QPushButton *btnLoadROI = nullptr;
    QPushButton *btnSaveROI = nullptr;
    QComboBox *cbROI = nullptr;
    QPushButton *btnCopyROI = nullptr;
    QPushButton *btnDetectROI = nullptr;
    QLabel *lblThresh_Detect = nullptr;
    QSpinBox *ibThreshDetect = nullptr;
    QLabel *lblMinWidth = nullptr;
    QLabel *lblMinHeight = nullptr;
    QSpinBox *ibMinWidth = nullptr;
    QSpinBox *ibMinHeight = nullptr;
    QGroupBox *gbShift = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnLeft = nullptr;
    QPushButton *btnRight = nullptr;
    QLabel *lblOffset = nullptr;
    // Go by the declared type, not the prefix: dbGSig and dbScale are QDoubleSpinBox, while this
    // one is a QSpinBox and so holds whole numbers.
    QSpinBox *dbShift = nullptr;
    QGroupBox *gbBack = nullptr;
    QPushButton *btnSetBackground = nullptr;
    QLabel *lblBack = nullptr;
    QTextEdit *txtBackground = nullptr;
    QGroupBox *gbScale = nullptr;
    QDoubleSpinBox *dbScale = nullptr;
    QLabel *lblScale = nullptr;
    QSpinBox *ibScaleLength = nullptr;
    QLabel *lblPosition = nullptr;
    QComboBox *cbScalePos = nullptr;
    // A check box, although cbROI and cbScalePos with the same prefix are combo boxes.
    QCheckBox *cbScale = nullptr;
    QLabel *lblScaleShow = nullptr;
    QGroupBox *gbROIStat = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnHist = nullptr;
    QGroupBox *gbCrossSections = nullptr;
    QPushButton *btnAddCrossSec = nullptr;
    QPushButton *btnDeleteCrossSec = nullptr;
    QPushButton *btnCreateCrossChart = nullptr;
    QTabWidget *twViewStat = nullptr;
    QLabel *lblImageNr = nullptr;
    QScrollBar *hSbImages = nullptr;
    QCheckBox *cbView = nullptr;
    QGraphicsView *gvView = nullptr;
    QGraphicsView *gvScalebarTop = nullptr;
    QLabel *lblMousePos = nullptr;
    QLabel *lblGuiStat = nullptr;
    QLabel *lblWorking = nullptr;
    QLabel *lblROIs = nullptr;
    DataTable *tblROI = nullptr;
    QLabel *lblCrossSec = nullptr;
    DataTable *tblCrossSec = nullptr;
    QLabel *lblROIs_2 = nullptr;
    DataTable *tblROITabStat = nullptr;
    QLabel *lblRoiAvgStat = nullptr;
    DataTable *tblAvgStat = nullptr;
    QLabel *lblRoiAvgStat_2 = nullptr;
    DataTable *tblROIStatistic = nullptr;
    QLabel *lblErrors = nullptr;

    // The controller must not be null and its main window must already hold its child widgets,
    // because the search happens right here and is not repeated later. The const applies to the
    // controller only; the widgets reached through it can be changed and clicked.
    explicit Widgets(const Tarvex *t)
    {
        QMainWindow *w = t->mainWindow();
        // The order of the lookups has no effect on the result; it only decides which name is
        // reported first when several are missing.
        find(w, twButtons, "twButtons");
        find(w, btnLoadImage, "btnLoadImage");
        find(w, lblImageScale, "lblImageScale");
        find(w, ibImgScale, "ibImgScale");
        find(w, btnSurface, "btnSurface");
        find(w, btnThresh, "btnThresh");
        find(w, lblThresh, "lblThresh");
        find(w, ibThresh, "ibThresh");
        find(w, btnCanny, "btnCanny");
        find(w, lblLower, "lblLower");
        find(w, lblUpper, "lblUpper");
        find(w, ibLower, "ibLower");
        find(w, ibUpper, "ibUpper");
        find(w, lblGDim, "lblGDim");
        find(w, lblGDim_2, "lblGDim_2");
        find(w, ibGDim, "ibGDim");
        find(w, dbGSig, "dbGSig");
        find(w, btnShowAxis, "btnShowAxis");
        // Object names are compared exactly, including case, so the small l in "lower" must stay
        // as it is in the window, even though the neighbour is spelled with a capital U.
        find(w, lbl3DThreshlower, "lbl3DThreshlower");
        find(w, lbl3DThreshUpper, "lbl3DThreshUpper");
        find(w, ib3DThreshLower, "ib3DThreshLower");
        find(w, ib3DThreshUpper, "ib3DThreshUpper");
        find(w, btnRender, "btnRender");
        find(w, gbROI, "gbROI");
        find(w, btnAddROI, "btnAddROI");
        find(w, btnDeleteROI, "btnDeleteROI");
        find(w, btnLoadROI, "btnLoadROI");
        find(w, btnSaveROI, "btnSaveROI");
        find(w, cbROI, "cbROI");
        find(w, btnCopyROI, "btnCopyROI");
        find(w, btnDetectROI, "btnDetectROI");
        find(w, lblThresh_Detect, "lblThresh_Detect");
        find(w, ibThreshDetect, "ibThreshDetect");
        find(w, lblMinWidth, "lblMinWidth");
        find(w, lblMinHeight, "lblMinHeight");
        find(w, ibMinWidth, "ibMinWidth");
        find(w, ibMinHeight, "ibMinHeight");
        find(w, gbShift, "gbShift");
        find(w, btnUp, "btnUp");
        find(w, btnDown, "btnDown");
        find(w, btnLeft, "btnLeft");
        find(w, btnRight, "btnRight");
        find(w, lblOffset, "lblOffset");
        find(w, dbShift, "dbShift");
        find(w, gbBack, "gbBack");
        find(w, btnSetBackground, "btnSetBackground");
        find(w, lblBack, "lblBack");
        find(w, txtBackground, "txtBackground");
        find(w, gbScale, "gbScale");
        find(w, dbScale, "dbScale");
        find(w, lblScale, "lblScale");
        find(w, ibScaleLength, "ibScaleLength");
        find(w, lblPosition, "lblPosition");
        find(w, cbScalePos, "cbScalePos");
        find(w, cbScale, "cbScale");
        find(w, lblScaleShow, "lblScaleShow");
        find(w, gbROIStat, "gbROIStat");
        find(w, btnExport, "btnExport");
        find(w, btnHist, "btnHist");
        find(w, gbCrossSections, "gbCrossSections");
        find(w, btnAddCrossSec, "btnAddCrossSec");
        find(w, btnDeleteCrossSec, "btnDeleteCrossSec");
        find(w, btnCreateCrossChart, "btnCreateCrossChart");
        find(w, twViewStat, "twViewStat");
        find(w, lblImageNr, "lblImageNr");
        find(w, hSbImages, "hSbImages");
        find(w, cbView, "cbView");
        find(w, gvView, "gvView");
        find(w, gvScalebarTop, "gvScalebarTop");
        find(w, lblMousePos, "lblMousePos");
        find(w, lblGuiStat, "lblGuiStat");
        find(w, lblWorking, "lblWorking");
        find(w, lblROIs, "lblROIs");
        find(w, tblROI, "tblROI");
        find(w, lblCrossSec, "lblCrossSec");
        find(w, tblCrossSec, "tblCrossSec");
        find(w, lblROIs_2, "lblROIs_2");
        find(w, tblROITabStat, "tblROITabStat");
        find(w, lblRoiAvgStat, "lblRoiAvgStat");
        find(w, tblAvgStat, "tblAvgStat");
        find(w, lblRoiAvgStat_2, "lblRoiAvgStat_2");
        find(w, tblROIStatistic, "tblROIStatistic");
        find(w, lblErrors, "lblErrors");
    }

private:
    // T is deduced from the field passed as `out`, so a call needs no explicit template argument
    // and cannot store a widget of the wrong class.
    template <typename T> static void find(QMainWindow *w, T *&out, const char *name)
    {
        // findChild searches recursively by default, so widgets nested in tabs and group boxes are
        // found from the window itself. If two children shared a name and class, just one of them
        // would be returned, so names have to be unique per class.
        out = w->findChild<T *>(QLatin1String(name));
        // The result is also null when the name exists on an object of another class, so this
        // message can mean a wrong field type as well as a wrong name. qFatal ends the process,
        // which is why users of Widgets need no null checks.
        if (!out)
            qFatal("The main window has no widget named %s", name);
    }
};

/// The widgets of the main window behind controller `t`.
inline Widgets ui(const Tarvex *t)
{
    // Each call repeats the whole set of searches, so keep the returned struct in a local variable
    // rather than calling ui() inside a loop. Copying it copies pointers, not widgets.
    return Widgets(t);
}

} // namespace harness

using harness::ui;
