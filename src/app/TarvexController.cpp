#include "app/TarvexController.h"

#include "app/CommandGuard.h"
#include "app/DataTable.h"
#include "app/FileDrop.h"
#include "app/ImageWindows.h"
#include "app/Texts.h"
#include "model/MeasurementModel.h"
#include "scene/GraphicsSceneScale.h"
#include "scene/GraphicsSceneV.h"
#include "stats/Rounding.h"
#include "ui_Tarvex.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QThread>

Tarvex::Tarvex(QMainWindow *mainWindow)
    : QObject(mainWindow), ui(std::make_unique<Ui_MainWindow>()), window(mainWindow)
{
    ui->setupUi(mainWindow);
    m_model = new MeasurementModel(this);
    m_scene = new GraphicsSceneV(this);
    m_scene->setModel(m_model);
    m_sceneScale = new GraphicsSceneScale(this);
    ui->gvScalebarTop->setScene(m_sceneScale);
    ui->gvScalebarTop->setSceneRect(0, 0, 791, 41);
    m_numCores = std::max(1, QThread::idealThreadCount());
    m_useThresh = false;
    ui->txtBackground->setPlainText(m_model->backgroundText());
    setButtonAction();

    // The position label follows the pointer whenever it is over the image, not only while a button is
    // held: the view has to pass plain moves on to the scene.
    ui->gvView->setMouseTracking(true);
    ui->gvView->viewport()->setMouseTracking(true);

    Communicate *hub = m_scene->c();
    commands::wire(hub, &Communicate::createROI, this, &Tarvex::roiDrawn);
    commands::wire(hub, &Communicate::noROI, this, &Tarvex::refreshRoiAndStat);
    commands::wire(m_model, &MeasurementModel::roiAdded, this, &Tarvex::roiAdded);
    // The slider shows the model's layer; it is connected first, so that every handler of the slider
    // reads the new layer.
    m_model->setLayer(ui->hSbImages->value() - 1);
    connect(ui->hSbImages, &QScrollBar::valueChanged, m_model, [this](int v) { m_model->setLayer(v - 1); });
    connect(ui->txtBackground, &QTextEdit::textChanged, m_model,
            [this] { m_model->setBackgroundText(ui->txtBackground->toPlainText()); });
    commands::wire(hub, &Communicate::setBackground, this, &Tarvex::setBackground);
    commands::wire(hub, &Communicate::crossSection, this, &Tarvex::crossSection);
    commands::wire(hub, &Communicate::mouseMove, this, &Tarvex::setMouseMovement);
    commands::wire(hub, &Communicate::setWorking, this, &Tarvex::setStatusWorkingAndProcess);
    commands::wire(hub, &Communicate::setIdle, this, &Tarvex::setStatusIdleAndProcess);
    commands::wire(m_sceneScale->c(), &Communicate::scaleWarning, this, &Tarvex::scaleWarning);
    commands::wire(m_sceneScale->c(), &Communicate::scalebarChangePosition, this,
                   &Tarvex::changeViewPosition);

#ifndef Q_OS_WIN
    ui->btnRender->hide();
    ui->lbl3DThreshlower->hide();
    ui->lbl3DThreshUpper->hide();
    ui->ib3DThreshLower->hide();
    ui->ib3DThreshUpper->hide();
#endif

    // A file dropped anywhere on the window loads as if chosen in the load dialog. The graphics views take
    // drops themselves by default; they leave them to the window instead.
    for (QWidget *w : {static_cast<QWidget *>(ui->gvView), ui->gvView->viewport(),
                       static_cast<QWidget *>(ui->gvScalebarTop), ui->gvScalebarTop->viewport()})
        w->setAcceptDrops(false);
    mainWindow->setAcceptDrops(true);
    mainWindow->installEventFilter(new FileDropFilter(this, commands::guarded(this, &Tarvex::filesDropped)));
}

// The image windows of the edge inspection end with the program.
Tarvex::~Tarvex()
{
    imagewindows::closeAll();
}

void Tarvex::setButtonAction()
{
    m_cnt = 0;
    m_cntCross = 0;
    if (buttonsWired)
        return; // a second call must not run every command twice per click
    buttonsWired = true;
    commands::wire(ui->btnSetBackground, &QPushButton::clicked, this, &Tarvex::setBackgroundClicked);
    commands::wire(ui->btnLoadImage, &QPushButton::clicked, this, &Tarvex::loadImageClicked);
    commands::wire(ui->btnAddROI, &QPushButton::clicked, this, &Tarvex::addClicked);
    commands::wire(ui->btnDeleteROI, &QPushButton::clicked, this, &Tarvex::deleteClicked);
    commands::wire(ui->btnUp, &QPushButton::clicked, this, &Tarvex::shiftUpClicked);
    commands::wire(ui->btnDown, &QPushButton::clicked, this, &Tarvex::shiftDownClicked);
    commands::wire(ui->btnLeft, &QPushButton::clicked, this, &Tarvex::shiftLeftClicked);
    commands::wire(ui->btnRight, &QPushButton::clicked, this, &Tarvex::shiftRightClicked);
    commands::wire(ui->btnCopyROI, &QPushButton::clicked, this, &Tarvex::copyROIClicked);
    commands::wire(ui->btnDetectROI, &QPushButton::clicked, this, &Tarvex::detectROIClicked);
    commands::wire(ui->tblAvgStat, &DataTable::itemSelectionChanged, this, &Tarvex::RoiChangeClicked);
    commands::wire(ui->cbROI, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Tarvex::cbChange);
    commands::wire(ui->cbScalePos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &Tarvex::scalePosChange);
    commands::wire(ui->btnSaveROI, &QPushButton::clicked, this, &Tarvex::saveROIClicked);
    commands::wire(ui->btnLoadROI, &QPushButton::clicked, this, &Tarvex::loadROIClicked);
    commands::wire(ui->btnHist, &QPushButton::clicked, this, &Tarvex::createHistClicked);
    commands::wire(ui->btnSurface, &QPushButton::clicked, this, &Tarvex::createSurfaceClicked);
    commands::wire(ui->btnExport, &QPushButton::clicked, this, &Tarvex::exportStatClicked);
    commands::wire(ui->cbView, &QCheckBox::stateChanged, this, &Tarvex::changeViewClicked);
    commands::wire(ui->cbScale, &QCheckBox::stateChanged, this, &Tarvex::ScaleVisibilityClicked);
    commands::wire(ui->btnAddCrossSec, &QPushButton::clicked, this, &Tarvex::crossSectionClicked);
    commands::wire(ui->btnCreateCrossChart, &QPushButton::clicked, this, &Tarvex::createCrossSecPlotClicked);
    commands::wire(ui->btnDeleteCrossSec, &QPushButton::clicked, this, &Tarvex::deleteCrossSectionClicked);
    commands::wire(ui->btnCanny, &QPushButton::clicked, this, &Tarvex::changeEdge);
    commands::wire(ui->cbScale, &QCheckBox::clicked, this, &Tarvex::setCbScaleErrorMessage);
    commands::wire(ui->dbScale, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                   &Tarvex::scaleValuesChanged);
    commands::wire(ui->ibImgScale, QOverload<int>::of(&QSpinBox::valueChanged), this,
                   &Tarvex::changeViewScale);
    commands::wire(ui->ibScaleLength, QOverload<int>::of(&QSpinBox::valueChanged), this,
                   &Tarvex::scaleValuesChanged);
    commands::wire(ui->btnThresh, &QPushButton::clicked, this, &Tarvex::createThreshClicked);
    commands::wire(ui->btnShowAxis, &QPushButton::clicked, this, &Tarvex::showAxis);
    commands::wire(ui->btnRender, &QPushButton::clicked, this, &Tarvex::render3D);
}

void Tarvex::setStatusWorking()
{
    ui->lblWorking->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    ui->lblWorking->setText(T("Working..."));
}

void Tarvex::setStatusIdle()
{
    ui->lblWorking->setStyleSheet(QStringLiteral("color: rgb(0,170,0)"));
    ui->lblWorking->setText(T("Idle..."));
}

// The scene asks for these while it handles a press: the label is repainted at once instead of letting
// the event loop run inside the scene's handler.
void Tarvex::setStatusWorkingAndProcess()
{
    setStatusWorking();
    ui->lblWorking->repaint();
}

void Tarvex::setStatusIdleAndProcess()
{
    setStatusIdle();
    ui->lblWorking->repaint();
}

void Tarvex::resetErrorMessage()
{
    ui->lblErrors->setText(QString());
}

void Tarvex::setError(const QString &sentence)
{
    ui->lblErrors->setText(sentence);
}

int Tarvex::ratio() const
{
    return m_model->ratio();
}

const core::ImageStack *Tarvex::data() const
{
    return m_model->stack();
}

bool Tarvex::requireData()
{
    if (data())
        return true;
    setError(T(msg::noData));
    return false;
}

int Tarvex::stack_size_sy() const
{
    return data() ? data()->rows() : 0;
}

int Tarvex::stack_size_sx() const
{
    return data() ? data()->cols() : 0;
}

double Tarvex::sceneWidth() const
{
    return m_scene->getOrigWidth();
}

double Tarvex::sceneHeight() const
{
    return m_scene->getOrigHeight();
}

int Tarvex::getScbVal() const
{
    return m_model->layer();
}

void Tarvex::getOriginalCoord(QVector<double> &coord) const
{
    for (double &v : coord)
        v = core::sceneToOriginal(v, ratio());
}
