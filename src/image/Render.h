#pragma once

#include "image/ImageStack.h"

#include <QImage>
#include <QSize>

#include <vector>

namespace core {

/// @brief Size of the canvas picture of a layer of cols x rows pixels: the layer fitted into 640 x 480 with
/// square pixels and cropped to it. 640 wide when cols / rows > 4 / 3, else 480 high; the other side in
/// proportion, rounded to the nearest whole pixel (halves to even), at least 1. Empty for an empty layer.
QSize canvasSizeFor(int cols, int rows);

/// @brief The zoom-1 pictures of one layer.
struct RenderedLayer {
    QImage color; ///< Format_RGB32, opaque: the colour picture, W x H (the layer's size or one pixel short).
    QImage gray; ///< Format_Grayscale8, W x H: the luma of the canvas picture scaled like the colour picture.
};

/// @brief Renders one layer: viridis colours normalised to the layer's own range, drawn into the canvas
/// picture (nearest neighbour at pixel centres), then scaled back towards the layer's size with Qt's
/// nearest-neighbour scaling. Throws ReadError for an empty layer or one whose value count is wrong.
RenderedLayer renderLayer(const Layer &layer);

/// @brief Renders every layer, in order, on the global thread pool; the result equals layer-by-layer
/// rendering. Throws ReadError when any layer cannot be rendered.
std::vector<RenderedLayer> renderStack(const ImageStack &stack);

/// @brief Grey level of the rendering: (299 R + 587 G + 114 B) / 1000 rounded to the nearest integer,
/// halves to even.
int lumaLevel(QRgb c);

/// @brief Grey level used by the threshold and edge views: 0.299 R + 0.587 G + 0.114 B in OpenCV's 15-bit
/// fixed point, so the result equals cv::cvtColor's conversion of 8-bit pixels to grey.
inline int grayLevel(QRgb c)
{
    const unsigned sum = static_cast<unsigned>(qRed(c)) * 9798u + static_cast<unsigned>(qGreen(c)) * 19235u +
                         static_cast<unsigned>(qBlue(c)) * 3735u;
    return static_cast<int>((sum + (1u << 14)) >> 15);
}

/// @brief Threshold picture of a colour picture: Format_Grayscale8 of the same size, 255 where the grey
/// level (grayLevel) exceeds threshold, 0 elsewhere.
QImage thresholdImage(const QImage &color, int threshold);

/// @brief Threshold pictures of every colour picture, in order, made on the global thread pool; the result
/// equals picture-by-picture thresholding.
std::vector<QImage> thresholdImages(const std::vector<QImage> &colors, int threshold);

/// @brief A new picture of the given size and format, uninitialised, for the zoom-1 pictures of layers:
/// pictures up to 8 MB are packed into large shared slabs that load fast; larger ones are ordinary pictures.
/// To the caller it is an ordinary QImage that owns its pixels.
QImage makeLayerPicture(int width, int height, QImage::Format format);

} // namespace core
