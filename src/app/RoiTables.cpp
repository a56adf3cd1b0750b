// The four ROI tables, following the measurement model.
#include "app/RoiTables.h"

#include "app/DataTable.h"
#include "app/StatusLine.h"
#include "app/Texts.h"
#include "base/Rounding.h"
#include "model/MeasurementModel.h"
#include "stats/TableRows.h"

#include <QSignalBlocker>

namespace {

// Width, height and area go on as they are; only the bounds carry the `real` flag, which travels
// with each pair so that the row builder can tell real-valued bounds from the others.
core::NumberPair pairOf(const ROI::Pair &p, bool real)
{
    return core::NumberPair{p[0], p[1], real};
}

core::RoiGeometry geometryOf(const ROI &r)
{
    return core::RoiGeometry{r.getWidth(), r.getHeight(), pairOf(r.getX(), r.hasRealBounds()),
                             pairOf(r.getY(), r.hasRealBounds()), r.getArea()};
}

} // namespace

// The model's signals are connected plainly, while the selection handler goes through
// commands::wire with the status line. An edit that touches neither the ROIs nor the background
// leaves the tables alone.
RoiTables::RoiTables(const Widgets &widgets, MeasurementModel &model, StatusLine &status)
    : w(widgets), model(model), status(status)
{
    connect(&model, &MeasurementModel::edited, this, [this](core::EditEffects e) {
        if (e.rois || e.background)
            refreshRoiAndStat();
    });
    connect(&model, &MeasurementModel::layerChanged, this, &RoiTables::refreshRoiAndStat);
    connect(&model, &MeasurementModel::stackChanged, this, &RoiTables::refreshRoiAndStat);
    // A zoom leaves the ROIs' values as they are; the pixel table is filled anew all the same.
    connect(&model, &MeasurementModel::ratioChanged, this, &RoiTables::RoiChangeClicked);
    commands::wire(w.tblAvgStat, &DataTable::itemSelectionChanged, this, &RoiTables::RoiChangeClicked,
                   status);
}

int RoiTables::selectedRoi(const DataTable *table) const
{
    return selectedIndex(table, model.roiCount());
}

void RoiTables::refreshRoiAndStat()
{
    refreshStats();
}

// Rebuilds both ROI lists, empties the two statistics tables and fills the ROI statistics again.
// The pixel table stays empty until a row of the statistics table is chosen.
void RoiTables::refreshStats()
{
    refreshROIs();
    refreshROIsTabStat();
    w.tblROIStatistic->clearRows();
    {
        // Emptying the table drops its selection; that is no choice of the user and must not refill the
        // pixel table, which every refresh leaves empty.
        const QSignalBlocker quiet(w.tblAvgStat);
        w.tblAvgStat->clearRows();
    }
    // Sorting stays off while rows are added: with it on, a new row could move at once, and the
    // row count would no longer give the place of the next one.
    w.tblAvgStat->setSortingEnabled(false);
    w.tblROIStatistic->setSortingEnabled(false);
    model.sampleStale();
    for (int k = 0; k < model.roiCount(); ++k) {
        const ROI &r = model.roiAt(k);
        // An ROI that does not lie on the current layer still gets its row, only without a
        // summary, so the table holds one row per ROI.
        refreshAvgStat(r, k, model.liesOnLayer(r));
    }
    w.tblAvgStat->setSortingEnabled(true);
    w.tblROIStatistic->setSortingEnabled(true);
}

// The rows are collected first and appended in one go with sorting off. Each carries its ROI index
// k, so a choice can be traced back to the model after the user has sorted the table.
void RoiTables::fillRoiList(DataTable *table, bool wholeWidth)
{
    table->clearRows();
    table->setSortingEnabled(false);
    QVector<DataTable::Row> rows;
    rows.reserve(model.roiCount());
    for (int k = 0; k < model.roiCount(); ++k)
        rows << core::roiListRow(k, geometryOf(model.roiAt(k)), wholeWidth);
    table->appendRows(std::move(rows));
    table->setSortingEnabled(true);
}

void RoiTables::refreshROIs()
{
    fillRoiList(w.tblROI, false);
}

void RoiTables::refreshROIsTabStat()
{
    fillRoiList(w.tblROITabStat, true);
}

void RoiTables::refreshAvgStat(const ROI &roi, int index, bool valid)
{
    // Read before the append, so it is the new row's own index: with three rows present, the new
    // one gets position 3.
    const int position = w.tblAvgStat->rowCount();
    // The statistics come straight from the layer while the ROI's list of it is not read yet.
    w.tblAvgStat->appendRow(core::avgStatRow(
        position, index, valid ? roi.summaryAt(model.layer()) : std::nullopt, model.backgroundText()));
}

// Without a current row the pixel table is left as it is; with a current row that names no ROI it
// is emptied.
void RoiTables::RoiChangeClicked()
{
    if (w.tblAvgStat->currentRow() < 0)
        return;
    const int k = selectedRoi(w.tblAvgStat);
    w.tblROIStatistic->clearRows();
    if (k < 0)
        return;
    refreshPixelStat(model.roiAt(k), k);
}

// Only appends, so the caller has to clear the pixel table first.
void RoiTables::refreshPixelStat(const ROI &roi, int index)
{
    const auto &values = roi.getPixelsAt(model.layer());
    w.tblROIStatistic->setSortingEnabled(false);
    const auto background = core::parseWholeNumber(model.backgroundText().toStdString());
    // An unreadable background counts as 0 here just to get the rows built; columns 3 and 4 are
    // blanked below, so no figure based on that 0 is shown.
    std::vector<DataTable::Row> rows = core::pixelStatRows(index, values, background.value_or(0));
    const QString invalidBackground = T("Invalid background level, please enter a whole number.");
    if (!background) {
        status.setError(invalidBackground);
        for (auto &row : rows) {
            row[3] = QVariant();
            row[4] = QVariant();
        }
    } else if (status.error() == invalidBackground) {
        // Only this method's own sentence is taken back; an error reported by another command
        // stays in the line.
        status.clearError();
    }
    w.tblROIStatistic->appendRows(QVector<DataTable::Row>(rows.begin(), rows.end()));
    w.tblROIStatistic->setSortingEnabled(true);
}
