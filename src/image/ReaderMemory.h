#pragma once

#include "image/HugePages.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace core {

/// @brief Largest block a reader allocates on the word of a header alone. Anything larger waits for
/// evidence that the data exists: the file's size, or byte counts that can decode to that size.
constexpr std::uint64_t kUnprovenAllocationLimit = std::uint64_t(64) << 20;

/// @brief Physical memory of the machine in bytes (the largest 64-bit value where it cannot be told).
std::uint64_t machineMemoryBytes();

/// @brief Returns a block of @c capacity bytes to HugePageAllocator.
struct FileBytesRelease {
    std::size_t capacity = 0;
    void operator()(char *p) const noexcept { HugePageAllocator<char>().deallocate(p, capacity); }
};

/// @brief A whole file in memory, in a block that huge pages can back: a large file is read into fresh
/// memory, and with ordinary pages the page faults cost more than the reading.
struct FileBytes {
    std::unique_ptr<char[], FileBytesRelease> data;
    std::size_t size = 0;
};

/// @brief Reads the whole of @p path with plain reads, never through a memory map, so that a file that
/// another program shortens meanwhile gives a short read (and a ReadError) instead of a crash. The size
/// is taken from the file system before anything is allocated; a file larger than the machine's memory
/// is refused. Throws core::ReadError.
FileBytes readFileBytes(const QString &path);

} // namespace core
