#pragma once

#include <vector>

namespace core {

/// @brief The most grid lines a surface plot draws along each axis: a finer mesh shows no more on the
/// screen (its facets get smaller than a screen pixel) but takes far longer to draw.
inline constexpr int kSurfaceMeshLines = 128;

/// @brief The indices, among `count` pixels along one axis, through which the surface mesh runs: all of them
/// when there are at most `maxLines`, else `maxLines` evenly spread ones, the first and the last included
/// (index i of n is floor(i (count - 1) / (n - 1))). Every mesh point is a pixel of the layer.
std::vector<int> surfaceMeshLines(int count, int maxLines = kSurfaceMeshLines);

} // namespace core
