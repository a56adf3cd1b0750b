#pragma once

#include "base/Parallel.h"
#include "image/ImageStack.h"
#include "stats/Statistics.h"

#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace core {

/// Sampled intensities: one list per layer of the stack, in layer order.
using Samples = std::vector<std::vector<std::int64_t>>;

/// @brief Whether the rectangle of columns xa .. xb - 1 and rows ya .. yb - 1 (original pixels) lies on a
/// layer of cols x rows. An empty rectangle (xb <= xa or yb <= ya) covers no pixel and lies on any layer.
bool rectOnLayer(int xa, int ya, int xb, int yb, int cols, int rows);

/// @brief Whether every point (x = column, y = row, original pixels) lies on a layer of cols x rows.
bool pointsOnLayer(const std::vector<QPoint> &pts, int cols, int rows);

/// @brief The intensities of the rectangle of columns xa .. xb - 1 and rows ya .. yb - 1 (original pixels)
/// of `layer` into `out`, column by column, each column from top to bottom. `out` is left empty when xb <= xa
/// or yb <= ya, and when the rectangle does not lie on the layer.
void sampleRectLayer(const Layer &layer, int xa, int ya, int xb, int yb, std::vector<std::int64_t> &out);

/// @brief The intensities of `layer` at the given points into `out`, in the order of the points; empty when
/// a point lies off the layer.
void samplePointsLayer(const Layer &layer, const std::vector<QPoint> &pts, std::vector<std::int64_t> &out);

/// @brief The statistics of what sampleRectLayer() reads, without making the list; nothing when it reads
/// nothing.
std::optional<Stats> summarizeRectLayer(const Layer &layer, int xa, int ya, int xb, int yb);

/// @brief The statistics of what samplePointsLayer() reads, without making the list; nothing when it reads
/// nothing.
std::optional<Stats> summarizePointsLayer(const Layer &layer, const std::vector<QPoint> &pts);

/// @brief Calls `fn(i)` for every layer index i < `layers`: one layer per task of the worker pool when there
/// is enough to read (`valuesPerLayer` values each), else in this thread. Handing a task to the pool costs
/// more than reading a few thousand values.
template <class Fn> void forEachLayer(std::size_t layers, std::size_t valuesPerLayer, Fn fn)
{
    constexpr std::size_t kPoolValues = 1u << 16;
    if (layers < 2 || valuesPerLayer * layers < kPoolValues) {
        for (std::size_t i = 0; i < layers; ++i)
            fn(i);
        return;
    }
    std::vector<std::size_t> indices(layers);
    for (std::size_t i = 0; i < layers; ++i)
        indices[i] = i;
    parallelMap(indices, fn);
}

/// @brief The intensities of the rectangle of columns xa .. xb - 1 and rows ya .. yb - 1 (original
/// pixels) of every layer, column by column, each column from top to bottom. Every list is empty when
/// xb <= xa or yb <= ya, and when the rectangle does not lie on the layers (nothing beyond them is read).
Samples sampleRect(const ImageStack &stack, int xa, int ya, int xb, int yb);

/// @brief The intensities at the given points (x = column, y = row, original pixels) of every layer,
/// in the order of the points. Every list is empty when a point lies off the layers.
Samples samplePoints(const ImageStack &stack, const std::vector<QPoint> &pts);

} // namespace core
