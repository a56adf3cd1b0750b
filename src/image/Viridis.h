#pragma once

#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

namespace core {

/// @brief The 256 colours of the viridis map, dark violet (index 0) to yellow (index 255), alpha opaque.
const std::array<QRgb, 256> &viridisTable();

/// @brief Maps intensities of one layer linearly onto the 256 colour indices.
///
/// The smallest value gets index 0 and the largest index 255: index = min(255, floor((v - lo) * 256 /
/// (hi - lo))), exact for any pair of 64-bit bounds. When lo == hi every value gets index 0.
class ColourIndexer {
public:
    ColourIndexer(std::int64_t lo, std::int64_t hi);

    /// @brief Colour index 0..255 of v; v must lie within [lo, hi].
    int index(std::int64_t v) const
    {
        if (m_range == 0)
            return 0;
        const std::uint64_t d = static_cast<std::uint64_t>(v) - m_lo;
        // A floating guess that is at most one step off (its error is below 2^-40), corrected against the
        // exact steps.
        int k = static_cast<int>(static_cast<double>(d) * m_factor);
        k = k > 255 ? 255 : k;
        k += (k < 255 && d >= m_steps[static_cast<std::size_t>(k) + 1]) ? 1 : 0;
        k -= d < m_steps[static_cast<std::size_t>(k)] ? 1 : 0;
        return k;
    }

    /// @brief Fills table[d] with index(lo + d) for every offset d from 0 to hi - lo, run by run, so that a
    /// layer with a small range of values looks its indices up. Returns false, leaving the table as it was,
    /// when hi - lo exceeds maxRange.
    bool fillTable(std::vector<std::uint8_t> &table, std::uint64_t maxRange) const;

private:
    std::uint64_t m_lo;
    std::uint64_t m_range;
    double m_factor;
    // m_steps[k] = ceil(k * range / 256): the smallest offset from lo that gets index k.
    std::array<std::uint64_t, 256> m_steps{};
};

} // namespace core
