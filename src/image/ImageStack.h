#pragma once

#include "image/OnLayer.h"
#include "image/StackMetadata.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace core {

/// @brief Raised by every reader when a file cannot be turned into an image stack.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief Element type the layers came from.
enum class SampleKind { UInt16, Int32, Int64 };

/// @brief The intensities of one layer: a contiguous, growable array of whole numbers with the interface of
/// a std::vector's common part. They are held 4 bytes wide while every value fits in 32 signed bits, which
/// camera files always do, and 8 bytes wide otherwise; the value interface reads and writes 64-bit numbers
/// either way. Code that reads many values asks for the array at its width (visit, narrowData, wideData).
/// Element access that hands out a 64-bit reference or pointer (the non-const operator[], data(), begin())
/// widens the array first, once. New values are zero. A load writes hundreds of megabytes of fresh values,
/// so large arrays are kept in memory that costs few page faults to fill (see ImageStack.cpp).
class LayerValues {
public:
    using value_type = std::int64_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::int64_t &;
    using iterator = std::int64_t *;

    /// @brief Reads the values at either width, as 64-bit numbers.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::int64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::int64_t;

        const_iterator() noexcept = default;
        const_iterator(const void *base, bool wide, std::ptrdiff_t index) noexcept
            : m_base(base), m_index(index), m_wide(wide)
        {
        }
        std::int64_t operator*() const noexcept { return (*this)[0]; }
        std::int64_t operator[](std::ptrdiff_t n) const noexcept
        {
            return m_wide ? static_cast<const std::int64_t *>(m_base)[m_index + n]
                          : static_cast<const std::int32_t *>(m_base)[m_index + n];
        }
        const_iterator &operator++() noexcept { return ++m_index, *this; }
        const_iterator &operator--() noexcept { return --m_index, *this; }
        const_iterator operator++(int) noexcept { return const_iterator(m_base, m_wide, m_index++); }
        const_iterator operator--(int) noexcept { return const_iterator(m_base, m_wide, m_index--); }
        const_iterator &operator+=(std::ptrdiff_t n) noexcept { return m_index += n, *this; }
        const_iterator &operator-=(std::ptrdiff_t n) noexcept { return m_index -= n, *this; }
        friend const_iterator operator+(const_iterator it, std::ptrdiff_t n) noexcept { return it += n; }
        friend const_iterator operator+(std::ptrdiff_t n, const_iterator it) noexcept { return it += n; }
        friend const_iterator operator-(const_iterator it, std::ptrdiff_t n) noexcept { return it -= n; }
        friend std::ptrdiff_t operator-(const const_iterator &a, const const_iterator &b) noexcept
        {
            return a.m_index - b.m_index;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) noexcept
        {
            return a.m_index == b.m_index;
        }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) noexcept
        {
            return !(a == b);
        }
        friend bool operator<(const const_iterator &a, const const_iterator &b) noexcept
        {
            return a.m_index < b.m_index;
        }
        friend bool operator>(const const_iterator &a, const const_iterator &b) noexcept { return b < a; }
        friend bool operator<=(const const_iterator &a, const const_iterator &b) noexcept { return !(b < a); }
        friend bool operator>=(const const_iterator &a, const const_iterator &b) noexcept { return !(a < b); }

    private:
        const void *m_base = nullptr;
        std::ptrdiff_t m_index = 0;
        bool m_wide = false;
    };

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

    /// @brief Whether the values are held 8 bytes wide.
    bool isWide() const noexcept { return m_wide; }
    /// @brief Bytes per value: 4 or 8.
    std::size_t valueBytes() const noexcept { return m_wide ? sizeof(std::int64_t) : sizeof(std::int32_t); }
    /// @brief The values when held 4 bytes wide, else nullptr.
    const std::int32_t *narrowData() const noexcept
    {
        return m_wide ? nullptr : static_cast<const std::int32_t *>(m_data);
    }
    std::int32_t *narrowData() noexcept { return m_wide ? nullptr : static_cast<std::int32_t *>(m_data); }
    /// @brief The values when held 8 bytes wide, else nullptr.
    const std::int64_t *wideData() const noexcept
    {
        return m_wide ? static_cast<const std::int64_t *>(m_data) : nullptr;
    }
    /// @brief narrowData() for std::int32_t, wideData() for std::int64_t.
    template <typename T> const T *dataAs() const noexcept
    {
        static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>);
        if constexpr (std::is_same_v<T, std::int32_t>)
            return narrowData();
        else
            return wideData();
    }
    /// @brief fn(p) with p the values at their width: a const std::int32_t * or a const std::int64_t *.
    template <typename Fn> decltype(auto) visit(Fn &&fn) const
    {
        return m_wide ? fn(static_cast<const std::int64_t *>(m_data))
                      : fn(static_cast<const std::int32_t *>(m_data));
    }

    /// @brief Value @p i as a 64-bit number.
    std::int64_t value(std::size_t i) const noexcept
    {
        return m_wide ? static_cast<const std::int64_t *>(m_data)[i]
                      : static_cast<const std::int32_t *>(m_data)[i];
    }
    /// @brief Sets value @p i, widening the array first only when @p v does not fit in 32 bits.
    void set(std::size_t i, std::int64_t v)
    {
        if (m_wide)
            static_cast<std::int64_t *>(m_data)[i] = v;
        else if (fitsNarrow(v))
            static_cast<std::int32_t *>(m_data)[i] = static_cast<std::int32_t>(v);
        else {
            widen();
            static_cast<std::int64_t *>(m_data)[i] = v;
        }
    }
    std::int64_t operator[](std::size_t i) const noexcept { return value(i); }
    std::int64_t front() const noexcept { return value(0); }
    std::int64_t back() const noexcept { return value(m_size - 1); }
    const_iterator begin() const noexcept { return const_iterator(m_data, m_wide, 0); }
    const_iterator end() const noexcept { return const_iterator(m_data, m_wide, std::ptrdiff_t(m_size)); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    /// @brief The values 8 bytes wide, for writing through 64-bit references; widens the array first.
    std::int64_t *data()
    {
        widen();
        return static_cast<std::int64_t *>(m_data);
    }
    std::int64_t &operator[](std::size_t i) { return data()[i]; }
    std::int64_t &front() { return data()[0]; }
    std::int64_t &back() { return data()[m_size - 1]; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }

    /// @brief Holds the values 8 bytes wide from now on. Throws std::bad_alloc.
    void widen();
    /// @brief Room for @p count values without moving them again. Throws std::bad_alloc.
    void reserve(std::size_t count);
    /// @brief Keeps the first @p count values; values beyond the old size are zero.
    void resize(std::size_t count);
    /// @brief resize() for values the caller writes next: values beyond the old size are left as they are
    /// in memory, so that the first write to them is the only one.
    void resizeForOverwrite(std::size_t count)
    {
        reserve(count);
        m_size = count;
    }
    /// @brief @p count copies of @p value.
    void assign(std::size_t count, std::int64_t value);
    void push_back(std::int64_t value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 16 ? 16 : 2 * m_capacity);
        if (!m_wide && fitsNarrow(value)) {
            static_cast<std::int32_t *>(m_data)[m_size++] = static_cast<std::int32_t>(value);
            return;
        }
        widen();
        static_cast<std::int64_t *>(m_data)[m_size++] = value;
    }
    void clear() noexcept { m_size = 0; }
    void shrink_to_fit();

    static constexpr bool fitsNarrow(std::int64_t v) noexcept
    {
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    }

    friend bool operator==(const LayerValues &a, const LayerValues &b) noexcept;
    friend bool operator!=(const LayerValues &a, const LayerValues &b) noexcept { return !(a == b); }

    /// @brief No values yet, with room for @p capacity values held 4 bytes wide at @p data, inside
    /// @p block, which the values keep alive. Growing beyond the room or widening moves them out of it.
    static LayerValues inBlock(std::shared_ptr<void> block, std::int32_t *data, std::size_t capacity) noexcept
    {
        LayerValues v;
        v.m_block = std::move(block);
        v.m_data = data;
        v.m_capacity = capacity;
        return v;
    }

private:
    // Gives the memory of the values back: their own block, or their share of a common one.
    void releaseBlock() noexcept;

    // Moves the values into a block of `capacity` values (at least the size) of the given width; returns
    // whether the new block's values beyond the size are already zero.
    bool reallocate(std::size_t capacity, bool wide);

    void *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_wide = false;
    std::shared_ptr<void> m_block; ///< set while the values lie in a block shared with other layers
};

/// @brief The values of many layers of one size, handed out from large common blocks: a reader of a stack
/// takes each layer's values from here. Filling a thousand separate layers of a megabyte costs a page
/// fault for every 4 kB; the common blocks are backed by huge pages where the system grants them (see
/// HugePages.h). A block is freed with the last layer in it. For one thread at a time.
class LayerArena {
public:
    /// @brief For layers of @p valuesPerLayer values (at least 1).
    explicit LayerArena(std::size_t valuesPerLayer);
    /// @brief Empty values with room for one layer, held 4 bytes wide; for layers under 256 kB, plain
    /// empty values that allocate on their own. Throws std::bad_alloc.
    LayerValues take();
    /// @brief take() for a layer of @p count values of this arena's size; plain empty values for another.
    LayerValues takeFor(std::size_t count) { return count == m_perLayer ? take() : LayerValues(); }
    std::size_t valuesPerLayer() const { return m_perLayer; }

private:
    std::size_t m_perLayer;
    std::size_t m_perBlock; // layers in one block
    std::shared_ptr<void> m_block;
    std::size_t m_used = 0; // layers handed out from m_block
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
    /// @brief A layer of r x c values, held 4 bytes wide, that the caller writes in full next; its values
    /// come from @p arena when one for layers of this size is given.
    static Layer forOverwrite(int r, int c, LayerArena *arena = nullptr)
    {
        Layer layer;
        layer.rows = r;
        layer.cols = c;
        const std::size_t count = static_cast<std::size_t>(r) * static_cast<std::size_t>(c);
        if (arena)
            layer.values = arena->takeFor(count);
        layer.values.resizeForOverwrite(count);
        return layer;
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
    /// What the file says besides its values (SPE files); null for files that say nothing more.
    std::shared_ptr<const StackMetadata> metadata;

    std::size_t count() const { return layers.size(); }
    int rows() const { return layers.empty() ? 0 : layers.front().rows; }
    int cols() const { return layers.empty() ? 0 : layers.front().cols; }
};

/// @brief @p stack when all its layers hold their values at one width, else a copy of it in @p scratch
/// with every layer 8 bytes wide: for code that walks across layers with one kind of pointer.
const ImageStack &oneWidth(const ImageStack &stack, ImageStack &scratch);

} // namespace core
