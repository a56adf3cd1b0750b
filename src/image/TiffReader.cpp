#include "image/TiffReader.h"

#include "image/SampleConversion.h"

#include <QFile>

#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace core {

namespace {

[[noreturn]] void fail(const QString &path, const char *what)
{
    throw ReadError(QStringLiteral("%1: %2").arg(path, QLatin1String(what)).toStdString());
}

void ignoreMessage(const char *, const char *, va_list) {}

// libtiff reports through process-wide handlers that print to stderr by default; failures reach the
// caller as ReadError instead.
void silenceLibtiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(ignoreMessage);
        TIFFSetErrorHandler(ignoreMessage);
    });
}

struct TiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Uninitialised byte buffer: untouched pages of a large chunk cost nothing.
using Bytes = std::unique_ptr<unsigned char[]>;

struct Shape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;

    bool operator==(const Shape &o) const
    {
        return width == o.width && height == o.height && samples == o.samples && bits == o.bits &&
               format == o.format;
    }
};

Shape shapeOf(TIFF *tif)
{
    Shape s;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &s.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &s.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &s.format);
    if (s.format == SAMPLEFORMAT_VOID)
        s.format = SAMPLEFORMAT_UINT;
    return s;
}

// A later directory of the first image's shape that is not a reduced-resolution copy is a further page.
bool hasFurtherPages(TIFF *tif, const Shape &first)
{
    while (TIFFReadDirectory(tif)) {
        std::uint32_t subfileType = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfileType);
        if ((subfileType & FILETYPE_REDUCEDIMAGE) == 0 && shapeOf(tif) == first)
            return true;
    }
    return false;
}

double lumaDouble(double r, double g, double b)
{
    const double y = std::nearbyint(0.299 * r + 0.587 * g + 0.114 * b);
    return std::isnan(y) ? 0.0 : y;
}

// (299 r + 587 g + 114 b) / 1000 in whole numbers, a half going to the even neighbour; exact, so that a
// luma of exactly x.5 is not pushed either way by the binary form of the weights.
std::int64_t lumaExact(std::int64_t r, std::int64_t g, std::int64_t b)
{
    const std::int64_t n = 299 * r + 587 * g + 114 * b;
    std::int64_t q = n / 1000;
    std::int64_t rem = n % 1000;
    if (rem < 0) {
        rem += 1000;
        --q;
    }
    if (rem > 500 || (rem == 500 && (q & 1) != 0))
        ++q;
    return q;
}

template <typename T> std::int64_t luma(T r, T g, T b)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
        return toInt32Range(lumaExact(r, g, b));
    } else if constexpr (std::is_integral_v<T>) {
        // 1000 * 2^53 still fits 64 bits; beyond that the result saturates in practice anyway.
        constexpr std::uint64_t exactLimit = std::uint64_t(1) << 53;
        auto small = [](T v) {
            if constexpr (std::is_signed_v<T>)
                return v >= -static_cast<std::int64_t>(exactLimit) &&
                       v <= static_cast<std::int64_t>(exactLimit);
            else
                return v <= exactLimit;
        };
        if (small(r) && small(g) && small(b))
            return toInt32Range(lumaExact(static_cast<std::int64_t>(r), static_cast<std::int64_t>(g),
                                      static_cast<std::int64_t>(b)));
        return toInt32Range(lumaDouble(static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)));
    } else {
        return toInt32Range(lumaDouble(r, g, b));
    }
}

template <typename T> T load(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof(T));
    return v;
}

enum class Mode { Grey, Rgb, Palette };

struct Info {
    Shape shape;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    Mode mode = Mode::Grey;
    std::vector<std::int64_t> palette; // luma of each colour map entry
};

// One decoded strip or tile: the first pixel of each channel and the distances between pixels and rows.
struct Chunk {
    const unsigned char *channel[3] = {nullptr, nullptr, nullptr};
    std::size_t pixelStride = 0;
    std::size_t rowStride = 0;
};

template <typename T>
void convert(const Info &info, const Chunk &chunk, std::uint32_t rows, std::uint32_t cols, std::int64_t *out,
             std::size_t outStride)
{
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::size_t rowOffset = r * chunk.rowStride;
        std::int64_t *dst = out + r * outStride;
        switch (info.mode) {
        case Mode::Grey: {
            const unsigned char *src = chunk.channel[0] + rowOffset;
            for (std::uint32_t c = 0; c < cols; ++c)
                dst[c] = toInt32Range(load<T>(src + c * chunk.pixelStride));
            break;
        }
        case Mode::Rgb: {
            const unsigned char *rs = chunk.channel[0] + rowOffset;
            const unsigned char *gs = chunk.channel[1] + rowOffset;
            const unsigned char *bs = chunk.channel[2] + rowOffset;
            for (std::uint32_t c = 0; c < cols; ++c) {
                const std::size_t o = c * chunk.pixelStride;
                dst[c] = luma(load<T>(rs + o), load<T>(gs + o), load<T>(bs + o));
            }
            break;
        }
        case Mode::Palette: {
            if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) <= 2) {
                const unsigned char *src = chunk.channel[0] + rowOffset;
                for (std::uint32_t c = 0; c < cols; ++c)
                    dst[c] = info.palette[load<T>(src + c * chunk.pixelStride)];
            }
            break;
        }
        }
    }
}

class Decoder {
public:
    Decoder(TIFF *tif, const QString &path, const Info &info) : tif(tif), path(path), info(info) {}

    template <typename T> Layer run()
    {
        const std::size_t bytes = sizeof(T);
        channels = info.mode == Mode::Rgb ? 3 : 1;
        separate = info.planar == PLANARCONFIG_SEPARATE;
        // Byte distance between neighbouring pixels of one channel inside a decoded chunk.
        pixelStride = separate ? bytes : bytes * info.shape.samples;
        channelOffset = separate ? 0 : bytes;

        Layer layer;
        if (TIFFIsTiled(tif))
            readTiles<T>(layer);
        else
            readStrips<T>(layer);
        layer.rows = static_cast<int>(info.shape.height);
        layer.cols = static_cast<int>(info.shape.width);
        return layer;
    }

private:
    template <typename T> void readStrips(Layer &layer)
    {
        const std::uint32_t width = info.shape.width;
        const std::uint32_t height = info.shape.height;
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0 || rowsPerStrip > height)
            rowsPerStrip = height;
        const tmsize_t stripSize = TIFFStripSize(tif);
        if (stripSize <= 0)
            fail(path, "invalid strip size");
        const tmsize_t scanline = TIFFScanlineSize(tif);
        std::vector<Bytes> buffers(separate ? channels : 1);
        for (auto &b : buffers)
            b.reset(new unsigned char[static_cast<std::size_t>(stripSize)]);

        for (std::uint32_t row = 0; row < height; row += rowsPerStrip) {
            const std::uint32_t rows = std::min(rowsPerStrip, height - row);
            const tmsize_t expected = TIFFVStripSize(tif, rows);
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                const std::uint32_t strip = TIFFComputeStrip(tif, row, static_cast<std::uint16_t>(i));
                if (TIFFReadEncodedStrip(tif, strip, buffers[i].get(), stripSize) != expected)
                    fail(path, "damaged or truncated strip");
            }
            Chunk chunk = chunkOf(buffers);
            chunk.rowStride = static_cast<std::size_t>(scanline);
            // Grow as data arrives, so a header that promises more than the file holds fails early.
            layer.values.resize(static_cast<std::size_t>(row + rows) * width);
            convert<T>(info, chunk, rows, width, layer.values.data() + static_cast<std::size_t>(row) * width,
                       width);
        }
    }

    template <typename T> void readTiles(Layer &layer)
    {
        const std::uint32_t width = info.shape.width;
        const std::uint32_t height = info.shape.height;
        std::uint32_t tileWidth = 0;
        std::uint32_t tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        if (tileWidth == 0 || tileLength == 0 || tileSize <= 0 || tileRow <= 0)
            fail(path, "invalid tile size");
        std::vector<Bytes> buffers(separate ? channels : 1);
        for (auto &b : buffers)
            b.reset(new unsigned char[static_cast<std::size_t>(tileSize)]);

        for (std::uint32_t y = 0; y < height; y += tileLength) {
            const std::uint32_t rows = std::min(tileLength, height - y);
            layer.values.resize(static_cast<std::size_t>(y + rows) * width);
            for (std::uint32_t x = 0; x < width; x += tileWidth) {
                const std::uint32_t cols = std::min(tileWidth, width - x);
                for (std::size_t i = 0; i < buffers.size(); ++i) {
                    const std::uint32_t tile = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(i));
                    if (TIFFReadEncodedTile(tif, tile, buffers[i].get(), tileSize) != tileSize)
                        fail(path, "damaged or truncated tile");
                }
                Chunk chunk = chunkOf(buffers);
                chunk.rowStride = static_cast<std::size_t>(tileRow);
                convert<T>(info, chunk, rows, cols,
                           layer.values.data() + static_cast<std::size_t>(y) * width + x, width);
            }
        }
    }

    Chunk chunkOf(const std::vector<Bytes> &buffers) const
    {
        Chunk chunk;
        chunk.pixelStride = pixelStride;
        for (std::size_t c = 0; c < channels; ++c)
            chunk.channel[c] = separate ? buffers[c].get() : buffers[0].get() + c * channelOffset;
        return chunk;
    }

    TIFF *tif;
    const QString &path;
    const Info &info;
    std::size_t channels = 1;
    bool separate = false;
    std::size_t pixelStride = 0;
    std::size_t channelOffset = 0;
};

Layer readThroughRgba(TIFF *tif, const QString &path, const Shape &shape)
{
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        fail(path, "unsupported colour representation");
    const std::size_t count = static_cast<std::size_t>(shape.width) * shape.height;
    std::vector<std::uint32_t> raster(count);
    if (!TIFFReadRGBAImageOriented(tif, shape.width, shape.height, raster.data(), ORIENTATION_TOPLEFT, 1))
        fail(path, "damaged image data");
    Layer layer(static_cast<int>(shape.height), static_cast<int>(shape.width));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t px = raster[i];
        layer.values[i] = lumaExact(TIFFGetR(px), TIFFGetG(px), TIFFGetB(px));
    }
    return layer;
}

Layer decode(TIFF *tif, const QString &path)
{
    Info info;
    info.shape = shapeOf(tif);
    const Shape &s = info.shape;
    constexpr std::uint32_t maxSide = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (s.width == 0 || s.height == 0 || s.width > maxSide || s.height > maxSide)
        fail(path, "invalid image size");
    if (s.samples == 0)
        fail(path, "no samples per pixel");
    if (s.bits != 8 && s.bits != 16 && s.bits != 32 && s.bits != 64)
        fail(path, "unsupported bit depth");
    if (s.format != SAMPLEFORMAT_UINT && s.format != SAMPLEFORMAT_INT && s.format != SAMPLEFORMAT_IEEEFP)
        fail(path, "unsupported sample format");
    if (s.format == SAMPLEFORMAT_IEEEFP && s.bits < 32)
        fail(path, "unsupported floating-point width");

    std::uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = s.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &info.planar);
    if (info.planar != PLANARCONFIG_CONTIG && info.planar != PLANARCONFIG_SEPARATE)
        fail(path, "unsupported planar configuration");

    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        info.mode = Mode::Grey;
        break;
    case PHOTOMETRIC_RGB:
        if (s.samples < 3)
            fail(path, "RGB image with fewer than three samples");
        info.mode = Mode::Rgb;
        break;
    case PHOTOMETRIC_PALETTE: {
        if (s.format != SAMPLEFORMAT_UINT || s.bits > 16)
            fail(path, "unsupported palette image");
        std::uint16_t *red = nullptr;
        std::uint16_t *green = nullptr;
        std::uint16_t *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            fail(path, "palette image without colour map");
        const std::size_t entries = std::size_t(1) << s.bits;
        info.palette.resize(entries);
        for (std::size_t i = 0; i < entries; ++i)
            info.palette[i] = lumaExact(red[i], green[i], blue[i]);
        info.mode = Mode::Palette;
        break;
    }
    default:
        return readThroughRgba(tif, path, s);
    }

    Decoder decoder(tif, path, info);
    const bool isSigned = s.format == SAMPLEFORMAT_INT;
    const bool isFloat = s.format == SAMPLEFORMAT_IEEEFP;
    switch (s.bits) {
    case 8:
        return isSigned ? decoder.run<std::int8_t>() : decoder.run<std::uint8_t>();
    case 16:
        return isSigned ? decoder.run<std::int16_t>() : decoder.run<std::uint16_t>();
    case 32:
        return isFloat    ? decoder.run<float>()
               : isSigned ? decoder.run<std::int32_t>()
                          : decoder.run<std::uint32_t>();
    default:
        return isFloat    ? decoder.run<double>()
               : isSigned ? decoder.run<std::int64_t>()
                          : decoder.run<std::uint64_t>();
    }
}

} // namespace

Layer readTiff(const QString &path)
{
    silenceLibtiff();
    try {
        TiffHandle tif(TIFFOpen(QFile::encodeName(path).constData(), "r"));
        if (!tif)
            fail(path, "not a readable TIFF file");
        const Shape first = shapeOf(tif.get());
        if (hasFurtherPages(tif.get(), first))
            fail(path, "the first image has several pages");
        if (!TIFFSetDirectory(tif.get(), 0))
            fail(path, "cannot return to the first image");
        return decode(tif.get(), path);
    } catch (const std::bad_alloc &) {
        fail(path, "not enough memory");
    }
}

} // namespace core
