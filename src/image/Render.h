#pragma once

#include "image/ImageStack.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace core {

/// @brief Size of the canvas picture of a layer of cols x rows pixels: the layer fitted into 640 x 480 with
/// square pixels and cropped to it. 640 wide when cols / rows > 4 / 3, else 480 high; the other side in
/// proportion, rounded to the nearest whole pixel (halves to even), at least 1. Empty for an empty layer.
QSize canvasSizeFor(int cols, int rows);

/// @brief W x H, the zoom-1 size of a layer of cols x rows: the size of its colour picture, the canvas
/// scaled into exactly cols x rows, so that every picture pixel stands for the layer element at its place.
/// Empty for an empty layer.
QSize zoomOneSizeFor(int cols, int rows);

/// @brief A layer seen through the start of each of its rows: row r holds starts[r][0 .. cols - 1], all
/// rows held at one width. Planes that cut through a stack are rendered through such a view without being
/// copied.
struct LayerRows {
    template <typename T> using Starts = std::vector<const T *>;

    int rows = 0;
    int cols = 0;
    /// the rows, as pointers to the values at their width
    std::variant<Starts<std::uint8_t>, Starts<std::int8_t>, Starts<std::uint16_t>, Starts<std::int16_t>,
                 Starts<std::int32_t>, Starts<std::int64_t>>
        starts;

    /// @brief fn(s) with s the std::vector of row starts at the rows' width.
    template <typename Fn> decltype(auto) visit(Fn &&fn) const { return std::visit(fn, starts); }
    /// @brief Adds the row of @p values that starts at value @p offset. Throws std::invalid_argument when
    /// the view holds rows of another width.
    void addRow(const LayerValues &values, std::size_t offset);
};

/// @brief The rows of a layer. The layer must outlive the view.
LayerRows rowsOf(const Layer &layer);

/// @brief Where each pixel of a layer's colour picture comes from. The colour picture is the canvas
/// picture (canvasSizeFor, each canvas pixel showing the layer element at its centre) scaled by Qt with
/// Qt::FastTransformation into exactly cols x rows. Qt's choice of canvas pixel depends only
/// on the sizes, so it is found once per size, by letting Qt scale a canvas whose pixels hold their own
/// positions.
struct LayerFit {
    QSize size; ///< W x H of the colour picture
    /// Where Qt's choice of canvas row depends on the picture row only and its choice of column on the
    /// picture column only, as it does for a plain scaling, the fit is held per row and per column:
    std::vector<std::int32_t> rowOf; ///< per picture row: the layer row it shows
    std::vector<std::int32_t> colOf; ///< per picture column: the layer column it shows
    /// Otherwise it is held per pixel (and rowOf, colOf are empty):
    std::vector<std::int32_t> row; ///< per picture pixel, row by row: the layer row it shows
    std::vector<std::int32_t> col; ///< per picture pixel: the layer column it shows

    bool separable() const { return row.empty(); }
};

/// @brief The fit of a layer of cols x rows (both at least 1). The fits of the last few sizes are kept;
/// safe to call from several threads. Throws ReadError when Qt cannot make the pictures.
std::shared_ptr<const LayerFit> layerFit(int cols, int rows);

/// @brief The colour picture of a layer as viridis colour indices: Format_Indexed8 with the viridis table,
/// W x H; pixel for pixel the colour picture renderLayer makes. Throws ReadError for a view without pixels.
QImage renderLayerIndexed(const LayerRows &layer);

/// @brief renderLayerIndexed for a layer whose smallest and largest values are already known.
QImage renderLayerIndexed(const LayerRows &layer, std::int64_t lo, std::int64_t hi);

/// @brief A new Format_Indexed8 picture of the given size with the viridis colour table, uninitialised.
/// Throws ReadError when there is no memory for it.
QImage makeIndexedPicture(QSize size);

/// @brief The zoom-1 pictures of one layer.
struct RenderedLayer {
    QImage color; ///< Format_RGB32, opaque: the colour picture, W x H = the layer's columns x rows.
    QImage gray; ///< Format_Grayscale8, W x H: the luma of the canvas picture scaled like the colour picture.
};

/// @brief Renders one layer: viridis colours normalised to the layer's own range, drawn into the canvas
/// picture (nearest neighbour at pixel centres), then scaled back into the layer's size with Qt's
/// nearest-neighbour scaling. Throws ReadError for an empty layer or one whose value count is wrong.
RenderedLayer renderLayer(const Layer &layer);

/// @brief The colour picture of renderLayer alone.
QImage renderColor(const Layer &layer);
/// @brief The grey picture of renderLayer alone.
QImage renderGray(const Layer &layer);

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

} // namespace core
