#pragma once

#include "commands/CommandGuard.h"
#include "model/Results.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class DataTable;
class QLabel;

/// The results of every ROI on every layer at the moment the window opened: one table row per layer and
/// ROI, a line that counts them, "Save CSV…" and "Copy".
///
/// A top-level window of its own, like the plot windows: it deletes itself when closed and does not keep
/// the program running. It holds copies of its rows, so later changes of the image or the ROIs leave it as
/// it is. The table shows the numbers with 4 decimals; the CSV file and the copy carry them in full, as
/// `tarvex measure` writes them. Its commands run through the guard and report in its status line.
class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    /// `rois` ROIs on `layers` layers, taken at `taken`.
    ResultsWindow(std::vector<core::ResultRow> rows, int rois, int layers, const QDateTime &taken);

    const std::vector<core::ResultRow> &rows() const { return m_rows; }
    /// The rows as text: the header line and one line per row, fields separated by `separator`.
    std::string text(char separator) const;
    /// Replaces the content of `path` with the CSV text, written a piece at a time; the old content stays if
    /// the write fails.
    bool saveCsv(const QString &path);
    /// Puts the tab-separated text on the clipboard.
    void copy() const;
    /// The line that reports a failed save; empty after a successful one.
    QString statusText() const;

private:
    void saveCsvClicked();
    void copyClicked();

    std::vector<core::ResultRow> m_rows;
    DataTable *m_table;
    QLabel *m_status;
    commands::LabelReporter m_reporter;
};
