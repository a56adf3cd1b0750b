#include "roi/Sampling.h"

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

Samples sampleRect(const ImageStack &stack, int xa, int ya, int xb, int yb)
{
    Samples out(stack.count());
    if (xb <= xa || yb <= ya || !rectOnLayer(xa, ya, xb, yb, stack.cols(), stack.rows()))
        return out;
    const std::size_t width = static_cast<std::size_t>(static_cast<std::int64_t>(xb) - xa);
    const std::size_t height = static_cast<std::size_t>(static_cast<std::int64_t>(yb) - ya);
    for (std::size_t i = 0; i < stack.count(); ++i) {
        const Layer &layer = stack.layers[i];
        std::vector<std::int64_t> &values = out[i];
        values.reserve(width * height);
        const std::size_t stride = static_cast<std::size_t>(layer.cols);
        const std::int64_t *corner =
            layer.values.data() + static_cast<std::size_t>(ya) * stride + static_cast<std::size_t>(xa);
        for (std::size_t c = 0; c < width; ++c) {
            const std::int64_t *src = corner + c;
            for (std::size_t r = 0; r < height; ++r)
                values.push_back(src[r * stride]);
        }
    }
    return out;
}

Samples samplePoints(const ImageStack &stack, const std::vector<QPoint> &pts)
{
    Samples out(stack.count());
    if (stack.count() == 0 || !pointsOnLayer(pts, stack.cols(), stack.rows()))
        return out;
    // Each point's offset is formed again on every layer: a list of offsets as long as the point list
    // would cost more memory traffic than the multiplication it saves.
    const std::size_t stride = static_cast<std::size_t>(stack.cols());
    for (std::size_t i = 0; i < stack.count(); ++i) {
        const std::int64_t *src = stack.layers[i].values.data();
        std::vector<std::int64_t> &values = out[i];
        values.reserve(pts.size());
        for (const QPoint &p : pts)
            values.push_back(src[static_cast<std::size_t>(p.y()) * stride + static_cast<std::size_t>(p.x())]);
    }
    return out;
}

} // namespace core
