#pragma once

#include "app/Panel.h"
#include "app/RoiTables.h"
#include "roi/RoiType.h"

#include <QPointF>
#include <QPolygonF>
#include <QString>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTextEdit;
class DataTable;

/// The ROI commands of the main window: drawing, choosing the kind, deleting, shifting and copying ROIs,
/// their files, the background level, the export and the histogram; and the four ROI tables, which follow
/// the model.
class RoiPanel : public Panel {
    Q_OBJECT
public:
    struct Widgets {
        QPushButton *btnAddROI;
        QComboBox *cbROI;
        QPushButton *btnDeleteROI;
        QPushButton *btnUp;
        QPushButton *btnDown;
        QPushButton *btnLeft;
        QPushButton *btnRight;
        QSpinBox *dbShift;
        QPushButton *btnCopyROI;
        QPushButton *btnSaveROI;
        QPushButton *btnLoadROI;
        QPushButton *btnSetBackground;
        QTextEdit *txtBackground;
        QPushButton *btnExport;
        QPushButton *btnHist;
        RoiTables::Widgets tables;
    };
    RoiPanel(const Widgets &widgets, const PanelContext &context);

    /// The ROI tables.
    RoiTables &tables() { return roiTables; }

    void addClicked();
    void cbChange();
    void deleteClicked();
    void shiftUpClicked();
    void shiftDownClicked();
    void shiftLeftClicked();
    void shiftRightClicked();
    void copyROIClicked();

    void saveROIClicked();
    /// The save of ROI k after the file has been chosen; true when the file was written.
    bool saveROI(int k, const QString &path);
    void loadROIClicked();
    /// The load after the file has been chosen: adds the ROI of the file at `path`, whatever the file holds
    /// the tables are shown anew; true when an ROI was added.
    bool loadROI(const QString &path);

    void setBackgroundClicked();
    /// The two clicks of background-point mode, scene coordinates.
    void setBackground(QPointF first, QPointF second);

    void exportStatClicked();
    /// The export of ROI k after the file has been chosen; true when the file was written.
    bool exportStatistics(int k, const QString &path);
    void createHistClicked();
    void createHist(int roirow);
    /// The number of the next histogram window.
    int histogramCount() const { return histograms; }
    void restartNumbering() { histograms = 0; }

private:
    void wireControls() override;
    /// Shifts the ROI selected in the "ROIs" table by the offset, `sign` times, along x or y.
    void shiftSelected(int sign, bool alongX);
    /// A drawn ROI from the scene: into the model.
    void roiDrawn(ROIType kind, const QPolygonF &scenePoints);
    /// A drawing attempt that gave no ROI: the tables are shown anew all the same.
    void noRoiDrawn();
    /// The background box was typed into: its text is the model's level.
    void typedBackground();
    /// The box shows the model's level.
    void showBackground(const QString &text);
    /// The ROI selected in the "ROIs" table of the view tab shown; -1 when there is none.
    int selectedRoiOfShownTab() const;

    Widgets w;
    RoiTables roiTables;
    int histograms = 0;
};
