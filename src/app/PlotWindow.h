#pragma once

#include "plots/PlotWindowBase.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <vector>

namespace core {
struct HistogramBins;
}

class QCustomPlot;
class QLabel;

/// A plot in a window of its own: the mouse zooms (wheel) and pans (drag), a button brings the first
/// view back, and the picture (PNG or PDF) and the plotted numbers (CSV) can be saved or copied.
///
/// A window of the plotting facility (PlotWindowBase). It holds copies of everything it shows, so it
/// outlives any change of the data it was made from.
class PlotWindow : public PlotWindowBase {
    Q_OBJECT
public:
    /// `title` names the window.
    explicit PlotWindow(const QString &title);

    QCustomPlot *plot() const { return customPlot; }

    /// The plotted numbers: comment lines (written after "# ", line breaks replaced by blanks), the
    /// column names and the rows. Cells may be whole numbers (written exactly), decimal numbers (written
    /// as the shortest text that reads back as the same double) or texts.
    void setData(const QStringList &comments, const QStringList &columns,
                 const QVector<QVector<QVariant>> &rows);
    /// The numbers as CSV text, as saved and copied: comments, header line, one line per row.
    QString dataText() const;

    /// Takes the current ranges of the two axes as the view that "Reset View" returns to.
    void setHomeView();
    /// Returns to the view set by setHomeView (or, without one, to the range of all plotted data).
    void resetView();

    /// Writes the picture: a PDF for a name ending in ".pdf", otherwise a PNG. False on failure.
    bool savePicture(const QString &path);
    /// Writes dataText() to `path`; the old content stays if the write fails. False on failure.
    bool saveData(const QString &path);
    /// Puts dataText() on the clipboard.
    void copyData() const;

    /// The line under the buttons that reports a failed save; empty after a successful one.
    QString statusText() const;

private:
    void savePictureClicked();
    void saveDataClicked();

    QCustomPlot *customPlot;
    QLabel *status;
    QStringList dataComments;
    QStringList dataColumns;
    QVector<QVector<QVariant>> dataRows;
    bool hasHome = false;
    double homeX[2] = {0, 0};
    double homeY[2] = {0, 0};
};

namespace plots {

/// @brief A histogram window, not yet shown: one bar per bin spanning the bin exactly, the axes
/// "Intensity" and "Number of Pixel", whole-number count ticks, `plotTitle` above the plot, and the bins
/// as its numbers (bin_start, bin_end, count) under the given comment lines.
PlotWindow *histogramWindow(const QString &windowTitle, const QString &plotTitle,
                            const core::HistogramBins &bins, const QStringList &comments);

/// @brief A profile window, not yet shown: the samples against their positions along the line, the axes
/// "Coordinate" and "Intensity", `plotTitle` above the plot, and the samples as its numbers (coordinate,
/// intensity) under the given comment lines. Without samples the plot says so.
PlotWindow *profileWindow(const QString &windowTitle, const QString &plotTitle,
                          const std::vector<int> &positions, const std::vector<std::int64_t> &samples,
                          const QStringList &comments);

/// Shows a new plot window, which then owns itself; one that cannot be shown goes again.
void show(PlotWindow *window);

} // namespace plots
