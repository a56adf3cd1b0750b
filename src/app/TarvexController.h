#pragma once

#include "image/ImageStack.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>

class QMainWindow;
class Ui_MainWindow;
class GraphicsSceneV;
class MeasurementModel;
class EditHistory;
class StatusLine;
class RoiPanel;
class CrossSectionPanel;
class ScaleBarPanel;
class ThresholdPanel;
class Views3dPanel;
class ResultsWindow;

/// The one controller behind the main window: it builds the layout, the measurement model, its undo
/// history, the image scene and the panels, and ties them together.
///
/// It loads images, browses layers, chooses the picture shown and zooms; every other command is carried out
/// by the panel that owns its controls (ROIs, cross sections, scale bar, threshold and detection, 3-D
/// views), which wires them itself. The tables, the scene, the slider, the zoom box and the scale bar
/// follow the model's signals. A new panel is made and wired here; its commands and its views are its own.
class Tarvex : public QObject {
    Q_OBJECT
public:
    explicit Tarvex(QMainWindow *window);
    ~Tarvex() override;

    // ---------------------------------------------------------------- what ties the panels together
    /// The measurement model: the stack, the ROIs, the lines and their samples, the layer and the zoom.
    MeasurementModel *model() const { return m_model; }
    /// The undo history of the model's edits.
    EditHistory &history() const { return *m_history; }
    GraphicsSceneV *scene() const { return m_scene; }
    /// The status indicator and the error line, where the main window's commands report.
    StatusLine &status() const { return *m_status; }
    RoiPanel &rois() const { return *m_rois; }
    CrossSectionPanel &lines() const { return *m_lines; }
    ScaleBarPanel &scaleBar() const { return *m_scaleBar; }
    ThresholdPanel &threshold() const { return *m_threshold; }
    Views3dPanel &views3d() const { return *m_views3d; }
    QMainWindow *mainWindow() const { return window; }
    /// Connects every control to its command, each through the command guard, once; a later call only
    /// restarts the numbering of the plot windows.
    void setButtonAction();

    // ---------------------------------------------------------------- loading
    void loadImageClicked();
    /// The load after the file has been chosen; true when the image is shown. A file that cannot be read
    /// or rendered changes nothing but the error line and the status.
    bool loadImage(const QString &path);
    /// Why the last load failed, in one line: the system's words for a file that does not open, else the
    /// reader's or the renderer's; empty after a load that worked.
    const QString &loadFailure() const { return m_loadFailure; }
    /// The load after the file has been read: renders and shows `stack`, read from `path`; true when the
    /// image is shown.
    bool showStack(core::ImageStack stack, const QString &path);
    /// From now on every load reads every frame of an SPE file and every page of a TIFF file.
    void setReadAllFrames(bool all) { m_readAllFrames = all; }

    // ---------------------------------------------------------------- layers, picture and zoom
    /// The layer slider moved: the model's current layer follows it.
    void imgScaleBarChanged();
    /// Shows the current layer in colour, grey or the threshold view, as the controls choose.
    void changeViewClicked();
    /// The zoom box changed: the model's zoom follows it.
    void changeViewScale();

    // ---------------------------------------------------------------- the Results window
    /// Ctrl+M: a new Results window of every ROI on every layer; null without an image.
    ResultsWindow *openResults();

private:
    /// Ctrl+O runs Load Image, Ctrl+M opens a Results window.
    void addKeys();
    /// The first step of every load, also of one that is cancelled in the dialog.
    void prepareLoad();
    core::ImageStack getData(const QString &path);
    /// The end of a load that could not read or render the file at `path`: notes why, reports it and
    /// returns false.
    bool loadFailed(const QString &path, const std::exception &failure);
    /// URLs dropped on the main window: one local file loads as if chosen in the load dialog; anything
    /// else writes a sentence into the error line. True when a file was taken.
    bool filesDropped(const QList<QUrl> &urls);
    void changeVScale();
    /// The pointer is at (x, y), scene coordinates: the position label shows it in original coordinates.
    void setMouseMovement(int x, int y);
    /// The slider, its label and the zoom box show the model's layer and zoom.
    void showLayerNumber();
    void showStackLayers();
    void showRatio(int ratio);

    std::unique_ptr<Ui_MainWindow> ui;
    QMainWindow *window;
    MeasurementModel *m_model = nullptr;
    std::unique_ptr<StatusLine> m_status;
    EditHistory *m_history = nullptr;
    GraphicsSceneV *m_scene = nullptr;
    std::unique_ptr<RoiPanel> m_rois;
    std::unique_ptr<CrossSectionPanel> m_lines;
    std::unique_ptr<ScaleBarPanel> m_scaleBar;
    std::unique_ptr<ThresholdPanel> m_threshold;
    std::unique_ptr<Views3dPanel> m_views3d;
    QString m_loadFailure;
    bool m_readAllFrames = false;
    bool buttonsWired = false;
};
