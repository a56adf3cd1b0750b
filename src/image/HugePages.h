#pragma once

#include <cstddef>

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

/// @brief A block of @p bytes for large plain data (layer values, file buffers): from mapLargeBlock when
/// it is kHugePageBytes or more, else from operator new. @p zeroed, when given, tells whether the block
/// reads as zero. Throws std::bad_alloc. Free it with releaseDataBlock(block, bytes).
void *allocateDataBlock(std::size_t bytes, bool *zeroed = nullptr);

/// @brief Frees a block from allocateDataBlock; @p bytes is the size it was asked for. Ignores nullptr.
void releaseDataBlock(void *block, std::size_t bytes) noexcept;

} // namespace core
