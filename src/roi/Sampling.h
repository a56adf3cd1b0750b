#pragma once

#include "image/ImageStack.h"

#include <QPoint>

#include <cstdint>
#include <vector>

namespace core {

/// Sampled intensities: one list per layer of the stack, in layer order.
using Samples = std::vector<std::vector<std::int64_t>>;

/// @brief Whether the rectangle of columns xa .. xb - 1 and rows ya .. yb - 1 (original pixels) lies on a
/// layer of cols x rows. An empty rectangle (xb <= xa or yb <= ya) covers no pixel and lies on any layer.
bool rectOnLayer(int xa, int ya, int xb, int yb, int cols, int rows);

/// @brief Whether every point (x = column, y = row, original pixels) lies on a layer of cols x rows.
bool pointsOnLayer(const std::vector<QPoint> &pts, int cols, int rows);

/// @brief The intensities of the rectangle of columns xa .. xb - 1 and rows ya .. yb - 1 (original
/// pixels) of every layer, column by column, each column from top to bottom. Every list is empty when
/// xb <= xa or yb <= ya, and when the rectangle does not lie on the layers (nothing beyond them is read).
Samples sampleRect(const ImageStack &stack, int xa, int ya, int xb, int yb);

/// @brief The intensities at the given points (x = column, y = row, original pixels) of every layer,
/// in the order of the points. Every list is empty when a point lies off the layers.
Samples samplePoints(const ImageStack &stack, const std::vector<QPoint> &pts);

} // namespace core
