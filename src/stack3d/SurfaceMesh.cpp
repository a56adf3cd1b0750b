/*
 * Thins one axis to distinct, ascending pixel indices using integer arithmetic alone.
 */
#include "stack3d/SurfaceMesh.h"

#include <algorithm>
#include <cstdint>

namespace core {

std::vector<int> surfaceMeshLines(int count, int maxLines)
{
    std::vector<int> lines;
    if (count <= 0)
        return lines;
    if (count == 1)
        return {0};
    // At least 2, so the division by n - 1 holds.
    const int n = std::max(2, std::min(count, maxLines));
    lines.reserve(static_cast<std::size_t>(n));
    // Count 10, n 5 gives 0, 2, 4, 6, 9.
    for (int i = 0; i < n; ++i)
        lines.push_back(static_cast<int>(static_cast<std::int64_t>(i) * (count - 1) / (n - 1)));
    return lines;
}

} // namespace core
