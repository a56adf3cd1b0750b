#include "roi/Shift.h"
#include "base/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace core {

namespace {

// Below this many vertices a block on another thread costs more than it saves.
constexpr int kVerticesPerBlock = 16384;

} // namespace

QPolygonF shiftVertices(const QPolygonF &polygon, int dx, int dy, int threads)
{
    const int n = polygon.size();
    QPolygonF moved(n);
    const QPointF *in = polygon.constData();
    QPointF *out = moved.data();
    const auto moveRange = [in, out, dx, dy](int first, int last) {
        for (int i = first; i < last; ++i)
            out[i] = QPointF(std::trunc(in[i].x() + dx), std::trunc(in[i].y() + dy));
    };
    const int blocks = std::min(std::max(threads, 1), (n + kVerticesPerBlock - 1) / kVerticesPerBlock);
    if (blocks <= 1) {
        moveRange(0, n);
        return moved;
    }
    // Each block writes its own slice of the result, so the vertex order is kept whatever the timing.
    const int step = (n + blocks - 1) / blocks;
    std::vector<int> firsts;
    for (int first = 0; first < n; first += step)
        firsts.push_back(first);
    core::parallelMap(
        firsts, [&moveRange, step, n](const int &first) { moveRange(first, std::min(first + step, n)); });
    return moved;
}

} // namespace core
