#pragma once

#include "image/ImageStack.h"

#include <cstdint>
#include <optional>

namespace core {

/// @brief Mean of the block of columns min(x1,x2) .. max(x1,x2)-1 and rows min(y1,y2) .. max(y1,y2)-1
/// of `layer` (original pixels), the exact sum divided by the count and truncated toward zero.
/// Nothing when the two corners share a column or a row, or the block leaves the layer.
std::optional<std::int64_t> blockMean(const Layer &layer, int x1, int y1, int x2, int y2);

} // namespace core
