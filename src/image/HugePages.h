#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace core {

/// @brief Size of one transparent huge page on x86-64 (and on ARM64 with 4 kB pages). Blocks of at least
/// this many bytes are worth mapping on their own.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

/// @brief A block of at least @p bytes straight from the system, for large data that is written soon after.
/// On Linux it is a private anonymous mapping that starts on a huge-page boundary and is advised to be
/// backed by transparent huge pages, so that touching it costs one page fault per 2 MB instead of one per
/// 4 kB; its pages read as zero until written. Elsewhere it is ordinary memory from malloc, uninitialised.
/// Returns nullptr when no memory is left. The caller frees it with unmapLargeBlock(block, bytes).
void *mapLargeBlock(std::size_t bytes);

/// @brief Frees a block from mapLargeBlock; @p bytes is the size it was asked for. Ignores nullptr.
void unmapLargeBlock(void *block, std::size_t bytes) noexcept;

/// @brief Makes every page that [@p begin, @p begin + @p bytes) touches present and writable in one call,
/// so that the first writes to fresh memory do not stop at a page fault for every 4 kB. For memory that
/// someone else allocated and that is written whole right away, such as a window's pixels. Only advice:
/// returns false, and changes nothing, where the system cannot do it (before Linux 5.14, or not on
/// Linux). Contents are kept.
bool populateForWriting(void *begin, std::size_t bytes) noexcept;

/// @brief Allocator for containers of large plain data (layer values, read buffers): blocks of
/// kHugePageBytes and more come from mapLargeBlock, smaller ones from operator new. Stateless; all
/// instances are interchangeable.
template <typename T> class HugePageAllocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned types are not supported");

public:
    using value_type = T;

    HugePageAllocator() noexcept = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes)
            return static_cast<T *>(::operator new(bytes));
        void *block = mapLargeBlock(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }

    void deallocate(T *p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes)
            ::operator delete(p);
        else
            unmapLargeBlock(p, bytes);
    }
};

template <typename T, typename U>
bool operator==(const HugePageAllocator<T> &, const HugePageAllocator<U> &) noexcept
{
    return true;
}

template <typename T, typename U>
bool operator!=(const HugePageAllocator<T> &, const HugePageAllocator<U> &) noexcept
{
    return false;
}

/// @brief A vector whose large buffers are backed by huge pages (see HugePageAllocator).
template <typename T> using LargeVector = std::vector<T, HugePageAllocator<T>>;

} // namespace core
