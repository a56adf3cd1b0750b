#pragma once

#include "image/OnLayer.h"
#include "image/StackMetadata.h"

#include <algorithm>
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

/// @brief The element types layer values are held in, narrowest first.
enum class ValueType : std::uint8_t { UInt8, Int8, UInt16, Int16, Int32, Int64 };

/// @brief Names the C++ type T of a ValueType for withValueType().
template <typename T> struct TypeTag {
    using type = T;
};

/// @brief fn(TypeTag<T>{}) with T the C++ type of @p type.
template <typename Fn> constexpr decltype(auto) withValueType(ValueType type, Fn &&fn)
{
    switch (type) {
    case ValueType::UInt8:
        return fn(TypeTag<std::uint8_t>{});
    case ValueType::Int8:
        return fn(TypeTag<std::int8_t>{});
    case ValueType::UInt16:
        return fn(TypeTag<std::uint16_t>{});
    case ValueType::Int16:
        return fn(TypeTag<std::int16_t>{});
    case ValueType::Int32:
        return fn(TypeTag<std::int32_t>{});
    case ValueType::Int64:
        break;
    }
    return fn(TypeTag<std::int64_t>{});
}

/// @brief The ValueType of the C++ type T.
template <typename T> constexpr ValueType valueTypeOf()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return ValueType::UInt8;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return ValueType::Int8;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return ValueType::UInt16;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return ValueType::Int16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return ValueType::Int32;
    else {
        static_assert(std::is_same_v<T, std::int64_t>, "layer values are 8, 16, 32 or 64-bit integers");
        return ValueType::Int64;
    }
}

/// @brief Bytes of one value of @p type.
constexpr std::size_t bytesOf(ValueType type)
{
    return withValueType(type, [](auto tag) { return sizeof(typename decltype(tag)::type); });
}

/// @brief The smallest and the largest value of @p type.
constexpr std::int64_t lowestOf(ValueType type)
{
    return withValueType(type, [](auto tag) {
        return static_cast<std::int64_t>(std::numeric_limits<typename decltype(tag)::type>::min());
    });
}
constexpr std::int64_t highestOf(ValueType type)
{
    return withValueType(type, [](auto tag) {
        return static_cast<std::int64_t>(std::numeric_limits<typename decltype(tag)::type>::max());
    });
}

/// @brief Whether @p type holds the value @p v.
constexpr bool holds(ValueType type, std::int64_t v)
{
    return v >= lowestOf(type) && v <= highestOf(type);
}

/// @brief The narrowest type that holds every value from @p lo to @p hi.
constexpr ValueType narrowestFor(std::int64_t lo, std::int64_t hi)
{
    for (ValueType t :
         {ValueType::UInt8, ValueType::Int8, ValueType::UInt16, ValueType::Int16, ValueType::Int32})
        if (holds(t, lo) && holds(t, hi))
            return t;
    return ValueType::Int64;
}

/// @brief The narrowest type that holds every value of @p a and of @p b (UInt8 and Int8 give Int16).
constexpr ValueType commonType(ValueType a, ValueType b)
{
    return narrowestFor(std::min(lowestOf(a), lowestOf(b)), std::max(highestOf(a), highestOf(b)));
}

namespace detail {
/// A block of memory that the values of several layers share; freed with the last of them.
struct SharedBlock;
} // namespace detail

/// @brief The intensities of one layer: a contiguous, growable array of whole numbers with the interface of
/// a std::vector's common part. They are held at the width of their type (ValueType): the readers give each
/// file's values the narrowest type that holds every value the file can hold (8- and 16-bit data 1 or 2
/// bytes a value, 32-bit data 4), and the value interface reads and writes 64-bit numbers at any width.
/// Code that reads many values asks for the array at its width (visit, dataAs). A value that the type does
/// not hold (set, push_back, assign) widens the array first, to the narrowest type that holds it and every
/// value before; element access that hands out a 64-bit reference or pointer (the non-const operator[],
/// data(), begin()) widens it to 64 bits, once. New values are zero.
class LayerValues {
public:
    using value_type = std::int64_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::int64_t &;
    using iterator = std::int64_t *;

    /// @brief Reads the values at any width, as 64-bit numbers.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::int64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::int64_t;

        const_iterator() noexcept = default;
        const_iterator(const void *base, ValueType type, std::ptrdiff_t index) noexcept
            : m_base(base), m_index(index), m_type(type)
        {
        }
        std::int64_t operator*() const noexcept { return (*this)[0]; }
        std::int64_t operator[](std::ptrdiff_t n) const noexcept
        {
            return valueAt(m_base, m_type, static_cast<std::size_t>(m_index + n));
        }
        const_iterator &operator++() noexcept { return ++m_index, *this; }
        const_iterator &operator--() noexcept { return --m_index, *this; }
        const_iterator operator++(int) noexcept { return const_iterator(m_base, m_type, m_index++); }
        const_iterator operator--(int) noexcept { return const_iterator(m_base, m_type, m_index--); }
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
        ValueType m_type = ValueType::UInt8;
    };

    LayerValues() noexcept : m_capacity(0), m_type(static_cast<std::uint64_t>(ValueType::UInt8)) {}
    /// @brief @p count zeros held as @p type.
    explicit LayerValues(std::size_t count, ValueType type = ValueType::UInt8) : LayerValues()
    {
        m_type = static_cast<std::uint64_t>(type);
        resize(count);
    }
    LayerValues(std::size_t count, std::int64_t value) : LayerValues() { assign(count, value); }
    LayerValues(std::initializer_list<std::int64_t> values);
    LayerValues(const LayerValues &other);
    LayerValues(LayerValues &&other) noexcept;
    LayerValues &operator=(const LayerValues &other);
    LayerValues &operator=(LayerValues &&other) noexcept;
    LayerValues &operator=(std::initializer_list<std::int64_t> values);
    ~LayerValues();

    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return static_cast<std::size_t>(m_capacity); }
    bool empty() const noexcept { return m_size == 0; }

    /// @brief The type the values are held as.
    ValueType type() const noexcept { return static_cast<ValueType>(m_type); }
    /// @brief Whether the values are held 8 bytes wide.
    bool isWide() const noexcept { return type() == ValueType::Int64; }
    /// @brief Bytes per value: 1, 2, 4 or 8.
    std::size_t valueBytes() const noexcept { return bytesOf(type()); }
    /// @brief The values when held as T, else nullptr.
    template <typename T> const T *dataAs() const noexcept
    {
        return type() == valueTypeOf<T>() ? static_cast<const T *>(m_data) : nullptr;
    }
    /// @brief The values when held as T, for writing in place (a reader filling a layer), else nullptr.
    template <typename T> T *dataAs() noexcept
    {
        return type() == valueTypeOf<T>() ? static_cast<T *>(m_data) : nullptr;
    }
    /// @brief The memory of the values at their width, for a reader that writes bytes laid out as the values
    /// are held (valueBytes() each, in the machine's byte order).
    void *bytes() noexcept { return m_data; }
    /// @brief fn(p) with p the values at their width: a const pointer to std::uint8_t, std::int8_t,
    /// std::uint16_t, std::int16_t, std::int32_t or std::int64_t.
    template <typename Fn> decltype(auto) visit(Fn &&fn) const
    {
        return withValueType(type(), [&](auto tag) -> decltype(auto) {
            using T = typename decltype(tag)::type;
            return fn(static_cast<const T *>(m_data));
        });
    }

    /// @brief Value @p i as a 64-bit number.
    std::int64_t value(std::size_t i) const noexcept { return valueAt(m_data, type(), i); }
    /// @brief Sets value @p i, widening the array first only when its type does not hold @p v.
    void set(std::size_t i, std::int64_t v)
    {
        if (!holds(type(), v))
            widenTo(narrowestFor(v, v));
        store(i, v);
    }
    std::int64_t operator[](std::size_t i) const noexcept { return value(i); }
    std::int64_t front() const noexcept { return value(0); }
    std::int64_t back() const noexcept { return value(m_size - 1); }
    const_iterator begin() const noexcept { return const_iterator(m_data, type(), 0); }
    const_iterator end() const noexcept { return const_iterator(m_data, type(), std::ptrdiff_t(m_size)); }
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
    void widen() { widenTo(ValueType::Int64); }
    /// @brief Holds the values as commonType(type(), @p wider) from now on, each unchanged. Throws
    /// std::bad_alloc.
    void widenTo(ValueType wider);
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
    /// @brief @p count copies of @p value, held at the narrowest type that holds it.
    void assign(std::size_t count, std::int64_t value);
    void push_back(std::int64_t value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 16 ? 16 : 2 * m_capacity);
        if (!holds(type(), value))
            widenTo(narrowestFor(value, value));
        store(m_size++, value);
    }
    void clear() noexcept { m_size = 0; }
    void shrink_to_fit();

    friend bool operator==(const LayerValues &a, const LayerValues &b) noexcept;
    friend bool operator!=(const LayerValues &a, const LayerValues &b) noexcept { return !(a == b); }

private:
    friend class LayerArena;

    static std::int64_t valueAt(const void *base, ValueType type, std::size_t i) noexcept
    {
        return withValueType(type, [&](auto tag) {
            return static_cast<std::int64_t>(static_cast<const typename decltype(tag)::type *>(base)[i]);
        });
    }
    // Writes value i, which the type holds.
    void store(std::size_t i, std::int64_t v) noexcept
    {
        withValueType(type(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            static_cast<T *>(m_data)[i] = static_cast<T>(v);
        });
    }

    // Gives the memory of the values back: their own block, or their share of a common one.
    void releaseBlock() noexcept;

    // Moves the values into a block of `capacity` values (at least the size) of the given type, which holds
    // every value; returns whether the new block's values beyond the size are already zero.
    bool reallocate(std::size_t capacity, ValueType type);

    // The members are packed: a stack of a million small frames holds a million of them.
    void *m_data = nullptr;
    std::size_t m_size = 0;
    std::uint64_t m_capacity : 56;
    std::uint64_t m_type : 8;               ///< a ValueType
    detail::SharedBlock *m_block = nullptr; ///< set while the values lie in a block shared with other layers
};

/// @brief The values of the many layers of one stack, handed out one after another from large common
/// blocks: a reader of a stack takes each layer's values from here. A layer then costs its values and the
/// few bytes of its LayerValues, however small it is (a million 1 x 1 frames take a few megabytes of
/// blocks), and the blocks are few mappings. A block is freed with the last layer in it. For one thread
/// at a time.
class LayerArena {
public:
    LayerArena() = default;
    LayerArena(const LayerArena &) = delete;
    LayerArena &operator=(const LayerArena &) = delete;
    ~LayerArena();

    /// @brief Empty values of @p type with room for @p count values, from the common blocks; for layers
    /// that would take a large part of a block, plain empty values that allocate on their own. Throws
    /// std::bad_alloc.
    LayerValues take(std::size_t count, ValueType type);

private:
    detail::SharedBlock *m_block = nullptr; // the block being handed out, with one reference of the arena's
    std::size_t m_used = 0;                 // bytes of it handed out
};

/// @brief One layer: rows x cols intensities, row-major, indexed [row][col] in original pixels.
struct Layer {
    int rows = 0;
    int cols = 0;
    LayerValues values; // size rows * cols

    Layer() = default;
    /// @brief A layer of r x c zeros held as @p type.
    Layer(int r, int c, ValueType type = ValueType::UInt8)
        : rows(r), cols(c), values(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), type)
    {
    }
    /// @brief A layer of r x c values held as @p type, that the caller writes in full next; its values come
    /// from @p arena when one is given.
    static Layer forOverwrite(int r, int c, ValueType type, LayerArena *arena = nullptr)
    {
        Layer layer;
        layer.rows = r;
        layer.cols = c;
        const std::size_t count = static_cast<std::size_t>(r) * static_cast<std::size_t>(c);
        layer.values = arena ? arena->take(count, type) : LayerValues(0, type);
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

/// @brief The narrowest type that holds the values of every one of @p layers as they are held.
ValueType commonTypeOf(const std::vector<Layer> &layers);

/// @brief Holds the values of every one of @p layers as commonTypeOf(@p layers): a reader's layers come out
/// at one width, for code that walks across layers with one kind of pointer. Throws std::bad_alloc.
void holdAtOneWidth(std::vector<Layer> &layers);

/// @brief @p stack when all its layers hold their values at one width, else a copy of it in @p scratch
/// with every layer at their common width (holdAtOneWidth).
const ImageStack &oneWidth(const ImageStack &stack, ImageStack &scratch);

} // namespace core
