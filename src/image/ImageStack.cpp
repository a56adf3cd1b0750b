#include "image/ImageStack.h"

#include "image/HugePages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace core {

LayerValues::LayerValues(std::initializer_list<std::int64_t> values)
{
    reserve(values.size());
    std::copy(values.begin(), values.end(), m_data);
    m_size = values.size();
}

LayerValues::LayerValues(const LayerValues &other)
{
    reserve(other.m_size);
    std::copy(other.begin(), other.end(), m_data);
    m_size = other.m_size;
}

LayerValues::LayerValues(LayerValues &&other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity)
{
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_capacity = 0;
}

LayerValues &LayerValues::operator=(const LayerValues &other)
{
    if (this != &other) {
        LayerValues copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LayerValues &LayerValues::operator=(LayerValues &&other) noexcept
{
    if (this != &other) {
        releaseDataBlock(m_data, m_capacity * sizeof(std::int64_t));
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    return *this;
}

LayerValues &LayerValues::operator=(std::initializer_list<std::int64_t> values)
{
    *this = LayerValues(values);
    return *this;
}

LayerValues::~LayerValues()
{
    releaseDataBlock(m_data, m_capacity * sizeof(std::int64_t));
}

bool LayerValues::reallocate(std::size_t capacity)
{
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(std::int64_t))
        throw std::bad_array_new_length();
    bool zeroed = false;
    auto *block = static_cast<std::int64_t *>(allocateDataBlock(capacity * sizeof(std::int64_t), &zeroed));
    if (m_size > 0)
        std::memcpy(block, m_data, m_size * sizeof(std::int64_t));
    releaseDataBlock(m_data, m_capacity * sizeof(std::int64_t));
    m_data = block;
    m_capacity = capacity;
    return zeroed;
}

void LayerValues::reserve(std::size_t count)
{
    if (count > m_capacity)
        reallocate(count);
}

void LayerValues::resize(std::size_t count)
{
    if (count > m_capacity) {
        // A fresh block that reads as zero needs no writing now: its pages are filled when the values are.
        if (reallocate(count)) {
            m_size = count;
            return;
        }
    }
    if (count > m_size)
        std::fill(m_data + m_size, m_data + count, std::int64_t(0));
    m_size = count;
}

void LayerValues::assign(std::size_t count, std::int64_t value)
{
    m_size = 0;
    reserve(count);
    std::fill(m_data, m_data + count, value);
    m_size = count;
}

void LayerValues::shrink_to_fit()
{
    if (m_capacity == m_size)
        return;
    if (m_size == 0) {
        releaseDataBlock(m_data, m_capacity * sizeof(std::int64_t));
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    reallocate(m_size);
}

bool operator==(const LayerValues &a, const LayerValues &b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace core
