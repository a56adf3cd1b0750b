#pragma once

#include "app/Panel.h"
#include "roi/RoiType.h"

#include <QPointF>
#include <QPolygonF>
#include <QString>

class QComboBox;
class QSpinBox;
class QTextEdit;
class DataTable;
class ROI;

/// The ROI commands of the main window: drawing, choosing the kind, deleting, shifting and copying ROIs,
/// their files, the background level, the four ROI tables, the export and the histogram.
class RoiPanel {
public:
    struct Widgets {
        QComboBox *cbROI;
        QSpinBox *dbShift;
        QTextEdit *txtBackground;
        DataTable *tblROI;
        DataTable *tblROITabStat;
        DataTable *tblAvgStat;
        DataTable *tblROIStatistic;
    };
    RoiPanel(const Widgets &widgets, const PanelContext &context);

    void addClicked();
    void cbChange();
    void deleteClicked();
    /// Shifts the ROI selected in the "ROIs" table by the offset, `sign` times, along x or y.
    void shiftSelected(int sign, bool alongX);
    void copyROIClicked();

    void saveROIClicked();
    bool saveROI(int k, const QString &path);
    void loadROIClicked();
    bool loadROI(const QString &path);

    void setBackgroundClicked();
    void setBackground(QPointF first, QPointF second);

    void exportStatClicked();
    bool exportStatistics(int k, const QString &path);
    void createHistClicked();
    void createHist(int roirow);
    /// The number of the next histogram window.
    int histogramCount() const { return histograms; }
    void restartNumbering() { histograms = 0; }

    /// A drawn ROI from the scene: into the model.
    void roiDrawn(ROIType kind, const QPolygonF &scenePoints);
    /// A drawing attempt that gave no ROI: the tables are shown anew all the same.
    void noRoiDrawn();
    /// The background box was typed into: its text is the model's level.
    void typedBackground();
    /// The box shows the model's level.
    void showBackground(const QString &text);
    void refreshRoiAndStat();
    void refreshStats();
    void refreshROIs();
    void refreshROIsTabStat();
    void refreshAvgStat(const ROI &roi, int index, bool valid);
    void RoiChangeClicked();
    void refreshPixelStat(const ROI &roi, int index);

private:
    /// The ROI whose index stands in column 0 of the current row of `table`; -1 when there is none.
    int selectedRoi(const DataTable *table) const;
    /// The ROI selected in the "ROIs" table of the view tab shown; -1 when there is none.
    int selectedRoiOfShownTab() const;
    /// Rebuilds one of the two ROI list tables (whole-number or decimal width and height).
    void fillRoiList(DataTable *table, bool wholeWidth);
    /// Whether the ROI lies inside the image at zoom 1 (the ROI tables show no statistics otherwise).
    bool roiInside(const ROI &r) const;

    Widgets w;
    PanelContext ctx;
    int histograms = 0;
};
