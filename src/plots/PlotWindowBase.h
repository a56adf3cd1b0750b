#pragma once

#include <QList>
#include <QString>
#include <QWidget>

/// A window of the plotting facility: histograms, profiles and surface plots.
///
/// Every window is an independent top-level window that deletes itself when the user closes it and does
/// not keep the program running once the main window has been closed. The facility knows all of its open
/// windows and can close them at once.
class PlotWindowBase : public QWidget {
    Q_OBJECT
public:
    /// `title` names the window.
    explicit PlotWindowBase(const QString &title);
    ~PlotWindowBase() override;

    /// Every window of the plotting facility that exists, oldest first.
    static QList<PlotWindowBase *> windows();
    /// Closes every window of the plotting facility.
    static void closeAll();
};
