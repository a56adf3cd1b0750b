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
__extension__ typedef unsigned __int128 UInt128;

/// @brief An unsigned 256-bit number, hi x 2^128 + lo: wide enough for count x (sum of squares) of 64-bit
/// values.
struct UInt256 {
    UInt128 lo = 0;
    UInt128 hi = 0;
};

/// @brief a x b in full.
UInt256 multiply(UInt128 a, UInt128 b);
/// @brief a x n; the caller knows that the product fits.
UInt256 multiply(const UInt256 &a, std::uint64_t n);
/// @brief a - b for a >= b.
UInt256 subtract(const UInt256 &a, const UInt256 &b);
/// @brief |v| (2^127 for the smallest Int128).
inline UInt128 magnitude(Int128 v)
{
    return v < 0 ? UInt128(0) - static_cast<UInt128>(v) : static_cast<UInt128>(v);
}

/// @brief a / b (b != 0) rounded once to the nearest double, halves to even: the double nearest to the
/// exact quotient.
double roundedQuotient(Int128 a, Int128 b);

/// @brief The square root of a / b (b != 0) rounded once to the nearest double, halves to even.
double roundedSqrtOfQuotient(const UInt256 &a, UInt128 b);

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

/// @brief sum / count (count > 0) as the double nearest to the exact quotient (roundedQuotient).
inline double exactAverage(Int128 sum, std::int64_t count)
{
    return roundedQuotient(sum, count);
}

/// @brief |a - b| without overflow, as an unsigned 64-bit number (always fits).
inline std::uint64_t absDifference(std::int64_t a, std::int64_t b)
{
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

} // namespace core
