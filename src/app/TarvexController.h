#pragma once

#include "image/ImageStack.h"
#include "image/LayerPictures.h"
#include "roi/RoiType.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QUrl>
#include <QVector>
#include <exception>
#include <memory>

class QDialog;
class QMainWindow;
class Ui_MainWindow;
class GraphicsSceneV;
class MeasurementModel;
class EditHistory;
class GraphicsSceneScale;
class ROI;
class CrossSection;
class StatusLine;
class RoiPanel;
class CrossSectionPanel;
class ScaleBarPanel;
class ThresholdPanel;
class Views3dPanel;
class ResultsWindow;

/// The one controller behind the main window: holds the measurement model, the image scene and the
/// panels, wires every control to its operation and reports through the status indicator and the error
/// line.
///
/// It loads and shows images, browses layers and zooms itself; the other operations are carried out by
/// the panel that owns their widgets (ROIs, cross sections, scale bar, threshold and detection, 3-D views).
class Tarvex : public QObject {
    Q_OBJECT
public:
    explicit Tarvex(QMainWindow *window);
    ~Tarvex() override;

    // State, read-only
    /// The measurement model: the stack, the ROIs, the lines and their samples.
    MeasurementModel *model() const { return m_model; }
    GraphicsSceneV *scene() const { return m_scene; }
    GraphicsSceneScale *sceneScale() const;
    /// The zoom ratio, 1 to 10.
    int ratio() const;
    int num_cores() const { return m_numCores; }
    bool useThresh() const;
    /// The loaded stack; null before a load.
    const core::ImageStack *data() const;
    int cnt() const;
    int cntCross() const;
    /// The colour rendering of every layer at zoom ratio 1.
    core::ColorPictures qim() const;
    /// Rows and columns of the layers; 0 without an image.
    int stack_size_sy() const;
    int stack_size_sx() const;
    /// Width and height of the shown image at zoom ratio 1 (W x H); 0 without an image.
    double sceneWidth() const;
    double sceneHeight() const;
    /// The file the shown image was loaded from.
    const QString &imagePath() const;
    QMainWindow *mainWindow() const { return window; }
    /// The stack slice viewer opened last, while it is open; it holds its StackDataGUI as a child.
    QDialog *dialog() const;

    // Reporting
    void setStatusWorking();
    void setStatusIdle();
    void setStatusWorkingAndProcess();
    void setStatusIdleAndProcess();
    void resetErrorMessage();
    void setError(const QString &sentence);

    // Helpers
    int getScbVal() const;
    /// Scene [x, y] to original coordinates in place: x (1 / ratio), rounded to one decimal.
    void getOriginalCoord(QVector<double> &coord) const;
    /// Connects every control to its command, each through the command guard, once; a later call only
    /// restarts the numbering of the plot windows.
    void setButtonAction();

    // Loading and display
    void loadImageClicked();
    /// The load after the file has been chosen; true when the image is shown. A file that cannot be read
    /// or rendered changes nothing but the error line and the status.
    bool loadImage(const QString &path);
    /// Why the last load failed, in one line: the system's words for a file that does not open, else the
    /// reader's or the renderer's; empty after a load that worked.
    const QString &loadFailure() const { return m_loadFailure; }
    /// URLs dropped on the main window: one local file loads as if chosen in the load dialog; anything
    /// else writes a sentence into the error line. True when a file was taken.
    bool filesDropped(const QList<QUrl> &urls);
    /// The load after the file has been read: renders and shows `stack`, read from `path`; true when the
    /// image is shown.
    bool showStack(core::ImageStack stack, const QString &path);
    core::ImageStack getData(const QString &path);
    void imgScaleBarChanged();
    void changeViewClicked();
    void setMouseMovement(int x, int y);

    // Threshold view
    void createThreshClicked();
    /// Builds the threshold store for a threshold of 0 to 255 and shows it.
    void createThresholdImage(int threshLimit);

    // Edge inspection
    /// Opens or refreshes the four image windows of the current layer: grey, Canny edges, Gaussian blur and
    /// Canny edges of the blurred picture.
    void changeEdge();

    // Zoom
    void changeViewScale();
    void changeVScale();

    // ROI commands
    void addClicked();
    void cbChange();
    void deleteClicked();
    void shiftUpClicked();
    void shiftDownClicked();
    void shiftLeftClicked();
    void shiftRightClicked();
    void copyROIClicked();

    // ROI files
    void saveROIClicked();
    /// The save of ROI k after the file has been chosen; true when the file was written.
    bool saveROI(int k, const QString &path);
    void loadROIClicked();
    /// The load after the file has been chosen: adds the ROI of the file at `path` and refreshes the
    /// tables, whatever the file holds; true when an ROI was added.
    bool loadROI(const QString &path);

    // Spot detection
    void detectROIClicked();
    /// Adds a polygon ROI for every bright area of the current layer, then redraws and refreshes once.
    void detectROI();
    int getThreshLimit() const;
    int getMinW() const;
    int getMinH() const;

    // Tables
    void refreshRoiAndStat();
    void refreshStats();
    void refreshROIs();
    void refreshROIsTabStat();
    void refreshAvgStat(const ::ROI &roi, int index, bool valid);
    void RoiChangeClicked();
    void refreshPixelStat(const ::ROI &roi, int index);

    // Background
    void setBackgroundClicked();
    /// The two clicks of background-point mode, scene coordinates.
    void setBackground(QPointF first, QPointF second);
    /// Each number truncated toward zero to a whole number (clamped to the int range).
    static QVector<int> convertToInt(const QVector<double> &coords);

    // Export and histogram
    void exportStatClicked();
    /// The export of ROI k after the file has been chosen; true when the file was written.
    bool exportStatistics(int k, const QString &path);
    void createHistClicked();
    void createHist(int roirow);

    // Cross sections
    void crossSectionClicked();
    /// A line was drawn between two scene points.
    void crossSection(QPointF first, QPointF second);
    void refreshCrossStat();
    void deleteCrossSectionClicked();
    void createCrossSecPlotClicked();
    void createCrossSecPlot(const CrossSection &crossSec, int roirow);

    // Scale bar
    void ScaleVisibilityClicked();
    void setCbScaleErrorMessage();
    void scaleValuesChanged();
    void scalePosChange();
    void redrawScaleBar();
    void scaleWarning();
    void changeViewPosition();

    // Results window and reading every frame (TarvexResults.cpp)
    /// From now on every load reads every frame of an SPE file and every page of a TIFF file.
    void setReadAllFrames(bool all) { m_readAllFrames = all; }
    /// Ctrl+M: a new Results window of every ROI on every layer; null without an image.
    ResultsWindow *openResults();

    // Stack slice viewer, surface plot, volume view
    void showAxis();
    void createSurfaceClicked();
    void createSurface();
    void render3D();

private:
    /// Ctrl+O runs Load Image, Ctrl+M opens a Results window.
    void addKeys();
    /// The first step of every load, also of one that is cancelled in the dialog.
    void prepareLoad();
    /// The end of a load that could not read or render the file at `path`: notes why, reports it and
    /// returns false.
    bool loadFailed(const QString &path, const std::exception &failure);
    /// Empties the scene, the stores and the tables for the next image; the stack stays until it is replaced.
    void resetImage();
    /// A drawn ROI from the scene: into the model.
    void roiDrawn(ROIType kind, const QPolygonF &scenePoints);
    void noRoiDrawn();
    void typedBackground();

    std::unique_ptr<Ui_MainWindow> ui;
    QMainWindow *window;
    MeasurementModel *m_model = nullptr;
    EditHistory *m_history = nullptr;
    GraphicsSceneV *m_scene = nullptr;
    std::unique_ptr<StatusLine> m_status;
    std::unique_ptr<RoiPanel> m_rois;
    std::unique_ptr<CrossSectionPanel> m_lines;
    std::unique_ptr<ScaleBarPanel> m_scaleBar;
    std::unique_ptr<ThresholdPanel> m_threshold;
    std::unique_ptr<Views3dPanel> m_views3d;
    int m_numCores = 1;
    QString m_loadFailure;
    bool sliderConnected = false;
    /// Set once the controls are connected to their commands.
    bool buttonsWired = false;
    bool m_readAllFrames = false;
};
