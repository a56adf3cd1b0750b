#pragma once

namespace core {

/// @brief Whether the pixel at column x and row y (original pixels) lies on a layer of cols x rows:
/// 0 <= x < cols and 0 <= y < rows. Every check of a position against a layer uses this rule.
constexpr bool onLayer(int x, int y, int cols, int rows)
{
    return x >= 0 && y >= 0 && x < cols && y < rows;
}

} // namespace core
