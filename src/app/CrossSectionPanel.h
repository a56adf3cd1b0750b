#pragma once

#include "app/CrossSectionTable.h"
#include "app/Panel.h"

#include <QPointF>

class CrossSection;
class DataTable;
class QPushButton;

/// The cross-section commands: drawing, deleting and plotting lines; and the cross-section table, which
/// follows the model.
class CrossSectionPanel : public Panel {
    Q_OBJECT
public:
    struct Widgets {
        QPushButton *btnAddCrossSec;
        QPushButton *btnDeleteCrossSec;
        QPushButton *btnCreateCrossChart;
        DataTable *tblCrossSec;
    };
    CrossSectionPanel(const Widgets &widgets, const PanelContext &context);

    /// The cross-section table.
    CrossSectionTable &table() { return lineTable; }

    void crossSectionClicked();
    /// A line was drawn between two scene points.
    void crossSection(QPointF first, QPointF second);
    void deleteCrossSectionClicked();
    void createCrossSecPlotClicked();
    void createCrossSecPlot(const CrossSection &crossSec, int roirow);
    /// The number of the next plot window.
    int plotCount() const { return plots; }
    void restartNumbering() { plots = 0; }

private:
    void wireControls() override;

    Widgets w;
    CrossSectionTable lineTable;
    int plots = 0;
};
