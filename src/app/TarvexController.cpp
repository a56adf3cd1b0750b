#include "app/TarvexController.h"

#include "app/CrossSectionPanel.h"
#include "app/DataTable.h"
#include "app/EditHistory.h"
#include "app/FileDrop.h"
#include "app/ImageWindows.h"
#include "app/RoiPanel.h"
#include "app/ScaleBarPanel.h"
#include "app/StatusLine.h"
#include "app/ThresholdPanel.h"
#include "app/Views3dPanel.h"
#include "commands/CommandGuard.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneV.h"
#include "ui_Tarvex.h"

#include <QMainWindow>
#include <QThread>

Tarvex::Tarvex(QMainWindow *mainWindow)
    : QObject(mainWindow), ui(std::make_unique<Ui_MainWindow>()), window(mainWindow)
{
    ui->setupUi(mainWindow);
    m_model = new MeasurementModel(this);
    m_status = std::make_unique<StatusLine>(ui->lblWorking, ui->lblErrors);
    m_history = new EditHistory(*m_model, mainWindow, *m_status, this);
    // The scene follows the model first: every other view of a change sees the picture and the items of it.
    m_scene = new GraphicsSceneV(this);
    m_scene->setModel(m_model);
    const int cores = std::max(1, QThread::idealThreadCount());
    const PanelContext context{*m_model, *m_history, *m_scene, *m_status, *ui->twViewStat, cores};
    m_rois = std::make_unique<RoiPanel>(
        RoiPanel::Widgets{ui->btnAddROI,
                          ui->cbROI,
                          ui->btnDeleteROI,
                          ui->btnUp,
                          ui->btnDown,
                          ui->btnLeft,
                          ui->btnRight,
                          ui->dbShift,
                          ui->btnCopyROI,
                          ui->btnSaveROI,
                          ui->btnLoadROI,
                          ui->btnSetBackground,
                          ui->txtBackground,
                          ui->btnExport,
                          ui->btnHist,
                          {ui->tblROI, ui->tblROITabStat, ui->tblAvgStat, ui->tblROIStatistic}},
        context);
    m_lines = std::make_unique<CrossSectionPanel>(
        CrossSectionPanel::Widgets{ui->btnAddCrossSec, ui->btnDeleteCrossSec, ui->btnCreateCrossChart,
                                   ui->tblCrossSec},
        context);
    m_scaleBar =
        std::make_unique<ScaleBarPanel>(ScaleBarPanel::Widgets{ui->cbScale, ui->dbScale, ui->ibScaleLength,
                                                               ui->cbScalePos, ui->gvScalebarTop, ui->gvView},
                                        context);
    m_threshold = std::make_unique<ThresholdPanel>(
        ThresholdPanel::Widgets{ui->btnThresh, ui->btnCanny, ui->btnDetectROI, ui->ibThresh, ui->ibLower,
                                ui->ibUpper, ui->ibGDim, ui->dbGSig, ui->ibThreshDetect, ui->ibMinWidth,
                                ui->ibMinHeight},
        context, [this] { changeViewClicked(); });
    m_views3d = std::make_unique<Views3dPanel>(
        Views3dPanel::Widgets{ui->btnShowAxis, ui->btnSurface, ui->btnRender, ui->lbl3DThreshlower,
                              ui->lbl3DThreshUpper, ui->ib3DThreshLower, ui->ib3DThreshUpper},
        context, window);
    ui->txtBackground->setPlainText(m_model->backgroundText());
    setButtonAction();
    addKeys();

    // The slider, its label and the zoom box show the model's layer and zoom.
    connect(m_model, &MeasurementModel::layerChanged, this, &Tarvex::showLayerNumber);
    connect(m_model, &MeasurementModel::stackChanged, this, &Tarvex::showStackLayers);
    connect(m_model, &MeasurementModel::ratioChanged, this, &Tarvex::showRatio);

    // The position label follows the pointer whenever it is over the image, not only while a button is
    // held: the view has to pass plain moves on to the scene.
    ui->gvView->setMouseTracking(true);
    ui->gvView->viewport()->setMouseTracking(true);

    // A file dropped anywhere on the window loads as if chosen in the load dialog. The graphics views take
    // drops themselves by default; they leave them to the window instead.
    for (QWidget *w : {static_cast<QWidget *>(ui->gvView), ui->gvView->viewport(),
                       static_cast<QWidget *>(ui->gvScalebarTop), ui->gvScalebarTop->viewport()})
        w->setAcceptDrops(false);
    mainWindow->setAcceptDrops(true);
    mainWindow->installEventFilter(
        new FileDropFilter(this, commands::guarded(this, &Tarvex::filesDropped, *m_status)));
}

// The image windows of the edge inspection end with the program.
Tarvex::~Tarvex()
{
    imagewindows::closeAll();
}

void Tarvex::setButtonAction()
{
    m_rois->restartNumbering();
    m_lines->restartNumbering();
    commands::Reporter &status = *m_status;
    // A second call must not run every command twice per click.
    if (!buttonsWired) {
        buttonsWired = true;
        commands::wire(ui->btnLoadImage, &QPushButton::clicked, this, &Tarvex::loadImageClicked, status);
        commands::wire(ui->cbView, &QCheckBox::stateChanged, this, &Tarvex::changeViewClicked, status);
        commands::wire(ui->ibImgScale, QOverload<int>::of(&QSpinBox::valueChanged), this,
                       &Tarvex::changeViewScale, status);
        commands::wire(ui->hSbImages, &QScrollBar::valueChanged, this, &Tarvex::imgScaleBarChanged, status);
        Communicate *hub = m_scene->c();
        commands::wire(hub, &Communicate::mouseMove, this, &Tarvex::setMouseMovement, status);
        commands::wire(hub, &Communicate::setWorking, m_status.get(), &StatusLine::workingNow, status);
        commands::wire(hub, &Communicate::setIdle, m_status.get(), &StatusLine::idleNow, status);
    }
    for (Panel *panel : std::initializer_list<Panel *>{m_rois.get(), m_lines.get(), m_scaleBar.get(),
                                                       m_threshold.get(), m_views3d.get()})
        panel->wireOnce();
}
