#pragma once

// The statistics core: smallest, largest, exact sum and average of a list of intensities, shared by the
// tables, the export file, the histograms and the background level.

#include <cstdint>
#include <optional>
#include <vector>

namespace core {

/// @brief Exact accumulator for sums of 64-bit intensities (no wrap-around for any realistic count).
__extension__ typedef __int128 Int128;

/// @brief Smallest, largest, exact sum, count and unrounded average of a list of intensities.
struct Stats {
    std::int64_t min = 0;
    std::int64_t max = 0;
    Int128 sum = 0;
    std::int64_t count = 0;
    double average = 0; ///< not rounded; the caller rounds to the decimals it shows
};

/// @brief Statistics of `values`, or nothing for an empty list.
std::optional<Stats> summarize(const std::vector<std::int64_t> &values);

/// @brief sum / count as a double, as close to the exact quotient as a double allows (count > 0).
double exactAverage(Int128 sum, std::int64_t count);

/// @brief |a - b| without overflow, as an unsigned 64-bit number (always fits).
inline std::uint64_t absDifference(std::int64_t a, std::int64_t b)
{
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

} // namespace core
