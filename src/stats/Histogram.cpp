#include "stats/Histogram.h"

#include "stats/Statistics.h"

#include <algorithm>
#include <cmath>

namespace core {

std::vector<double> equalEdges(double first, double last, int bins)
{
    std::vector<double> edges(static_cast<std::size_t>(bins) + 1);
    const double step = (last - first) / bins;
    for (int i = 0; i < bins; ++i)
        edges[static_cast<std::size_t>(i)] = i * step + first;
    edges[static_cast<std::size_t>(bins)] = last;
    return edges;
}

HistogramBins histogram10(const std::vector<std::int64_t> &values)
{
    constexpr int bins = 10;
    HistogramBins h;
    h.counts.assign(bins, 0);
    const std::optional<Stats> range = summarize(values);
    if (!range) {
        h.edges = equalEdges(0.0, 1.0, bins);
        return h;
    }

    double first = static_cast<double>(range->min);
    double last = static_cast<double>(range->max);
    if (range->min == range->max) {
        first -= 0.5;
        last += 0.5;
    }
    h.edges = equalEdges(first, last, bins);

    const double span = last - first;
    if (!(span > 0)) {
        // Distinct values can still meet in one double (or a single huge value absorb the half), which
        // leaves all edges equal: the values sit on the closed right edge of the last bin.
        h.counts[bins - 1] = static_cast<std::int64_t>(values.size());
        return h;
    }

    for (const std::int64_t raw : values) {
        const double v = static_cast<double>(raw);
        // First guess from the position in the range, clamped so that the conversion is always defined,
        // then moved to the bin whose edges really enclose v: the quotient may land one bin off near an
        // edge, since edges and quotient are rounded differently.
        const double guess = std::floor((v - first) / span * bins);
        int bin = static_cast<int>(std::clamp(guess, 0.0, static_cast<double>(bins - 1)));
        while (bin > 0 && v < h.edges[static_cast<std::size_t>(bin)])
            --bin;
        while (bin < bins - 1 && v >= h.edges[static_cast<std::size_t>(bin) + 1])
            ++bin;
        ++h.counts[static_cast<std::size_t>(bin)];
    }
    return h;
}

} // namespace core
