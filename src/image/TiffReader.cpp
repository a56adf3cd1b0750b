#include "image/TiffReader.h"

#include "image/Luma.h"
#include "image/ReaderMemory.h"
#include "image/SampleConversion.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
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

// The bytes of a file as libtiff's client interface sees them: read-only, never mapped.
struct MemoryFile {
    const unsigned char *data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;

    static tmsize_t read(thandle_t h, void *out, tmsize_t n)
    {
        auto *f = static_cast<MemoryFile *>(h);
        if (n <= 0 || f->pos >= f->size)
            return 0;
        const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->size - f->pos);
        std::memcpy(out, f->data + f->pos, static_cast<std::size_t>(count));
        f->pos += count;
        return static_cast<tmsize_t>(count);
    }
    static tmsize_t write(thandle_t, void *, tmsize_t) { return 0; }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        auto *f = static_cast<MemoryFile *>(h);
        std::uint64_t base = 0;
        if (whence == SEEK_CUR)
            base = f->pos;
        else if (whence == SEEK_END)
            base = f->size;
        else if (whence != SEEK_SET)
            return static_cast<toff_t>(-1);
        if (offset > std::numeric_limits<std::uint64_t>::max() - base)
            return static_cast<toff_t>(-1);
        f->pos = base + offset;
        return f->pos;
    }
    static int close(thandle_t) { return 0; }
    static toff_t sizeOf(thandle_t h) { return static_cast<MemoryFile *>(h)->size; }
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}
};

// A file on disk as libtiff's client interface sees it: plain reads, never mapped, so that a file that
// another program shortens meanwhile gives a short read (and a ReadError) instead of a crash. The pixel
// data goes from the file through one strip or tile buffer into the layer, without a copy of the file.
struct DiskFile {
    QFile file;
    std::uint64_t size = 0;

    static tmsize_t read(thandle_t h, void *out, tmsize_t n)
    {
        auto *f = static_cast<DiskFile *>(h);
        tmsize_t got = 0;
        while (got < n) {
            const qint64 r = f->file.read(static_cast<char *>(out) + got, static_cast<qint64>(n - got));
            if (r < 0)
                return got > 0 ? got : -1;
            if (r == 0)
                break;
            got += static_cast<tmsize_t>(r);
        }
        return got;
    }
    static tmsize_t write(thandle_t, void *, tmsize_t) { return 0; }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        auto *f = static_cast<DiskFile *>(h);
        std::uint64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<std::uint64_t>(f->file.pos());
        else if (whence == SEEK_END)
            base = f->size;
        else if (whence != SEEK_SET)
            return static_cast<toff_t>(-1);
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) - base)
            return static_cast<toff_t>(-1);
        const std::uint64_t to = base + offset;
        if (!f->file.seek(static_cast<qint64>(to)))
            return static_cast<toff_t>(-1);
        return to;
    }
    static int close(thandle_t) { return 0; }
    static toff_t sizeOf(thandle_t h) { return static_cast<DiskFile *>(h)->size; }
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}

    // Opens @p path; fails as the other readers do.
    void open(const QString &path)
    {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw ReadError(QStringLiteral("%1: %2").arg(path, cannotOpen(file)).toStdString());
        const qint64 bytes = file.size();
        if (bytes < 0)
            throw ReadError(QStringLiteral("%1: cannot read the file").arg(path).toStdString());
        size = static_cast<std::uint64_t>(bytes);
    }
};

struct TiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Uninitialised byte buffer: untouched pages of a large chunk cost nothing.
using Bytes = std::unique_ptr<unsigned char[]>;

std::uint64_t mulSat(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t addSat(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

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

// The strips or tiles of the first image: bands of rows from top to bottom, each band one strip or one
// row of tiles, repeated for every plane when the samples are stored in separate planes.
struct Layout {
    bool tiled = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bandRows = 0;   // rows per strip (at most the image height) or tile length
    std::uint32_t chunkWidth = 0; // tile width, or the image width for strips
    std::uint64_t across = 1;     // chunks side by side in one band
    std::uint64_t bands = 0;      // bands from top to bottom
    std::uint64_t chunks = 0;     // strips or tiles that libtiff knows of, all planes together

    // Chunks of one plane; libtiff numbers the chunks of plane p from p * perPlane().
    std::uint64_t perPlane() const { return across * bands; }
};

Layout layoutOf(TIFF *tif, const QString &path)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        std::uint32_t tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.chunkWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        if (l.chunkWidth == 0 || tileLength == 0)
            fail(path, "invalid tile size");
        l.bandRows = tileLength;
        l.across = (std::uint64_t(l.width) + l.chunkWidth - 1) / l.chunkWidth;
        l.chunks = TIFFNumberOfTiles(tif);
    } else {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0)
            fail(path, "invalid rows per strip");
        l.bandRows = std::min(rowsPerStrip, l.height);
        l.chunkWidth = l.width;
        l.chunks = TIFFNumberOfStrips(tif);
    }
    l.bands = (std::uint64_t(l.height) + l.bandRows - 1) / l.bandRows;
    return l;
}

// Largest ratio of decoded to stored bytes that a compression can deliver.
std::uint64_t maxCompressionRatio(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // a 2-byte run gives 128 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032; // a 258-byte match from 2 bits
    case COMPRESSION_LZMA:
        return 16384; // about 7000 on constant data, where its adaptive coding is at its best
    case COMPRESSION_ZSTD:
        return 32768; // a 128 kB block repeating one byte takes 4 bytes
    case COMPRESSION_LERC:
    case COMPRESSION_WEBP:
        return 32768; // no fixed ceiling: held to the largest of the others
    default:
        // LZW: a code of at least 9 bits gives at most 4096 bytes. JPEG: Huffman coding spends at least
        // 1 bit on an 8 x 8 block of each component. PixarLog (Deflate of 16-bit values) and the others
        // stay below it too.
        return 4096;
    }
}

// Memory the first image will take, checked against the file before any of it is allocated.
struct Budget {
    std::uint64_t decoded = 0; // bytes of all chunks of the planes read
    std::uint64_t chunk = 0;   // bytes of the largest decoded chunk
    std::uint64_t layer = 0;   // bytes of the layer
    std::uint64_t raster = 0;  // bytes of any further buffer of one band
};

// Refuses an image whose size the file cannot back: beyond a small amount, the decoded size must be
// within reach of the bytes that the strips or tiles of the planes read hold in the file, at the
// compression's largest ratio. Then refuses an image larger than the machine's memory.
void requireEvidence(TIFF *tif, const QString &path, const Layout &l, std::uint64_t planes,
                     std::uint64_t fileSize, Budget &budget)
{
    std::uint64_t chunkBytes = 0;
    std::uint64_t perPlane = 0;
    if (l.tiled) {
        chunkBytes = TIFFTileSize64(tif);
        perPlane = mulSat(l.perPlane(), chunkBytes);
    } else {
        chunkBytes = TIFFVStripSize64(tif, l.bandRows);
        const std::uint32_t rest = l.height % l.bandRows;
        perPlane = addSat(mulSat(l.height / l.bandRows, chunkBytes), rest ? TIFFVStripSize64(tif, rest) : 0);
    }
    if (chunkBytes == 0 || chunkBytes > static_cast<std::uint64_t>(std::numeric_limits<tmsize_t>::max()))
        fail(path, l.tiled ? "invalid tile size" : "invalid strip size");
    budget.chunk = chunkBytes;
    budget.decoded = mulSat(perPlane, planes);
    budget.layer = mulSat(mulSat(l.width, l.height), sizeof(std::int64_t));

    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        fail(path, "unsupported compression");
    if (std::max(budget.decoded, budget.layer) > kUnprovenAllocationLimit) {
        const std::uint64_t ratio = maxCompressionRatio(compression);
        const char *const tooLittle = "the file holds less image data than its header declares";
        if (mulSat(fileSize, ratio) < budget.decoded)
            fail(path, tooLittle);
        // Every strip or tile takes at least 4 bytes of the file for its offset and byte count.
        const std::uint64_t count = mulSat(l.perPlane(), planes);
        if (count > fileSize / 4 || count > l.chunks)
            fail(path, "the file is too short for its table of strips or tiles");
        // Bytes of the chunks that lie inside the file; chunks that share bytes count them once at most,
        // as the total never exceeds the file.
        std::uint64_t stored = 0;
        for (std::uint64_t i = 0; i < count && mulSat(stored, ratio) < budget.decoded; ++i) {
            const std::uint64_t offset = TIFFGetStrileOffset(tif, static_cast<std::uint32_t>(i));
            const std::uint64_t bytes = TIFFGetStrileByteCount(tif, static_cast<std::uint32_t>(i));
            if (offset < fileSize)
                stored = std::min(fileSize, addSat(stored, std::min(bytes, fileSize - offset)));
        }
        if (mulSat(stored, ratio) < budget.decoded)
            fail(path, tooLittle);
    }
    const std::uint64_t peak = addSat(addSat(budget.layer, mulSat(budget.chunk, planes)), budget.raster);
    if (peak > machineMemoryBytes())
        fail(path, "the image is larger than this machine's memory");
}

// Luma of floating-point samples, and of whole numbers too large for lumaHalfEven, in floating point.
double lumaOfReals(double r, double g, double b)
{
    return roundHalfEven(0.299 * r + 0.587 * g + 0.114 * b);
}

template <typename T> std::int64_t luma(T r, T g, T b)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
        return toInt32Range(lumaHalfEven(r, g, b));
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
            return toInt32Range(lumaHalfEven(static_cast<std::int64_t>(r), static_cast<std::int64_t>(g),
                                             static_cast<std::int64_t>(b)));
        return toInt32Range(
            lumaOfReals(static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)));
    } else {
        return toInt32Range(lumaOfReals(r, g, b));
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

// Converts the samples of T in @p chunk into values held as Out, each the 32-bit intensity toInt32Range
// gives it (Out holds every such value of T).
template <typename T, typename Out>
void convert(const Info &info, const Chunk &chunk, std::uint32_t rows, std::uint32_t cols, Out *out,
             std::size_t outStride)
{
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::size_t rowOffset = r * chunk.rowStride;
        Out *dst = out + r * outStride;
        switch (info.mode) {
        case Mode::Grey: {
            const unsigned char *src = chunk.channel[0] + rowOffset;
            for (std::uint32_t c = 0; c < cols; ++c)
                dst[c] = static_cast<Out>(toInt32Range(load<T>(src + c * chunk.pixelStride)));
            break;
        }
        case Mode::Rgb: {
            const unsigned char *rs = chunk.channel[0] + rowOffset;
            const unsigned char *gs = chunk.channel[1] + rowOffset;
            const unsigned char *bs = chunk.channel[2] + rowOffset;
            for (std::uint32_t c = 0; c < cols; ++c) {
                const std::size_t o = c * chunk.pixelStride;
                dst[c] = static_cast<Out>(luma(load<T>(rs + o), load<T>(gs + o), load<T>(bs + o)));
            }
            break;
        }
        case Mode::Palette: {
            if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) <= 2) {
                const unsigned char *src = chunk.channel[0] + rowOffset;
                for (std::uint32_t c = 0; c < cols; ++c)
                    dst[c] = static_cast<Out>(info.palette[load<T>(src + c * chunk.pixelStride)]);
            } else {
                std::fill(dst, dst + cols, 0); // refused before decoding; every value is still written
            }
            break;
        }
        }
    }
}

class Decoder {
public:
    Decoder(TIFF *tif, const QString &path, const Info &info, std::uint64_t fileSize, LayerArena *arena)
        : tif(tif), path(path), info(info), fileSize(fileSize), arena(arena)
    {
    }

    // The layer of samples of T: 8- and 16-bit whole numbers are held as they are stored (their luma too, a
    // palette's luma as 16 bits), every other type as 32-bit intensities.
    template <typename T> Layer run()
    {
        if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
            if (info.mode == Mode::Palette)
                return runInto<T, std::uint16_t>();
            return runInto<T, T>();
        } else {
            return runInto<T, std::int32_t>();
        }
    }

private:
    template <typename T, typename Out> Layer runInto()
    {
        const std::size_t bytes = sizeof(T);
        channels = info.mode == Mode::Rgb ? 3 : 1;
        separate = info.planar == PLANARCONFIG_SEPARATE;
        // Byte distance between neighbouring pixels of one channel inside a decoded chunk.
        pixelStride = separate ? bytes : bytes * info.shape.samples;
        channelOffset = separate ? 0 : bytes;

        const Layout layout = layoutOf(tif, path);
        Budget budget;
        requireEvidence(tif, path, layout, separate ? channels : 1, fileSize, budget);
        std::vector<Bytes> buffers(separate ? channels : 1);
        for (auto &b : buffers)
            b.reset(new unsigned char[static_cast<std::size_t>(budget.chunk)]);

        Layer layer;
        const std::size_t count = static_cast<std::size_t>(layout.width) * layout.height;
        constexpr ValueType held = valueTypeOf<Out>();
        layer.values = arena ? arena->take(count, held) : LayerValues(0, held);
        // Address space only: pages are touched as decoded rows arrive.
        layer.values.reserve(count);
        if (layout.tiled)
            readTiles<T, Out>(layout, buffers, static_cast<tmsize_t>(budget.chunk), layer);
        else
            readStrips<T, Out>(layout, buffers, layer);
        layer.rows = static_cast<int>(info.shape.height);
        layer.cols = static_cast<int>(info.shape.width);
        return layer;
    }

    template <typename T, typename Out>
    void readStrips(const Layout &l, const std::vector<Bytes> &buffers, Layer &layer)
    {
        const std::uint32_t width = l.width;
        const tmsize_t scanline = TIFFScanlineSize(tif);
        if (scanline <= 0)
            fail(path, "invalid strip size");
        for (std::uint32_t row = 0; row < l.height; row += std::min(l.bandRows, l.height - row)) {
            const std::uint32_t rows = std::min(l.bandRows, l.height - row);
            const tmsize_t expected = TIFFVStripSize(tif, rows);
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                const std::uint32_t strip = TIFFComputeStrip(tif, row, static_cast<std::uint16_t>(i));
                if (TIFFReadEncodedStrip(tif, strip, buffers[i].get(), expected) != expected)
                    fail(path, "damaged or truncated strip");
            }
            Chunk chunk = chunkOf(buffers);
            chunk.rowStride = static_cast<std::size_t>(scanline);
            // The layer grows as rows are decoded.
            layer.values.resizeForOverwrite(static_cast<std::size_t>(row + rows) * width);
            convert<T>(info, chunk, rows, width,
                       layer.values.dataAs<Out>() + static_cast<std::size_t>(row) * width, width);
        }
    }

    template <typename T, typename Out>
    void readTiles(const Layout &l, const std::vector<Bytes> &buffers, tmsize_t tileSize, Layer &layer)
    {
        const std::uint32_t width = l.width;
        const std::uint32_t tileWidth = l.chunkWidth;
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        if (tileRow <= 0)
            fail(path, "invalid tile size");
        for (std::uint32_t y = 0; y < l.height; y += std::min(l.bandRows, l.height - y)) {
            const std::uint32_t rows = std::min(l.bandRows, l.height - y);
            for (std::uint32_t x = 0; x < width; x += std::min(tileWidth, width - x)) {
                const std::uint32_t cols = std::min(tileWidth, width - x);
                for (std::size_t i = 0; i < buffers.size(); ++i) {
                    const std::uint32_t tile = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(i));
                    if (TIFFReadEncodedTile(tif, tile, buffers[i].get(), tileSize) != tileSize)
                        fail(path, "damaged or truncated tile");
                }
                // The rows of a band of tiles are added once its first tile has been decoded.
                if (x == 0)
                    layer.values.resizeForOverwrite(static_cast<std::size_t>(y + rows) * width);
                Chunk chunk = chunkOf(buffers);
                chunk.rowStride = static_cast<std::size_t>(tileRow);
                convert<T>(info, chunk, rows, cols,
                           layer.values.dataAs<Out>() + static_cast<std::size_t>(y) * width + x, width);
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
    std::uint64_t fileSize;
    LayerArena *arena;
    std::size_t channels = 1;
    bool separate = false;
    std::size_t pixelStride = 0;
    std::size_t channelOffset = 0;
};

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage *img) const { TIFFRGBAImageEnd(img); }
};

bool bottomUp(std::uint16_t orientation)
{
    return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
           orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

// Colour encodings that only libtiff's RGBA conversion understands (YCbCr, CMYK, CIE Lab, ...), read one
// band of strips or tiles at a time, the picture turned as TIFFReadRGBAImageOriented() turns it to
// top-left.
Layer readThroughRgba(TIFF *tif, const QString &path, const Shape &shape, std::uint64_t fileSize)
{
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        fail(path, "unsupported colour representation");
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const Layout layout = layoutOf(tif, path);
    const std::uint32_t band = std::min(layout.bandRows, layout.height);
    Budget budget;
    budget.raster = mulSat(mulSat(layout.width, band), sizeof(std::uint32_t));
    requireEvidence(tif, path, layout, planar == PLANARCONFIG_SEPARATE ? shape.samples : 1, fileSize, budget);

    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 1, message))
        fail(path, "unsupported colour representation");
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&img);
    // Bands come in file order; a picture stored bottom-up is turned over once it is complete.
    const bool turn = bottomUp(img.orientation);
    img.req_orientation = turn ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT;

    const std::size_t width = layout.width;
    const std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[width * band]);
    Layer layer;
    layer.values = LayerValues(0, ValueType::UInt8); // the luma of 8-bit colours
    layer.values.reserve(width * layout.height);
    for (std::uint32_t row = 0; row < layout.height; row += std::min(band, layout.height - row)) {
        const std::uint32_t rows = std::min(band, layout.height - row);
        img.row_offset = static_cast<int>(row);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.get(), layout.width, rows))
            fail(path, "damaged image data");
        layer.values.resizeForOverwrite(width * (row + rows));
        std::uint8_t *out = layer.values.dataAs<std::uint8_t>() + width * row;
        for (std::size_t i = 0; i < width * rows; ++i) {
            const std::uint32_t px = raster[i];
            out[i] = static_cast<std::uint8_t>(lumaHalfEven(TIFFGetR(px), TIFFGetG(px), TIFFGetB(px)));
        }
    }
    if (turn) {
        std::uint8_t *out = layer.values.dataAs<std::uint8_t>();
        for (std::size_t top = 0, bottom = layout.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(out + top * width, out + (top + 1) * width, out + bottom * width);
    }
    layer.rows = static_cast<int>(shape.height);
    layer.cols = static_cast<int>(shape.width);
    return layer;
}

// The image of the current directory; its values come from @p arena when one for its size is given.
Layer decode(TIFF *tif, const QString &path, std::uint64_t fileSize, LayerArena *arena = nullptr)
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
            info.palette[i] = lumaHalfEven(red[i], green[i], blue[i]);
        info.mode = Mode::Palette;
        break;
    }
    default:
        return readThroughRgba(tif, path, s, fileSize);
    }

    Decoder decoder(tif, path, info, fileSize, arena);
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

/// Opens the TIFF file behind the client `file` for reading; fails with "not a readable TIFF file" otherwise.
template <typename File> TiffHandle openClientTiff(File &file, const QString &name)
{
    // "m": never map, although a client file offers nothing to map anyway. "O": read the offsets and byte
    // counts of strips and tiles when they are needed, never a whole table sized from the header.
    TiffHandle tif(TIFFClientOpen(QFile::encodeName(name).constData(), "rmO", &file, File::read, File::write,
                                  File::seek, File::close, File::sizeOf, File::map, File::unmap));
    if (!tif)
        fail(name, "not a readable TIFF file");
    return tif;
}

template <typename File> Layer readFirstPage(File &file, std::uint64_t size, const QString &name)
{
    silenceLibtiff();
    try {
        const TiffHandle tif = openClientTiff(file, name);
        const Shape first = shapeOf(tif.get());
        if (hasFurtherPages(tif.get(), first))
            fail(name, "the first image has several pages");
        if (!TIFFSetDirectory(tif.get(), 0))
            fail(name, "cannot return to the first image");
        return decode(tif.get(), name, size);
    } catch (const std::bad_alloc &) {
        fail(name, "not enough memory");
    } catch (const std::length_error &) {
        fail(name, "the image is too large");
    }
}

template <typename File> std::vector<Layer> readAllPages(File &file, std::uint64_t size, const QString &name)
{
    silenceLibtiff();
    try {
        const TiffHandle tif = openClientTiff(file, name);
        const Shape first = shapeOf(tif.get());
        std::vector<Layer> pages;
        // The values of the pages share large blocks.
        LayerArena arena;
        do {
            std::uint32_t subfileType = 0;
            TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SUBFILETYPE, &subfileType);
            if (!pages.empty() && (subfileType & FILETYPE_REDUCEDIMAGE) != 0)
                continue;
            if (!(shapeOf(tif.get()) == first))
                fail(name, "the pages differ in size or sample type");
            pages.push_back(decode(tif.get(), name, size, &arena));
        } while (TIFFReadDirectory(tif.get()));
        holdAtOneWidth(pages); // pages of one sample type held otherwise (a palette among grey pages)
        return pages;
    } catch (const std::bad_alloc &) {
        fail(name, "not enough memory");
    } catch (const std::length_error &) {
        fail(name, "the image is too large");
    }
}

} // namespace

Layer readTiffBytes(const char *data, std::size_t size, const QString &name)
{
    MemoryFile file{reinterpret_cast<const unsigned char *>(data), size, 0};
    return readFirstPage(file, size, name);
}

Layer readTiff(const QString &path)
{
    DiskFile file;
    file.open(path);
    return readFirstPage(file, file.size, path);
}

std::vector<Layer> readTiffPagesBytes(const char *data, std::size_t size, const QString &name)
{
    MemoryFile file{reinterpret_cast<const unsigned char *>(data), size, 0};
    return readAllPages(file, size, name);
}

std::vector<Layer> readTiffPages(const QString &path)
{
    DiskFile file;
    file.open(path);
    return readAllPages(file, file.size, path);
}

} // namespace core
