#pragma once

#include "app/Panel.h"

#include <QPoint>
#include <QVector>
#include <functional>
#include <memory>

class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class ROI;

/// The threshold view, the edge inspection windows and the automatic spot detection.
class ThresholdPanel : public Panel {
    Q_OBJECT
public:
    struct Widgets {
        QPushButton *btnThresh;
        QPushButton *btnCanny;
        QPushButton *btnDetectROI;
        QSpinBox *ibThresh;
        QSpinBox *ibLower;
        QSpinBox *ibUpper;
        QSpinBox *ibGDim;
        QDoubleSpinBox *dbGSig;
        QSpinBox *ibThreshDetect;
        QSpinBox *ibMinWidth;
        QSpinBox *ibMinHeight;
    };
    /// `showLayer` shows the current layer in the picture the view settings choose. A new image ends the
    /// threshold view.
    ThresholdPanel(const Widgets &widgets, const PanelContext &context, std::function<void()> showLayer);

    /// Whether the threshold view is shown instead of the colour or grey picture.
    bool useThresh() const { return thresholdShown; }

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
    void wireControls() override;

    Widgets w;
    std::function<void()> showLayer;
    bool thresholdShown = false;
};
