#pragma once

#include "app/Panel.h"

#include <QPoint>
#include <QVector>
#include <functional>
#include <memory>

class QDoubleSpinBox;
class QSpinBox;
class RoiPanel;
class ROI;

/// The threshold view, the edge inspection windows and the automatic spot detection.
class ThresholdPanel {
public:
    struct Widgets {
        QSpinBox *ibThresh;
        QSpinBox *ibLower;
        QSpinBox *ibUpper;
        QSpinBox *ibGDim;
        QDoubleSpinBox *dbGSig;
        QSpinBox *ibThreshDetect;
        QSpinBox *ibMinWidth;
        QSpinBox *ibMinHeight;
    };
    /// `showLayer` shows the current layer in the picture the view settings choose; the detected ROIs reach
    /// the tables of `rois`.
    ThresholdPanel(const Widgets &widgets, const PanelContext &context, std::function<void()> showLayer,
                   RoiPanel &rois);

    /// Whether the threshold view is shown instead of the colour or grey picture.
    bool useThresh() const { return thresholdShown; }
    /// A new image: the threshold view is off.
    void reset() { thresholdShown = false; }

    void createThreshClicked();
    void createThresholdImage(int threshLimit);
    void changeEdge();

    void detectROIClicked();
    void detectROI();
    int getThreshLimit() const;
    int getMinW() const;
    int getMinH() const;
    /// The polygon ROI of one boundary that encloses an area (original coordinates) if it is at least
    /// minWidth x minHeight scene pixels; null otherwise.
    std::unique_ptr<ROI> doDetection(const QVector<QPoint> &c, int minWidth, int minHeight);

private:
    Widgets w;
    PanelContext ctx;
    std::function<void()> showLayer;
    RoiPanel &rois;
    bool thresholdShown = false;
};
