#pragma once

#include "image/ImageStack.h"

#include <QFile>
#include <QString>

#include <cstdint>

/// @brief Reader of SPE camera files: the two dimensions from the 4100-byte header and the first frame
/// behind it, always as unsigned 16-bit little-endian values.
namespace read_spe2 {

/// Byte offsets inside an SPE file.
constexpr std::int64_t kXDimOffset = 42;
constexpr std::int64_t kYDimOffset = 656;
constexpr std::int64_t kDataOffset = 4100;

/// @brief One SPE file opened for reading; the file is closed by close() or at destruction.
class File {
public:
    /// @brief Opens @p fname for binary reading and reads the dimensions. Throws core::ReadError.
    explicit File(const QString &fname);
    ~File();

    File(const File &) = delete;
    File &operator=(const File &) = delete;

    /// @brief Sets xdim (signed 16-bit at byte 42) and ydim (signed 16-bit at byte 656).
    /// Throws core::ReadError when the file is too short or a dimension is zero or negative.
    void load_size();

    /// @brief Reads up to @p size unsigned 16-bit little-endian values from byte offset @p pos.
    /// Near the end of the file only the whole values that remain are returned (possibly none).
    core::LargeVector<std::uint16_t> read_at(std::int64_t pos, std::int64_t size);

    /// @brief The first frame: ydim rows of xdim values from byte 4100. Throws core::ReadError when the
    /// file holds fewer than xdim * ydim values there; nothing of the declared size is allocated then.
    core::Layer load_img();

    void close();

    /// @brief Size of the open file in bytes.
    std::int64_t size() const { return fileSize; }

    QFile fid;
    std::int64_t xdim = 0;
    std::int64_t ydim = 0;

private:
    std::int16_t readInt16(std::int64_t pos);

    std::int64_t fileSize = 0;
};

/// @brief Reads the first frame of the SPE file @p fname (rows = ydim, cols = xdim, original pixels).
/// The caller owns the result. Throws core::ReadError on any failure; the file is always closed.
core::Layer load(const QString &fname);

} // namespace read_spe2
