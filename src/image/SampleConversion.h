#pragma once

#include "base/Rounding.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace core {

/// @brief The value of one stored sample as a 32-bit signed intensity, without wrap-around: whole
/// numbers are kept exactly where they fit and saturate at the 32-bit limits otherwise; floating-point
/// values are truncated toward zero, NaN reads as 0, and infinities and values beyond the range
/// saturate. The TIFF and SPE readers convert every sample through this one rule.
template <typename T> std::int64_t toInt32Range(T v)
{
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
    if constexpr (std::is_floating_point_v<T>) {
        return truncClamped<std::int32_t>(static_cast<double>(v));
    } else if constexpr (sizeof(T) < 4 || (std::is_signed_v<T> && sizeof(T) == 4)) {
        return v;
    } else if constexpr (std::is_unsigned_v<T>) {
        return v > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(v);
    } else {
        return v > max ? max : v < min ? min : static_cast<std::int64_t>(v);
    }
}

} // namespace core
