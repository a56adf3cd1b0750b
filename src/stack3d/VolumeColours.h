#pragma once

#include "image/ImageStack.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

/// @brief The four bytes of one voxel: red, green, blue, alpha.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(const Rgba &x, const Rgba &y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend bool operator!=(const Rgba &x, const Rgba &y) { return !(x == y); }
};

/// @brief The colours of the three voxel classes.
inline constexpr Rgba kVoxelInvisible{255, 0, 0, 0}; ///< red with alpha 0
inline constexpr Rgba kVoxelGreen{0, 255, 0, 100};
inline constexpr Rgba kVoxelBlue{0, 0, 255, 150};

/// @brief How the values of one stack become intermediate bytes, from its smallest and largest value.
///
/// Positive part: p = (v clipped to [1e-6, vmax])^2 and red = trunc(p * (255 / largest p)). Negative part:
/// q = (-v clipped to [1e-6, -vmin])^2 and green = blue = trunc(q * (255 / largest q)). All in double
/// precision. A stack without positive values (vmax <= 0) has no positive part: red is 0 for every voxel;
/// a stack without negative values (vmin >= 0) has no negative part: green and blue are 0.
struct VoxelScale {
    std::int64_t vmin = 0;
    std::int64_t vmax = 0;
    bool positive = false;
    bool negative = false;
    double redFactor = 0;   ///< 255 / largest p
    double greenFactor = 0; ///< 255 / largest q
};

/// @brief The scale of a stack whose values run from vmin to vmax.
VoxelScale voxelScale(std::int64_t vmin, std::int64_t vmax);

/// @brief The scale of a stack: its smallest and largest value, found on the thread pool. Throws ReadError
/// for a stack without voxels.
VoxelScale voxelScale(const ImageStack &stack);

/// @brief The intermediate bytes of one value: red, green, blue (the same as green) and alpha 0.
Rgba intermediateColour(std::int64_t v, const VoxelScale &scale);

/// @brief The class colour of a voxel from its intermediate red, green and blue bytes (alpha is ignored):
/// t = (trunc(0.3 red) + trunc(0.59 green) + trunc(0.11 blue)) / 3, each product in double precision;
/// t < lower is invisible, lower <= t < upper green, t >= upper blue.
Rgba classColour(const Rgba &voxel, int lower, int upper);

/// @brief Where colourVolumeInto writes the C voxels of stack line (layer l, row r): at line
/// origin + l * layerStep + r * rowStep of the output, counted in lines of C voxels.
struct VoxelLayout {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t layerStep = 0;
    std::ptrdiff_t rowStep = 0;
};

/// @brief The stack's own order, [layer][row][column].
VoxelLayout stackOrder(const ImageStack &stack);

/// @brief The four bytes written for a voxel of each class (invisible, green, blue), in memory order.
using ClassBytes = std::array<std::array<std::uint8_t, 4>, 3>;

/// @brief Red, green, blue, alpha.
ClassBytes rgbaBytes();

/// @brief Colours every voxel of the stack by itself (intermediateColour, then classColour) into `out`, which
/// holds 4 bytes for each of the L x R x C voxels, placed by `layout` and written as `bytes` gives for the
/// voxel's class. Runs in chunks on the thread pool; the result equals a voxel-by-voxel run. Throws
/// ReadError for a stack without voxels.
void colourVolumeInto(const ImageStack &stack, int lower, int upper, const VoxelLayout &layout,
                      const ClassBytes &bytes, std::uint8_t *out);

/// @brief The RGBA volume of a stack: 4 bytes (red, green, blue, alpha) per voxel in the stack's order
/// [layer][row][column], which is also the order [z][y][x] of the volume array [x][y][z] = [column][row]
/// [layer]. Throws ReadError for a stack without voxels.
std::vector<std::uint8_t> colourVolume(const ImageStack &stack, int lower, int upper);

} // namespace core
