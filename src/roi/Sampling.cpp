#include "roi/Sampling.h"

#include "base/Parallel.h"
#include "image/OnLayer.h"

#include <algorithm>

#include <cstddef>

namespace core {

// Reading is bound by memory traffic, not by arithmetic: each list is filled in one pass without a
// preceding zero fill, and a point set's offsets into a layer are computed once for all layers.

bool rectOnLayer(int xa, int ya, int xb, int yb, int cols, int rows)
{
    // A rectangle that covers pixels lies on the layer when its first and its last pixel do.
    return xb <= xa || yb <= ya || (onLayer(xa, ya, cols, rows) && onLayer(xb - 1, yb - 1, cols, rows));
}

bool pointsOnLayer(const std::vector<QPoint> &pts, int cols, int rows)
{
    return std::all_of(pts.begin(), pts.end(),
                       [cols, rows](const QPoint &p) { return onLayer(p.x(), p.y(), cols, rows); });
}

namespace {

/// Copies the block of `height` rows and `width` columns at `corner` (rows `stride` values apart) into
/// `out` column by column. The rows are read in memory order, a band of rows at a time, so that each page
/// of the layer is touched once instead of once per column.
template <typename T>
void copyColumnMajor(const T *corner, std::size_t stride, std::size_t width, std::size_t height,
                     std::int64_t *out)
{
    constexpr std::size_t band = 32;
    for (std::size_t r0 = 0; r0 < height; r0 += band) {
        const std::size_t r1 = std::min(height, r0 + band);
        for (std::size_t c0 = 0; c0 < width; c0 += band) {
            const std::size_t c1 = std::min(width, c0 + band);
            for (std::size_t c = c0; c < c1; ++c) {
                const T *src = corner + c;
                std::int64_t *dst = out + c * height;
                for (std::size_t r = r0; r < r1; ++r)
                    dst[r] = src[r * stride];
            }
        }
    }
}

} // namespace

void sampleRectLayer(const Layer &layer, int xa, int ya, int xb, int yb, std::vector<std::int64_t> &out)
{
    out.clear();
    if (xb <= xa || yb <= ya || !rectOnLayer(xa, ya, xb, yb, layer.cols, layer.rows))
        return;
    const std::size_t width = static_cast<std::size_t>(static_cast<std::int64_t>(xb) - xa);
    const std::size_t height = static_cast<std::size_t>(static_cast<std::int64_t>(yb) - ya);
    out.resize(width * height);
    const std::size_t stride = static_cast<std::size_t>(layer.cols);
    layer.values.visit([&](const auto *src) {
        copyColumnMajor(src + static_cast<std::size_t>(ya) * stride + static_cast<std::size_t>(xa), stride,
                        width, height, out.data());
    });
}

void samplePointsLayer(const Layer &layer, const std::vector<QPoint> &pts, std::vector<std::int64_t> &out)
{
    out.clear();
    if (!pointsOnLayer(pts, layer.cols, layer.rows))
        return;
    // Each point's offset is formed again on every layer: a list of offsets as long as the point list
    // would cost more memory traffic than the multiplication it saves.
    // Written through a pointer: at every width the loop stays as plain as the copy it is.
    out.resize(pts.size());
    std::int64_t *dst = out.data();
    const std::size_t stride = static_cast<std::size_t>(layer.cols);
    layer.values.visit([&](const auto *src) {
        for (std::size_t i = 0; i < pts.size(); ++i)
            dst[i] =
                src[static_cast<std::size_t>(pts[i].y()) * stride + static_cast<std::size_t>(pts[i].x())];
    });
}

std::optional<Stats> summarizeRectLayer(const Layer &layer, int xa, int ya, int xb, int yb)
{
    if (xb <= xa || yb <= ya || !rectOnLayer(xa, ya, xb, yb, layer.cols, layer.rows))
        return std::nullopt;
    StatsSum sum;
    const std::size_t stride = static_cast<std::size_t>(layer.cols);
    layer.values.visit([&](const auto *src) {
        for (int y = ya; y < yb; ++y) {
            const auto *row = src + static_cast<std::size_t>(y) * stride;
            for (int x = xa; x < xb; ++x)
                sum.add(row[x]);
        }
    });
    return sum.result();
}

std::optional<Stats> summarizePointsLayer(const Layer &layer, const std::vector<QPoint> &pts)
{
    if (!pointsOnLayer(pts, layer.cols, layer.rows))
        return std::nullopt;
    StatsSum sum;
    const std::size_t stride = static_cast<std::size_t>(layer.cols);
    layer.values.visit([&](const auto *src) {
        for (const QPoint &p : pts)
            sum.add(src[static_cast<std::size_t>(p.y()) * stride + static_cast<std::size_t>(p.x())]);
    });
    return sum.result();
}

Samples sampleRect(const ImageStack &stack, int xa, int ya, int xb, int yb)
{
    Samples out(stack.count());
    if (xb <= xa || yb <= ya || !rectOnLayer(xa, ya, xb, yb, stack.cols(), stack.rows()))
        return out;
    const std::size_t values = static_cast<std::size_t>(static_cast<std::int64_t>(xb) - xa) *
                               static_cast<std::size_t>(static_cast<std::int64_t>(yb) - ya);
    // Each list is written by its own task.
    forEachLayer(stack.count(), values,
                 [&](std::size_t i) { sampleRectLayer(stack.layers[i], xa, ya, xb, yb, out[i]); });
    return out;
}

Samples samplePoints(const ImageStack &stack, const std::vector<QPoint> &pts)
{
    Samples out(stack.count());
    if (stack.count() == 0 || !pointsOnLayer(pts, stack.cols(), stack.rows()))
        return out;
    forEachLayer(stack.count(), pts.size(),
                 [&](std::size_t i) { samplePointsLayer(stack.layers[i], pts, out[i]); });
    return out;
}

} // namespace core
