#pragma once

// The statistics core: smallest, largest, exact sum and average of a list of intensities, shared by the
// tables, the export file, the histograms and the background level.

#include <algorithm>
#include <cstdint>
#include <limits>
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

/// @brief Statistics gathered one value at a time, in any order: the same as summarize() of the values.
class StatsSum {
public:
    void add(std::int64_t v)
    {
        m_min = std::min(m_min, v);
        m_max = std::max(m_max, v);
        m_sum += v;
        ++m_count;
    }
    /// @brief The statistics, or nothing when no value was added.
    std::optional<Stats> result() const;

private:
    std::int64_t m_min = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_max = std::numeric_limits<std::int64_t>::min();
    Int128 m_sum = 0;
    std::int64_t m_count = 0;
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
