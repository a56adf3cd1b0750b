#pragma once

#include "image/HugePages.h"
#include "image/OnLayer.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {

/// @brief Raised by every reader when a file cannot be turned into an image stack.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief Element type the layers came from; all values are held widened to 64 bits.
enum class SampleKind { UInt16, Int32, Int64 };

/// @brief The intensities of one layer. Large layers are backed by huge pages: a load writes hundreds of
/// megabytes of fresh memory, and with ordinary pages the page faults cost more than the reading.
using LayerValues = LargeVector<std::int64_t>;

/// @brief One layer: rows x cols intensities, row-major, indexed [row][col] in original pixels.
struct Layer {
    int rows = 0;
    int cols = 0;
    LayerValues values; // size rows * cols

    Layer() = default;
    Layer(int r, int c) : rows(r), cols(c), values(static_cast<std::size_t>(r) * static_cast<std::size_t>(c))
    {
    }

    std::int64_t at(int row, int col) const
    {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                      static_cast<std::size_t>(col)];
    }
    std::int64_t &at(int row, int col)
    {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                      static_cast<std::size_t>(col)];
    }
    bool contains(int row, int col) const { return onLayer(col, row, cols, rows); }
};

/// @brief The loaded data: an ordered list of layers of one size.
struct ImageStack {
    std::vector<Layer> layers;
    SampleKind kind = SampleKind::Int64;

    std::size_t count() const { return layers.size(); }
    int rows() const { return layers.empty() ? 0 : layers.front().rows; }
    int cols() const { return layers.empty() ? 0 : layers.front().cols; }
};

} // namespace core
