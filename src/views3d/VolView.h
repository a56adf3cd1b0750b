#pragma once

#include "image/ImageStack.h"
#include "stack3d/VolumeColours.h"

#include <QString>
#include <QWidget>

namespace QtDataVisualization {
class Q3DScatter;
class QCustom3DVolume;
} // namespace QtDataVisualization

/// The volume view of a stack: a window with an orbiting camera, a grid, axes and the stack as a block of
/// coloured, partly transparent voxels, one texel each, drawn without smoothing and with their alpha as
/// opacity.
///
/// The view's x runs along the columns, its y along the rows (away from the viewer of the front) and its z,
/// upward, along the layers: the graph's x, z and y axes. The block spans C x R x L units, moved by
/// (-C/2, -R/2, 0): its x-y extent is centred on the origin and layer 0 lies in the plane z = 0. The grid
/// and the axes cover exactly that box, at one scale on all three axes.
class VolumeWindow : public QWidget {
    Q_OBJECT
public:
    /// Builds the graph with its grid and axes for a stack of the given size and adds the stack's volume item
    /// (makeGlVol), which the graph takes over.
    VolumeWindow(int layers, int rows, int cols, QtDataVisualization::QCustom3DVolume *volume);
    ~VolumeWindow() override;

    QtDataVisualization::Q3DScatter *graph() const { return scatter; }
    QtDataVisualization::QCustom3DVolume *volume() const { return voxels; }

private:
    QtDataVisualization::Q3DScatter *scatter;
    QtDataVisualization::QCustom3DVolume *voxels;
};

namespace volview {

/// The distance from which the view first sees the stack, in voxels.
inline constexpr double kCameraDistance = 200;

/// The camera zoom level (percent) that shows a box whose largest side measures `extent` about as large as a
/// camera with a 60 degree field of view sees it from `distance`. The graph's camera has no distance: its
/// orthographic view scales the whole box to a fixed share of the view at zoom 100 (kBoxShareAtZoom100 of
/// the view's height in the window's starting shape), while from `distance` the box covers
/// extent / (2 distance tan 30 degrees) of it.
float zoomForDistance(double distance, double extent);

/// The share of the view's height that the graph's box fills at zoom 100, measured on the front view of a
/// cube in the window's starting size.
inline constexpr double kBoxShareAtZoom100 = 0.456;

/// Opens the volume window of the stack source file `stack_file` with the two thresholds: reads the file
/// again as a load reads it, colours its volume (makeGlVol), then builds and shows the window; null,
/// opening no window, when the file cannot be read (or holds more voxels than one volume item takes).
VolumeWindow *render(const QString &stack_file, int lower, int upper);
/// The volume item of a stack: every voxel coloured by itself (core::colourVolumeInto) into a texture of
/// C x L x R texels (width, height, depth), placed and scaled to the box described at VolumeWindow. Throws
/// core::ReadError for a stack of 2^29 voxels or more, beyond what the item's texture can hold.
QtDataVisualization::QCustom3DVolume *makeGlVol(const core::ImageStack &data, int lower, int upper);

} // namespace volview
