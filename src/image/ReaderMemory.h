#pragma once

#include <QString>

class QFile;

#include <cstddef>
#include <cstdint>
#include <memory>

namespace core {

/// @brief Largest block a reader allocates on the word of a header alone. Anything larger waits for
/// evidence that the data exists: the file's size, or byte counts that can decode to that size.
constexpr std::uint64_t kUnprovenAllocationLimit = std::uint64_t(64) << 20;

/// @brief Physical memory of the machine in bytes (the largest 64-bit value where it cannot be told).
std::uint64_t machineMemoryBytes();

/// @brief The system's reason why `file` did not open: "No such file or directory", "Is a directory",
/// "Permission denied", ...
QString openFailureReason(const QFile &file);

/// @brief "cannot open the file: " and openFailureReason(), for the message of a reader.
QString cannotOpen(const QFile &file);

/// @brief Frees the block of a FileBytes, @c capacity bytes.
struct FileBytesRelease {
    std::size_t capacity = 0;
    void operator()(char *p) const noexcept;
};

/// @brief A whole file in memory, in a block that costs few page faults to fill: a large file is read into
/// fresh memory, and with a page fault for every 4 kB that costs more than the reading.
struct FileBytes {
    std::unique_ptr<char[], FileBytesRelease> data;
    std::size_t size = 0;
};

/// @brief A FileBytes with room for @p capacity bytes, uninitialised, of size 0. Throws std::bad_alloc.
FileBytes fileBlock(std::size_t capacity);

/// @brief Reads the whole of @p path with plain reads, never through a memory map, so that a file that
/// another program shortens meanwhile gives a short read (and a ReadError) instead of a crash. The size
/// is taken from the file system before anything is allocated; a file larger than the machine's memory
/// is refused. Throws core::ReadError.
FileBytes readFileBytes(const QString &path);

} // namespace core
