#include "stats/Statistics.h"

namespace core {

double exactAverage(Int128 sum, std::int64_t count)
{
    // Up to 2^53 the sum converts to double without loss, and a single IEEE division then yields the
    // correctly rounded quotient, the same double any plain floating-point mean would give. Beyond that
    // the conversion itself would drop digits, and long double is no wider than double on several of our
    // targets, so the quotient is split with an exact integer division: sum = q * count + r. q is an
    // average of 64-bit values and fits in 64 bits, |r / count| < 1, and q + r / count lands within one
    // unit in the last place of the exact quotient.
    constexpr Int128 exactLimit = Int128(1) << 53;
    if (sum <= exactLimit && sum >= -exactLimit)
        return static_cast<double>(static_cast<std::int64_t>(sum)) / static_cast<double>(count);
    const Int128 q = sum / count;
    const Int128 r = sum % count;
    return static_cast<double>(static_cast<std::int64_t>(q)) +
           static_cast<double>(static_cast<std::int64_t>(r)) / static_cast<double>(count);
}

std::optional<Stats> StatsSum::result() const
{
    if (m_count == 0)
        return std::nullopt;
    Stats s;
    s.min = m_min;
    s.max = m_max;
    s.sum = m_sum;
    s.count = m_count;
    s.average = exactAverage(m_sum, m_count);
    return s;
}

std::optional<Stats> summarize(const std::vector<std::int64_t> &values)
{
    StatsSum sum;
    for (const std::int64_t v : values)
        sum.add(v);
    return sum.result();
}

} // namespace core
