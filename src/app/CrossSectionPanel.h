#pragma once

#include "app/Panel.h"

#include <QPointF>
#include <QString>

class CrossSection;
class DataTable;

/// The cross-section commands: drawing, deleting and plotting lines, and the cross-section table.
class CrossSectionPanel {
public:
    struct Widgets {
        DataTable *tblCrossSec;
    };
    CrossSectionPanel(const Widgets &widgets, const PanelContext &context);

    void crossSectionClicked();
    /// A line was drawn between two scene points.
    void crossSection(QPointF first, QPointF second);
    void refreshCrossStat();
    void deleteCrossSectionClicked();
    void createCrossSecPlotClicked();
    void createCrossSecPlot(const CrossSection &crossSec, int roirow);
    /// The number of the next plot window.
    int plotCount() const { return plots; }
    void restartNumbering() { plots = 0; }

private:
    /// The line whose index stands in column 0 of the current row of the table; -1 if none.
    int selectedCrossSection() const;

    Widgets w;
    PanelContext ctx;
    int plots = 0;
};
