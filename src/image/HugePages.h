#pragma once

#include <cstddef>

namespace core {

/// @brief Blocks of at least this many bytes are mapped on their own (2 MB).
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

/// @brief A block of at least @p bytes straight from the system, for large data that is written soon after.
/// On Linux it is a private anonymous mapping of ordinary 4 kB pages, with no advice: its pages read as zero
/// until written, and it goes back to the system when freed. Elsewhere it is ordinary memory from malloc,
/// uninitialised. Returns nullptr when no memory is left. The caller frees it with
/// unmapLargeBlock(block, bytes).
///
/// Transparent huge pages are not asked for. On a machine that hands free memory back to its host
/// (virtio-balloon free-page reporting), a fault on a huge page that was handed back costs more than the
/// 512 faults of 4 kB it saves, and the first load after an idle spell took up to 15 times as long; see
/// docs/internals.md.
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
