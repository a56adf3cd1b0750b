#pragma once

#include "image/OnLayer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

/// @brief The intensities of one layer: a contiguous, growable array of 64-bit values with the interface of
/// a std::vector's common part. New values are zero. A load writes hundreds of megabytes of fresh values,
/// so large arrays are kept in memory that costs few page faults to fill (see ImageStack.cpp).
class LayerValues {
public:
    using value_type = std::int64_t;
    using size_type = std::size_t;
    using reference = std::int64_t &;
    using const_reference = const std::int64_t &;
    using iterator = std::int64_t *;
    using const_iterator = const std::int64_t *;

    LayerValues() noexcept = default;
    explicit LayerValues(std::size_t count) { resize(count); }
    LayerValues(std::size_t count, std::int64_t value) { assign(count, value); }
    LayerValues(std::initializer_list<std::int64_t> values);
    LayerValues(const LayerValues &other);
    LayerValues(LayerValues &&other) noexcept;
    LayerValues &operator=(const LayerValues &other);
    LayerValues &operator=(LayerValues &&other) noexcept;
    LayerValues &operator=(std::initializer_list<std::int64_t> values);
    ~LayerValues();

    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }

    std::int64_t *data() noexcept { return m_data; }
    const std::int64_t *data() const noexcept { return m_data; }
    std::int64_t &operator[](std::size_t i) noexcept { return m_data[i]; }
    const std::int64_t &operator[](std::size_t i) const noexcept { return m_data[i]; }
    std::int64_t &front() noexcept { return m_data[0]; }
    const std::int64_t &front() const noexcept { return m_data[0]; }
    std::int64_t &back() noexcept { return m_data[m_size - 1]; }
    const std::int64_t &back() const noexcept { return m_data[m_size - 1]; }
    iterator begin() noexcept { return m_data; }
    iterator end() noexcept { return m_data + m_size; }
    const_iterator begin() const noexcept { return m_data; }
    const_iterator end() const noexcept { return m_data + m_size; }
    const_iterator cbegin() const noexcept { return m_data; }
    const_iterator cend() const noexcept { return m_data + m_size; }

    /// @brief Room for @p count values without moving them again. Throws std::bad_alloc.
    void reserve(std::size_t count);
    /// @brief Keeps the first @p count values; values beyond the old size are zero.
    void resize(std::size_t count);
    /// @brief @p count copies of @p value.
    void assign(std::size_t count, std::int64_t value);
    void push_back(std::int64_t value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 16 ? 16 : 2 * m_capacity);
        m_data[m_size++] = value;
    }
    void clear() noexcept { m_size = 0; }
    void shrink_to_fit();

    friend bool operator==(const LayerValues &a, const LayerValues &b) noexcept;
    friend bool operator!=(const LayerValues &a, const LayerValues &b) noexcept { return !(a == b); }

private:
    // Moves the values into a block of `capacity` values (at least the size); returns whether the new
    // block's values beyond the size are already zero.
    bool reallocate(std::size_t capacity);

    std::int64_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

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
