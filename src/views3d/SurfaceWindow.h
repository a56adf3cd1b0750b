#pragma once

#include "image/ImageStack.h"
#include "plots/PlotWindowBase.h"

#include <QString>

class QLabel;

namespace QtDataVisualization {
class Q3DSurface;
}

/// A surface plot of one layer in a window of the plotting facility: the layer as a surface over its pixel
/// grid, height = intensity, coloured by height with the viridis map. The mesh runs through every pixel of
/// a layer of up to 128 x 128 and through an even grid of 128 x 128 of its pixels beyond that
/// (core::surfaceMeshLines). The mouse rotates (right button) and
/// zooms (wheel) the view; a button brings the first view back and the picture can be saved as PNG.
///
/// The window holds its own copy of the heights, so it outlives any change of the data it was made from.
class SurfaceWindow : public PlotWindowBase {
    Q_OBJECT
public:
    /// The surface of `layer`: x = column index 0 .. C - 1 on the reversed axis "X", y = row index
    /// 0 .. R - 1 on the axis "Y", the height unlabelled; the plot's title reads `plotTitle`.
    SurfaceWindow(const QString &windowTitle, const QString &plotTitle, const core::Layer &layer);
    ~SurfaceWindow() override;

    QtDataVisualization::Q3DSurface *graph() const { return surface; }
    /// The title shown above the plot.
    QString plotTitle() const;

    /// Returns to the first view: camera angles, zoom and target.
    void resetView();
    /// Renders the plot at the size it is shown and writes it as a PNG file. False on failure.
    bool savePicture(const QString &path);
    /// The line under the buttons that reports a failed save; empty after a successful one.
    QString statusText() const;

private:
    void savePictureClicked();

    QtDataVisualization::Q3DSurface *surface;
    QLabel *title;
    QLabel *status;
};
