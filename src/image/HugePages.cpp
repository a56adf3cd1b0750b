/*
 * Hands out memory for large plain data and takes it back. allocateDataBlock sends a request below
 * kHugePageBytes to operator new and any other to mapLargeBlock, and releaseDataBlock makes the
 * same choice again from the size alone. No size is stored with a block, so the caller must pass
 * back the byte count it asked for.
 */
#include "image/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace core {

#ifdef __linux__

namespace {

std::size_t pageBytes()
{
    static const std::size_t bytes = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
    }();
    return bytes;
}

// bytes rounded up to whole pages; 0 when that does not fit.
std::size_t mappedLength(std::size_t bytes)
{
    const std::size_t page = pageBytes();
    if (bytes > std::numeric_limits<std::size_t>::max() - page)
        return 0;
    // With 4096-byte pages, 5000 gives (5000 + 4095) / 4096 * 4096 = 8192.
    return (bytes + page - 1) / page * page;
}

} // namespace

void *mapLargeBlock(std::size_t bytes)
{
    const std::size_t length = mappedLength(bytes == 0 ? 1 : bytes);
    if (length == 0)
        return nullptr;
    void *block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmapLargeBlock(void *block, std::size_t bytes) noexcept
{
    // The length must come out as it did when mapping, so zero becomes 1 here too and stands for
    // one page.
    if (block)
        munmap(block, mappedLength(bytes == 0 ? 1 : bytes));
}

#else

void *mapLargeBlock(std::size_t bytes)
{
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void unmapLargeBlock(void *block, std::size_t) noexcept
{
    std::free(block);
}

#endif

void *allocateDataBlock(std::size_t bytes, bool *zeroed)
{
    if (bytes < kHugePageBytes) {
        if (zeroed)
            *zeroed = false;
        return ::operator new(bytes);
    }
    void *block = mapLargeBlock(bytes);
    if (!block)
        throw std::bad_alloc();
    if (zeroed) {
#ifdef __linux__
        *zeroed = true; // fresh anonymous pages
#else
        *zeroed = false;
#endif
    }
    return block;
}

void releaseDataBlock(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    // A size on the other side of the limit would hand mapped memory to operator delete, or the
    // reverse.
    if (bytes < kHugePageBytes)
        ::operator delete(block);
    else
        unmapLargeBlock(block, bytes);
}

} // namespace core
