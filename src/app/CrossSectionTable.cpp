// The cross-section table, following the measurement model.
#include "app/CrossSectionTable.h"

#include "app/DataTable.h"
#include "model/MeasurementModel.h"
#include "stats/TableRows.h"

CrossSectionTable::CrossSectionTable(DataTable *table, const MeasurementModel &model)
    : table(table), model(model)
{
    connect(&model, &MeasurementModel::edited, this, [this](core::EditEffects e) {
        // Edits that leave the lines alone are skipped, which also keeps the current row.
        if (e.lines)
            refreshCrossStat();
    });
    connect(&model, &MeasurementModel::layerChanged, this, &CrossSectionTable::refreshCrossStat);
    connect(&model, &MeasurementModel::stackChanged, this, &CrossSectionTable::refreshCrossStat);
}

int CrossSectionTable::selectedLine() const
{
    return selectedIndex(table, model.lineCount());
}

void CrossSectionTable::refreshCrossStat()
{
    // This drops the current cell too, so selectedLine() answers -1 until a cell is current again.
    table->clearRows();
    // With sorting on, appendRows() would sort by itself; switched off, the rows go in by ID and
    // setSortingEnabled(true) below sorts them by the header's indicator.
    table->setSortingEnabled(false);
    QVector<DataTable::Row> rows;
    const int layer = model.layer();
    for (int k = 0; k < model.lineCount(); ++k) {
        const CrossSection &cs = model.lineAt(k);
        const auto &oc = cs.getOriginalCoord();
        rows << core::crossSectionRow(k, oc[0], oc[1], cs.getLength(), cs.getPixelValAt(layer));
    }
    table->appendRows(std::move(rows));
    table->setSortingEnabled(true);
}
