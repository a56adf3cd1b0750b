#pragma once

class MeasurementModel;
class EditHistory;
class GraphicsSceneV;
class StatusLine;
class QTabWidget;

/// What every panel of the main window works with: the model it shows, the history through which its
/// edits reach the model, the scene that shows it, the reporting labels, and the tab widget whose shown
/// tab some commands require.
struct PanelContext {
    MeasurementModel &model;
    EditHistory &history;
    GraphicsSceneV &scene;
    StatusLine &status;
    const QTabWidget &viewTabs;
    /// The number of processor cores, the size of the worker pool.
    int cores = 1;

    /// Whether the "View" tab (and not the "Statistics" tab) is shown.
    bool viewTabShown() const;
};
