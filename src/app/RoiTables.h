#pragma once

#include <QObject>

class DataTable;
class MeasurementModel;
class ROI;
class StatusLine;

/// The four ROI tables of the main window, a view of the measurement model: the two lists of the ROIs'
/// geometry ("ROIs" on the View and the Statistics tab), the ROI statistics of the current layer and the
/// per-pixel table of the ROI chosen there.
///
/// The tables follow the model: they are built anew after every edit of the ROIs or of the background
/// (not while the background is typed), after a change of layer and after a load; the pixel table is
/// filled when the choice in the statistics table changes and after a zoom. No command rebuilds them.
class RoiTables : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        DataTable *tblROI;
        DataTable *tblROITabStat;
        DataTable *tblAvgStat;
        DataTable *tblROIStatistic;
    };
    /// The tables of `model`, which report an unreadable background through `status`.
    RoiTables(const Widgets &widgets, MeasurementModel &model, StatusLine &status);

    /// Builds the ROI tables anew for the current layer and empties the pixel table.
    void refreshRoiAndStat();
    void refreshStats();
    /// Fills the pixel table with the ROI chosen in the statistics table.
    void RoiChangeClicked();

    /// The ROI whose ID stands in column 0 of the current row of `table`; -1 when there is none.
    int selectedRoi(const DataTable *table) const;

private:
    void refreshROIs();
    void refreshROIsTabStat();
    void refreshAvgStat(const ROI &roi, int index, bool valid);
    void refreshPixelStat(const ROI &roi, int index);
    /// Rebuilds one of the two ROI list tables (whole-number or decimal width and height).
    void fillRoiList(DataTable *table, bool wholeWidth);

    Widgets w;
    MeasurementModel &model;
    StatusLine &status;
};
