#pragma once

#include "base/Rounding.h"

#include <cstdint>

namespace core {

/// @brief Luma of a colour, 0.299 R + 0.587 G + 0.114 B, rounded to the nearest whole number, a half going
/// to the even neighbour. Computed exactly as (299 R + 587 G + 114 B) / 1000 in whole numbers, so that a
/// luma of exactly x.5 is not pushed either way by the binary form of the weights. Components of either
/// sign, each at most 2^53 in magnitude. The grey of a rendered picture and of a colour TIFF file.
inline std::int64_t lumaHalfEven(std::int64_t r, std::int64_t g, std::int64_t b)
{
    return divideHalfEven(299 * r + 587 * g + 114 * b, 1000);
}

} // namespace core
