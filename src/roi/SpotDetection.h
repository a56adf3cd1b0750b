#pragma once

#include <QImage>
#include <QPoint>
#include <QVector>

#include <vector>

namespace core {

/// @brief The bright areas of a picture as polygons in the picture's pixel coordinates.
///
/// The picture is turned into grey (core::grayPicture), then into black and white with cv::threshold
/// (THRESH_BINARY: 255 where grey > threshold), and cv::findContours (RETR_TREE, CHAIN_APPROX_SIMPLE) traces
/// the boundaries of its white areas and of the holes in them. Of these, in the order in which OpenCV
/// returns them, every boundary that encloses an area (cv::moments m00 != 0) is returned as its points in
/// order, run clockwise on the screen (an anticlockwise boundary keeps its first point and is reversed
/// after it), so that the polygon holds every pixel its outline spans; single pixels and areas one pixel
/// wide have none. The moments are computed in blocks of
/// boundaries, at least `threads` blocks when there are enough boundaries, on the global thread pool; the
/// result does not depend on the number of blocks.
std::vector<QVector<QPoint>> detectSpots(const QImage &picture, int threshold, int threads);

} // namespace core
