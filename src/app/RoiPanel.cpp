// The ROI commands: drawing, choosing the kind, deleting, shifting and copying ROIs; their files; the
// background level; the statistics export and the histogram.
#include "app/RoiPanel.h"

#include "app/DataTable.h"
#include "app/EditHistory.h"
#include "app/PlotWindow.h"
#include "app/StatusLine.h"
#include "app/Texts.h"
#include "model/MeasurementModel.h"
#include "roi/RoiFile.h"
#include "roi/Shift.h"
#include "scene/GraphicsSceneV.h"
#include "stats/ExportFile.h"
#include "stats/Histogram.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

#include <cstdint>
#include <memory>
#include <optional>

RoiPanel::RoiPanel(const Widgets &widgets, const PanelContext &context)
    : Panel(context), w(widgets), roiTables(widgets.tables, context.model, context.status)
{
    // The background box shows the model's level, also after an undo.
    connect(&ctx.model, &MeasurementModel::backgroundChanged, this, &RoiPanel::showBackground);
}

void RoiPanel::wireControls()
{
    wire(w.btnSetBackground, &QPushButton::clicked, &RoiPanel::setBackgroundClicked);
    wire(w.btnAddROI, &QPushButton::clicked, &RoiPanel::addClicked);
    wire(w.btnDeleteROI, &QPushButton::clicked, &RoiPanel::deleteClicked);
    wire(w.btnUp, &QPushButton::clicked, &RoiPanel::shiftUpClicked);
    wire(w.btnDown, &QPushButton::clicked, &RoiPanel::shiftDownClicked);
    wire(w.btnLeft, &QPushButton::clicked, &RoiPanel::shiftLeftClicked);
    wire(w.btnRight, &QPushButton::clicked, &RoiPanel::shiftRightClicked);
    wire(w.btnCopyROI, &QPushButton::clicked, &RoiPanel::copyROIClicked);
    wire(w.cbROI, QOverload<int>::of(&QComboBox::currentIndexChanged), &RoiPanel::cbChange);
    wire(w.btnSaveROI, &QPushButton::clicked, &RoiPanel::saveROIClicked);
    wire(w.btnLoadROI, &QPushButton::clicked, &RoiPanel::loadROIClicked);
    wire(w.btnHist, &QPushButton::clicked, &RoiPanel::createHistClicked);
    wire(w.btnExport, &QPushButton::clicked, &RoiPanel::exportStatClicked);
    wire(w.txtBackground, &QTextEdit::textChanged, &RoiPanel::typedBackground);
    // The scene's gestures.
    Communicate *hub = ctx.scene.c();
    wire(hub, &Communicate::createROI, &RoiPanel::roiDrawn);
    wire(hub, &Communicate::noROI, &RoiPanel::noRoiDrawn);
    wire(hub, &Communicate::setBackground, &RoiPanel::setBackground);
}

namespace {

/// The kind chosen in the kind box, whose items are the kinds' names.
ROIType chosenKind(const QComboBox *box)
{
    return roiTypeNamed(box->currentText().toStdString()).value_or(ROIType::Rectangle);
}

/// Whether placing an ROI of `kind` from a file forgets the clicks of a shape being drawn: a polygon is
/// placed as a detected one is, which forgets them; a rectangle is not.
bool placingForgetsClicks(ROIType kind)
{
    switch (kind) {
    case ROIType::Rectangle:
        return false;
    case ROIType::Polygon:
        return true;
    }
    return true;
}

} // namespace

void RoiPanel::addClicked()
{
    ctx.status.clearError();
    ctx.status.workingNow();
    if (ctx.status.requireData(ctx.model)) {
        if (!ctx.viewTabShown())
            ctx.status.setError(T("Could not create ROI! Please be sure to select the \"View\" Tab"));
        else
            ctx.scene.armRoi(chosenKind(w.cbROI));
    }
    ctx.status.idle();
}

void RoiPanel::cbChange()
{
    ctx.scene.chooseRoiKind(chosenKind(w.cbROI));
}

void RoiPanel::deleteClicked()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    const int k = selectedRoiOfShownTab();
    if (k < 0) {
        ctx.status.setError(
            T("Could not delete ROI! Please be sure to select an element from the \"ROIs\" table."));
        return;
    }
    ctx.history.apply(core::Edit::deleteRoi(k));
}

void RoiPanel::shiftUpClicked()
{
    shiftSelected(-1, false);
}

void RoiPanel::shiftDownClicked()
{
    shiftSelected(+1, false);
}

void RoiPanel::shiftLeftClicked()
{
    shiftSelected(-1, true);
}

void RoiPanel::shiftRightClicked()
{
    shiftSelected(+1, true);
}

void RoiPanel::shiftSelected(int sign, bool alongX)
{
    ctx.status.clearError();
    ctx.status.workingNow();
    if (!ctx.status.requireData(ctx.model)) {
        ctx.status.idle();
        return;
    }
    const int k = roiTables.selectedRoi(w.tables.tblROI);
    if (k < 0 || !ctx.viewTabShown()) {
        ctx.status.setError(
            T("Could not shift ROI! Please be sure to select the \"View\" Tab and an element from the "
              "\"ROIs\" table."));
        ctx.status.idle();
        return;
    }
    const int rowNr = w.tables.tblROI->currentRow();
    ctx.status.clearError();
    const ::ROI &r = ctx.model.roiAt(k);
    const int d = sign * w.dbShift->value();
    const auto &x = r.getX();
    const auto &y = r.getY();
    if (!core::validShift(x[0], x[1], y[0], y[1], d, alongX, ctx.model.stack()->cols(),
                          ctx.model.stack()->rows())) {
        ctx.status.setError(
            T("Could not shift ROI! Shifting would have caused the ROI to leave the Image, please check "
              "your offset."));
        if (!alongX && sign > 0) {
            // A refused shift down shows the tables anew all the same, and the row selected again.
            ctx.history.apply(core::Edit::unchangedRois());
            w.tables.tblROI->selectRow(rowNr);
        }
        ctx.status.idle();
        return;
    }
    ctx.history.apply(
        core::Edit::replaceRoi(k, ctx.model.shiftedRoi(k, alongX ? d : 0, alongX ? 0 : d, ctx.cores)));
    w.tables.tblROI->selectRow(rowNr);
    ctx.status.idle();
}

void RoiPanel::copyROIClicked()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    ctx.status.workingNow();
    const int k = roiTables.selectedRoi(w.tables.tblROI);
    if (k < 0 || !ctx.viewTabShown()) {
        ctx.status.setError(
            T("Could not copy ROI! Please be sure to select the \"View\" Tab and an element from the "
              "\"ROIs\" table."));
        ctx.status.idle();
        return;
    }
    ctx.status.clearError();
    ctx.history.apply(core::Edit::addRoi(ctx.model.copiedRoi(k)));
    ctx.status.idle();
}

void RoiPanel::setBackgroundClicked()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    if (!ctx.viewTabShown())
        ctx.status.setError(
            T("Can not set Background in this Tab! Please be sure to select the \"View\" Tab."));
    ctx.scene.armBackground();
}

void RoiPanel::setBackground(QPointF first, QPointF second)
{
    const std::optional<std::int64_t> level = ctx.model.blockMean(first, second);
    ctx.scene.finishBackground();
    if (level)
        ctx.history.apply(core::Edit::setBackground(QString::number(*level)));
}

int RoiPanel::selectedRoiOfShownTab() const
{
    return roiTables.selectedRoi(ctx.viewTabShown() ? w.tables.tblROI : w.tables.tblROITabStat);
}

void RoiPanel::roiDrawn(ROIType kind, const QPolygonF &scenePoints)
{
    ctx.history.apply(core::Edit::addRoi(ctx.model.drawnRoi(kind, scenePoints)));
}

void RoiPanel::noRoiDrawn()
{
    ctx.history.apply(core::Edit::unchangedRois());
}

void RoiPanel::typedBackground()
{
    ctx.history.apply(core::Edit::typeBackground(w.txtBackground->toPlainText()));
}

void RoiPanel::showBackground(const QString &text)
{
    if (w.txtBackground->toPlainText() == text)
        return; // typed there
    const QSignalBlocker quiet(w.txtBackground);
    w.txtBackground->setPlainText(text);
}

namespace {

QString chooseRoiFile()
{
    return QFileDialog::getOpenFileName(nullptr, T("Select File"), QString(), T("Files(*.txt)"));
}

} // namespace

void RoiPanel::saveROIClicked()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    const int k = selectedRoiOfShownTab();
    if (k < 0) {
        ctx.status.setError(T("Could not save ROI! Please be sure to select an element from \"ROIs\"."));
        return;
    }
    const QString path = chooseRoiFile();
    if (path.isEmpty()) {
        ctx.status.setError(T("Could not save ROI, because of an invalid filename."));
        return;
    }
    saveROI(k, path);
}

bool RoiPanel::saveROI(int k, const QString &path)
{
    if (!ctx.model.stack() || k < 0 || k >= ctx.model.roiCount())
        return false;
    const ::ROI &r = ctx.model.roiAt(k);
    if (core::saveRoiFile(path, r.kind(), r.filePoints()) != core::SaveStatus::Ok) {
        ctx.status.setError(T("Could not save ROI, because the file could not be written."));
        return false;
    }
    return true;
}

void RoiPanel::loadROIClicked()
{
    ctx.status.clearError();
    ctx.status.workingNow();
    if (ctx.status.requireData(ctx.model)) {
        const QString path = chooseRoiFile();
        if (path.isEmpty())
            ctx.status.setError(T("Invalid file, please try again."));
        else
            loadROI(path);
    }
    ctx.status.idle();
}

bool RoiPanel::loadROI(const QString &path)
{
    if (!ctx.status.requireData(ctx.model))
        return false;
    const core::RoiFileContent file = core::readRoiFile(path);
    std::unique_ptr<::ROI> roi;
    if (file.refused()) {
        // A folder, a pipe or a device cannot be read as a file either.
        const bool unreadable = file.refusal == core::RoiFileRefusal::Unreadable ||
                                file.refusal == core::RoiFileRefusal::NotRegularFile;
        ctx.status.setError(unreadable ? T(msg::invalidFile)
                                       : T("Invalid ROI file, please check your file."));
    } else if (!core::fitsLayer(file, ctx.model.stack()->cols(), ctx.model.stack()->rows())) {
        ctx.status.setError(T("Invalid ROI coordinates, please check your file."));
    } else {
        // A rectangle's corners from the file are held as real numbers; another kind adds nothing.
        roi = ctx.model.roiOfFile(file);
        if (file.kind && placingForgetsClicks(*file.kind))
            ctx.scene.clearCoord();
    }
    // Whatever the file held, the tables are shown anew.
    const bool added = roi != nullptr;
    ctx.history.apply(added ? core::Edit::addRoi(std::move(roi)) : core::Edit::unchangedRois());
    return added;
}

// ---------------------------------------------------------------- export

void RoiPanel::exportStatClicked()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    const int k = roiTables.selectedRoi(w.tables.tblAvgStat);
    if (w.tables.tblAvgStat->currentRow() < 0 || k < 0) {
        ctx.status.setError(
            T("Could not export Statistics! Please be sure to select the \"Statistics\" Tab and an element "
              "from the \"ROI Statistics\" table."));
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(nullptr, T("Select File"), QString(), T("Files(*.csv *.txt)"));
    if (path.isEmpty()) {
        ctx.status.setError(T("Could not export Statistics, because of an invalid filename."));
        return;
    }
    exportStatistics(k, path);
}

bool RoiPanel::exportStatistics(int k, const QString &path)
{
    if (!ctx.model.stack() || k < 0 || k >= ctx.model.roiCount())
        return false;
    const ::ROI &r = ctx.model.roiAt(k);
    // Every layer gets its block. An ROI outside the image (a row of zeros in the statistics table) or one
    // that was never sampled holds no values: each of its blocks is empty.
    const std::vector<::ROI::Values> &sampled = r.getPixels();
    const bool usable = ctx.model.liesOnLayer(r) && sampled.size() == ctx.model.stack()->count();
    const std::vector<::ROI::Values> empty(usable ? 0 : ctx.model.stack()->count());
    const std::vector<::ROI::Values> *pixels = usable ? &sampled : &empty;
    switch (core::writeStatisticsFile(path, k, *pixels, ctx.model.backgroundText())) {
    case core::ExportStatus::Ok:
        return true;
    case core::ExportStatus::BackgroundNotWholeNumber:
        ctx.status.setError(T("Could not export Statistics, because the background is not a whole number."));
        return false;
    default:
        ctx.status.setError(T("Could not export Statistics, because the file could not be written."));
        return false;
    }
}

// ---------------------------------------------------------------- histogram

void RoiPanel::createHistClicked()
{
    ctx.status.clearError();
    if (!ctx.status.requireData(ctx.model))
        return;
    const int k = roiTables.selectedRoi(w.tables.tblAvgStat);
    if (w.tables.tblAvgStat->currentRow() >= 0 && !ctx.viewTabShown() && k >= 0) {
        createHist(k);
        return;
    }
    ctx.status.setError(
        T("Could not create Histogram! Please be sure to select the \"Statistics\" Tab and an element from "
          "the \"ROI Statistics\" table."));
}

void RoiPanel::createHist(int roirow)
{
    const int layer = ctx.model.layer();
    const ::ROI &r = ctx.model.roiAt(roirow);
    static const ::ROI::Values none;
    const auto &values = ctx.model.liesOnLayer(r) ? r.getPixelsAt(layer) : none;
    const QString title = ctx.model.stack()->count() > 1 ? T("Layer %1 ROI %2").arg(layer + 1).arg(roirow)
                                                         : T("ROI %1").arg(roirow);
    PlotWindow *window =
        plots::histogramWindow(T("Histogram %1").arg(histograms), title, core::histogram10(values),
                               {T("file: %1").arg(QFileInfo(ctx.model.imagePath()).fileName()),
                                T("layer: %1").arg(layer + 1), T("ROI: %1").arg(roirow)});
    plots::show(window);
    ++histograms;
}
