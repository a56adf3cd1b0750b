#pragma once
// Tiny TIFF files whose headers promise far more than they hold. A reader that sizes its memory from the
// header alone spends gigabytes and seconds on each of them before it gives up.

#include "TiffBuilder.h"

#include <tiff.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tiffmake {

struct Reproducer {
    const char *name;
    std::string bytes;
};

/// A grey image of @p width x @p height 8-bit pixels in tiles of @p tileWidth x @p tileLength, of
/// which the file holds one tile of 16 bytes; the other tiles have neither offset nor byte count.
inline std::string wideTiledImage(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                                  std::uint32_t tileLength)
{
    return Builder()
        .longValue(TIFFTAG_IMAGEWIDTH, width)
        .longValue(TIFFTAG_IMAGELENGTH, height)
        .shortValue(TIFFTAG_BITSPERSAMPLE, 8)
        .shortValue(TIFFTAG_COMPRESSION, COMPRESSION_NONE)
        .shortValue(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
        .shortValue(TIFFTAG_SAMPLESPERPIXEL, 1)
        .longValue(TIFFTAG_TILEWIDTH, tileWidth)
        .longValue(TIFFTAG_TILELENGTH, tileLength)
        .dataOffsets(TIFFTAG_TILEOFFSETS, {0})
        .longValue(TIFFTAG_TILEBYTECOUNTS, 16)
        .data(std::string(16, '\x11'))
        .bytes();
}

/// One strip of @p dataBytes bytes for a whole image of @p width x @p height with @p samples 8-bit
/// samples per pixel in the given colour representation and compression.
inline std::string oneStripImage(std::uint32_t width, std::uint32_t height, std::uint16_t photometric,
                                 std::uint16_t samples, std::uint16_t compression, const std::string &strip,
                                 std::uint16_t bits = 8)
{
    std::vector<std::uint16_t> bitsPerSample(samples, bits);
    return Builder()
        .longValue(TIFFTAG_IMAGEWIDTH, width)
        .longValue(TIFFTAG_IMAGELENGTH, height)
        .shorts(TIFFTAG_BITSPERSAMPLE, bitsPerSample)
        .shortValue(TIFFTAG_COMPRESSION, compression)
        .shortValue(TIFFTAG_PHOTOMETRIC, photometric)
        .dataOffsets(TIFFTAG_STRIPOFFSETS, {0})
        .shortValue(TIFFTAG_SAMPLESPERPIXEL, samples)
        .longValue(TIFFTAG_ROWSPERSTRIP, height)
        .longValue(TIFFTAG_STRIPBYTECOUNTS, static_cast<std::uint32_t>(strip.size()))
        .data(strip)
        .bytes();
}

/// LZW codes 256 (clear) and 257 (end of information) in 9 bits each: a valid, empty LZW stream.
inline std::string emptyLzwStream()
{
    return std::string("\x80\x00\x40\x40", 4);
}

/// Every reproducer: files of a few hundred bytes, and one of half a megabyte.
inline std::vector<Reproducer> tiffReproducers()
{
    constexpr std::uint32_t maxSide = 0x7FFFFFFF;
    return {
        // Tiles: a very wide image with one tiny tile (a million tiles in a row, libtiff's limit for a
        // tile array longer than the file's).
        {"wide image, one tiny tile", wideTiledImage(16000000, 16, 16, 16)},
        {"wide image, one tiny tall tile", wideTiledImage(16000000, 48, 16, 48)},
        // Colour encodings read through libtiff's RGBA conversion.
        {"CMYK 32768 x 32768",
         oneStripImage(32768, 32768, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_NONE, std::string(4, '\x20'))},
        {"YCbCr LZW 43000 x 43000",
         oneStripImage(43000, 43000, PHOTOMETRIC_YCBCR, 3, COMPRESSION_LZW, emptyLzwStream())},
        // Width x height beyond the largest array.
        {"YCbCr of the largest sides",
         oneStripImage(maxSide, maxSide, PHOTOMETRIC_YCBCR, 3, COMPRESSION_LZW, emptyLzwStream())},
        {"grey of the largest sides",
         oneStripImage(maxSide, maxSide, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_LZW, emptyLzwStream())},
        // Strip and tile buffers sized from the header.
        {"one strip of 2 PB", oneStripImage(1u << 30, 1u << 20, PHOTOMETRIC_MINISBLACK, 1,
                                            COMPRESSION_ADOBE_DEFLATE, std::string(64, '\x33'), 16)},
        {"RGB strip of 96 GB",
         oneStripImage(1u << 20, 1u << 14, PHOTOMETRIC_RGB, 3, COMPRESSION_LZW, emptyLzwStream(), 16)},
        // Strips that all point at the same bytes: 65536 rows of 4096 pixels from one 4 kB block.
        {"65536 strips sharing one block",
         Builder()
             .longValue(TIFFTAG_IMAGEWIDTH, 4096)
             .longValue(TIFFTAG_IMAGELENGTH, 65536)
             .shortValue(TIFFTAG_BITSPERSAMPLE, 8)
             .shortValue(TIFFTAG_COMPRESSION, COMPRESSION_NONE)
             .shortValue(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
             .dataOffsets(TIFFTAG_STRIPOFFSETS, std::vector<std::uint32_t>(65536, 0))
             .shortValue(TIFFTAG_SAMPLESPERPIXEL, 1)
             .longValue(TIFFTAG_ROWSPERSTRIP, 1)
             .longs(TIFFTAG_STRIPBYTECOUNTS, std::vector<std::uint32_t>(65536, 4096))
             .data(std::string(4096, '\x44'))
             .bytes()},
        {"one tile of 32 GB", Builder()
                                  .longValue(TIFFTAG_IMAGEWIDTH, 65536)
                                  .longValue(TIFFTAG_IMAGELENGTH, 65536)
                                  .shortValue(TIFFTAG_BITSPERSAMPLE, 64)
                                  .shortValue(TIFFTAG_COMPRESSION, COMPRESSION_NONE)
                                  .shortValue(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
                                  .shortValue(TIFFTAG_SAMPLESPERPIXEL, 1)
                                  .longValue(TIFFTAG_TILEWIDTH, 65536)
                                  .longValue(TIFFTAG_TILELENGTH, 65536)
                                  .dataOffsets(TIFFTAG_TILEOFFSETS, {0})
                                  .longValue(TIFFTAG_TILEBYTECOUNTS, 64)
                                  .shortValue(TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP)
                                  .data(std::string(64, '\0'))
                                  .bytes()},
    };
}

} // namespace tiffmake
