#pragma once

#include "image/ImageStack.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace core {

/// @brief Reads the first image of the TIFF file held in @p data (@p size bytes; @p name names it in
/// errors) as one layer of 32-bit signed intensities (rows x cols in original pixels). Grey and colour
/// images of 8- and 16-bit whole numbers are held as their samples are stored (a palette image's luma as
/// unsigned 16 bits, what libtiff delivers as RGBA as unsigned 8 bits), every other sample type as Int32.
///
/// Integer samples of 8, 16, 32 and 64 bits and float samples of 32 and 64 bits are converted without
/// wrap-around: values saturate at the 32-bit limits and floats truncate toward zero (NaN gives 0).
/// Grey values are taken as stored, also in white-is-zero images; rows come in file order. Extra
/// samples (alpha) are ignored.
/// Colour images (RGB, palette, and what libtiff only delivers as RGBA such as YCbCr or CMYK) give the
/// luma 0.299 R + 0.587 G + 0.114 B, rounded to the nearest whole number with halves to even.
/// Throws core::ReadError for anything else, for damaged data and for a file whose first image has
/// further pages of the same shape (reduced-resolution images and pages of another shape are ignored).
///
/// Memory follows the data, not the header: nothing larger than kUnprovenAllocationLimit is allocated
/// before the strips or tiles in the file could decode to the declared size at the compression's largest
/// ratio; the layer then grows as rows are decoded. An image larger than the machine's memory is refused
/// at once. Throws core::ReadError and nothing else.
Layer readTiffBytes(const char *data, std::size_t size, const QString &name);

/// @brief readTiffBytes() on the file @p path, read with plain reads (never mapped) one strip or tile at a
/// time straight into the layer.
Layer readTiff(const QString &path);

/// @brief Reads every page of the TIFF file held in @p data, in file order, each as readTiffBytes() reads
/// the first image; reduced-resolution images are skipped. All pages must share the first one's size and
/// sample type (samples per pixel, bits and format); otherwise, and for anything readTiffBytes() refuses,
/// throws core::ReadError.
std::vector<Layer> readTiffPagesBytes(const char *data, std::size_t size, const QString &name);

/// @brief readTiffPagesBytes() on the file @p path.
std::vector<Layer> readTiffPages(const QString &path);

} // namespace core
