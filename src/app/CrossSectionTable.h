#pragma once

#include <QObject>

class DataTable;
class MeasurementModel;

/// The "Cross Sections" table of the View tab, a view of the model's lines: one row per line with its
/// end points, its length and the minimum, mean and maximum of its profile on the current layer.
///
/// The table follows the model: it is built anew after every edit of the lines, after a change of layer and
/// after a load. A zoom leaves it as it is, with the lengths of the zoom it was built at, until its next
/// rebuild. No command rebuilds it.
class CrossSectionTable : public QObject {
    Q_OBJECT
public:
    CrossSectionTable(DataTable *table, const MeasurementModel &model);

    void refreshCrossStat();
    /// The line whose ID stands in column 0 of the current row; -1 when there is none.
    int selectedLine() const;

private:
    DataTable *table;
    const MeasurementModel &model;
};
