#pragma once
// Checks shared by the fuzz targets: a broken promise aborts, and libFuzzer keeps the input.

#include "image/ImageStack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzzcheck {

inline void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

/// A layer as every reader promises it: a positive size, one value per pixel.
inline void wellFormed(const core::Layer &layer)
{
    require(layer.rows > 0 && layer.cols > 0, "a layer has a positive size");
    require(layer.values.size() ==
                static_cast<std::size_t>(layer.rows) * static_cast<std::size_t>(layer.cols),
            "a layer holds rows x cols values");
}

/// Values that came from a reader that converts to 32-bit signed intensities.
inline void withinInt32(const core::Layer &layer)
{
    for (std::int64_t v : layer.values)
        require(v >= std::numeric_limits<std::int32_t>::min() &&
                    v <= std::numeric_limits<std::int32_t>::max(),
                "values lie in the 32-bit signed range");
}

} // namespace fuzzcheck
