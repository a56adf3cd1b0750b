#include "image/Render.h"

#include "image/HugePages.h"
#include "image/Viridis.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <numeric>
#include <utility>

namespace core {

namespace {

constexpr std::int64_t kCanvasWidth = 640;
constexpr std::int64_t kCanvasHeight = 480;

// num / den rounded to the nearest whole number, halves to even; num >= 0, den > 0.
std::int64_t divideRounded(std::int64_t num, std::int64_t den)
{
    std::int64_t q = num / den;
    const std::int64_t twice = 2 * (num % den);
    if (twice > den || (twice == den && (q % 2) != 0))
        ++q;
    return q;
}

// Source index of each of n destination pixels sampled at their centres from a line of len pixels.
std::vector<int> centreSamples(int n, int len)
{
    std::vector<int> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::int64_t s =
            ((2 * static_cast<std::int64_t>(i) + 1) * len) / (2 * static_cast<std::int64_t>(n));
        out[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(s, len - 1));
    }
    return out;
}

// Grey level of each viridis colour, as the rendering takes it.
const std::array<uchar, 256> &viridisLuma()
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        const auto &colours = viridisTable();
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<uchar>(lumaLevel(colours[i]));
        return t;
    }();
    return table;
}

// Smallest and largest value, with four independent lanes so that the comparisons do not wait on each other.
std::pair<std::int64_t, std::int64_t> valueRange(const LayerValues &values)
{
    const std::int64_t *v = values.data();
    const std::size_t n = values.size();
    std::int64_t lo[4] = {v[0], v[0], v[0], v[0]};
    std::int64_t hi[4] = {v[0], v[0], v[0], v[0]};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k) {
            lo[k] = std::min(lo[k], v[i + k]);
            hi[k] = std::max(hi[k], v[i + k]);
        }
    for (; i < n; ++i) {
        lo[0] = std::min(lo[0], v[i]);
        hi[0] = std::max(hi[0], v[i]);
    }
    return {std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3])),
            std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]))};
}

std::size_t bytesPerLineFor(int width, QImage::Format format)
{
    const std::size_t depth = QImage::toPixelFormat(format).bitsPerPixel();
    return (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
}

// Recycles the pixel memory of large pictures (zoomed layers). Fresh memory costs a page fault per page
// on first write, which for a 5120 x 5120 picture (100 MB) can take far longer than filling it; a buffer
// that has held an earlier picture is written at memory speed. Buffers come back when the last image or
// pixmap holding them goes, on whatever thread that happens.
class PictureMemory {
public:
    // Pictures below this size are allocated by QImage itself.
    static constexpr std::size_t kMinPooledBytes = std::size_t(4) << 20;
    // Free buffers kept for reuse.
    static constexpr std::size_t kKeptFree = 2;

    static PictureMemory &instance()
    {
        // Never destroyed: pictures may release their buffers during shutdown.
        static PictureMemory *pool = new PictureMemory;
        return *pool;
    }

    QImage make(int width, int height, QImage::Format format)
    {
        const std::size_t bytesPerLine = bytesPerLineFor(width, format);
        const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
        if (width <= 0 || height <= 0 || bytes < kMinPooledBytes || bytesPerLine > std::size_t(INT_MAX))
            return QImage(width, height, format);
        Block *block = take(bytes);
        if (!block)
            return QImage(width, height, format);
        QImage img(static_cast<uchar *>(block->data), width, height, static_cast<int>(bytesPerLine), format,
                   &PictureMemory::giveBack, block);
        if (img.isNull())
            giveBack(block);
        return img;
    }

    // Frees every buffer not in use.
    void trim()
    {
        std::vector<Block *> spare;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            spare.swap(m_free);
        }
        for (Block *b : spare)
            destroy(b);
    }

private:
    struct Block {
        void *data;
        std::size_t bytes;
    };

    Block *take(std::size_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A buffer at most a quarter larger than needed; the newest first.
            for (auto it = m_free.rbegin(); it != m_free.rend(); ++it) {
                Block *b = *it;
                if (b->bytes >= bytes && b->bytes - bytes <= bytes / 4) {
                    m_free.erase(std::next(it).base());
                    return b;
                }
            }
        }
        void *data = mapLargeBlock(bytes);
        return data ? new Block{data, bytes} : nullptr;
    }

    static void giveBack(void *info)
    {
        auto *block = static_cast<Block *>(info);
        Block *dropped = nullptr;
        {
            PictureMemory &pool = instance();
            std::lock_guard<std::mutex> lock(pool.m_mutex);
            pool.m_free.push_back(block);
            if (pool.m_free.size() > kKeptFree) {
                dropped = pool.m_free.front();
                pool.m_free.erase(pool.m_free.begin());
            }
        }
        if (dropped)
            destroy(dropped);
    }

    static void destroy(Block *b)
    {
        unmapLargeBlock(b->data, b->bytes);
        delete b;
    }

    std::mutex m_mutex;
    std::vector<Block *> m_free; // oldest first
};

// Packs the zoom-1 pictures of a stack (about a megabyte each, made by the hundred at every load) into large
// slabs. A slab can be backed by huge pages, which a picture of its own cannot, so filling the pictures of
// a new stack costs a few page faults instead of tens of thousands. A slab goes back to the system when
// its last picture goes; the slab in use for new pictures is kept and reused from its start once empty.
class PictureArena {
public:
    static constexpr std::size_t kSlabBytes = std::size_t(32) << 20;
    static constexpr std::size_t kAlign = 64;

    static PictureArena &instance()
    {
        // Never destroyed: pictures may release their memory during shutdown.
        static PictureArena *arena = new PictureArena;
        return *arena;
    }

    QImage make(int width, int height, QImage::Format format)
    {
        const std::size_t bytesPerLine = bytesPerLineFor(width, format);
        const std::size_t bytes =
            (bytesPerLine * static_cast<std::size_t>(std::max(height, 0)) + kAlign - 1) / kAlign * kAlign;
        if (width <= 0 || height <= 0 || bytes > kSlabBytes / 4 || bytesPerLine > std::size_t(INT_MAX))
            return makePicture(width, height, format);
        Slab *slab = nullptr;
        uchar *data = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_current || m_current->used + bytes > kSlabBytes) {
                Slab *fresh = openSlab();
                if (!fresh)
                    return QImage(width, height, format);
                retireCurrent();
                m_current = fresh;
            }
            slab = m_current;
            data = slab->base + slab->used;
            slab->used += bytes;
            ++slab->pictures;
        }
        QImage img(data, width, height, static_cast<int>(bytesPerLine), format, &PictureArena::giveBack,
                   slab);
        if (img.isNull())
            giveBack(slab);
        return img;
    }

private:
    struct Slab {
        uchar *base; // on a huge-page boundary
        std::size_t used;
        std::size_t pictures;
    };

    static Slab *openSlab()
    {
        void *block = mapLargeBlock(kSlabBytes);
        return block ? new Slab{static_cast<uchar *>(block), 0, 0} : nullptr;
    }

    static void closeSlab(Slab *slab)
    {
        unmapLargeBlock(slab->base, kSlabBytes);
        delete slab;
    }

    // Called with the mutex held: the current slab stops taking pictures, and goes if it holds none.
    void retireCurrent()
    {
        if (m_current && m_current->pictures == 0)
            closeSlab(m_current);
        m_current = nullptr;
    }

    static void giveBack(void *info)
    {
        auto *slab = static_cast<Slab *>(info);
        PictureArena &arena = instance();
        std::lock_guard<std::mutex> lock(arena.m_mutex);
        if (--slab->pictures > 0)
            return;
        if (slab == arena.m_current)
            slab->used = 0; // empty again: new pictures start from the front, on pages already touched
        else
            closeSlab(slab);
    }

    std::mutex m_mutex;
    Slab *m_current = nullptr;
};

// The same picture in memory of the layer-picture slabs.
QImage intoSlab(const QImage &src)
{
    QImage dst = PictureArena::instance().make(src.width(), src.height(), src.format());
    if (dst.isNull())
        return src;
    const auto rowBytes = static_cast<std::size_t>(std::min(src.bytesPerLine(), dst.bytesPerLine()));
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(dst.scanLine(y), src.constScanLine(y), rowBytes);
    return dst;
}

} // namespace

QImage makePicture(int width, int height, QImage::Format format)
{
    return PictureMemory::instance().make(width, height, format);
}

QImage makeLayerPicture(int width, int height, QImage::Format format)
{
    return PictureArena::instance().make(width, height, format);
}

void releaseSparePictureMemory()
{
    PictureMemory::instance().trim();
}

QSize canvasSizeFor(int cols, int rows)
{
    if (cols <= 0 || rows <= 0)
        return QSize();
    const std::int64_t c = cols;
    const std::int64_t r = rows;
    if (3 * c > 4 * r) {
        const std::int64_t h = std::max<std::int64_t>(1, divideRounded(kCanvasWidth * r, c));
        return QSize(static_cast<int>(kCanvasWidth), static_cast<int>(h));
    }
    const std::int64_t w = std::max<std::int64_t>(1, divideRounded(kCanvasHeight * c, r));
    return QSize(static_cast<int>(w), static_cast<int>(kCanvasHeight));
}

int lumaLevel(QRgb c)
{
    const int sum = qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114;
    return static_cast<int>(divideRounded(sum, 1000));
}

RenderedLayer renderLayer(const Layer &layer)
{
    if (layer.rows <= 0 || layer.cols <= 0)
        throw ReadError("A layer without pixels cannot be rendered");
    const std::size_t cols = static_cast<std::size_t>(layer.cols);
    if (layer.values.size() != static_cast<std::size_t>(layer.rows) * cols)
        throw ReadError("A layer's values do not fill its rows and columns");

    const auto range = valueRange(layer.values);
    const ColourIndexer indexer(range.first, range.second);

    const QSize canvas = canvasSizeFor(layer.cols, layer.rows);
    QImage colorCanvas(canvas, QImage::Format_RGB32);
    QImage grayCanvas(canvas, QImage::Format_Grayscale8);
    if (colorCanvas.isNull() || grayCanvas.isNull())
        throw ReadError("Out of memory while rendering a layer");

    const std::vector<int> srcCol = centreSamples(canvas.width(), layer.cols);
    const std::vector<int> srcRow = centreSamples(canvas.height(), layer.rows);
    const auto &colours = viridisTable();
    const auto &lumas = viridisLuma();
    const std::size_t width = static_cast<std::size_t>(canvas.width());

    int previousRow = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        auto *colorLine = reinterpret_cast<QRgb *>(colorCanvas.scanLine(y));
        uchar *grayLine = grayCanvas.scanLine(y);
        const int row = srcRow[static_cast<std::size_t>(y)];
        if (row == previousRow) {
            std::memcpy(colorLine, colorCanvas.constScanLine(y - 1), width * sizeof(QRgb));
            std::memcpy(grayLine, grayCanvas.constScanLine(y - 1), width);
            continue;
        }
        previousRow = row;
        const std::int64_t *values = layer.values.data() + static_cast<std::size_t>(row) * cols;
        for (std::size_t x = 0; x < width; ++x) {
            const auto k = static_cast<std::size_t>(indexer.index(values[srcCol[x]]));
            colorLine[x] = colours[k];
            grayLine[x] = lumas[k];
        }
    }

    QImage color =
        colorCanvas.scaled(QSize(layer.cols, layer.rows), Qt::KeepAspectRatio, Qt::FastTransformation);
    if (color.format() != QImage::Format_RGB32)
        color = color.convertToFormat(QImage::Format_RGB32);
    // The grey picture takes the very same fit as the colour one, so both measure W x H pixel for pixel.
    const QImage gray =
        grayCanvas.scaled(QSize(layer.cols, layer.rows), Qt::KeepAspectRatio, Qt::FastTransformation);
    if (color.isNull() || gray.isNull())
        throw ReadError("Out of memory while rendering a layer");
    // Qt's results are short-lived scratch; the kept pictures go into the slabs.
    RenderedLayer out;
    out.color = intoSlab(color);
    out.gray = intoSlab(gray);
    return out;
}

std::vector<RenderedLayer> renderStack(const ImageStack &stack)
{
    std::vector<RenderedLayer> out(stack.layers.size());
    std::vector<int> indices(stack.layers.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::atomic<bool> failed{false};
    QtConcurrent::blockingMap(indices, [&](const int &i) {
        try {
            out[static_cast<std::size_t>(i)] = renderLayer(stack.layers[static_cast<std::size_t>(i)]);
        } catch (...) {
            failed = true;
        }
    });
    if (failed)
        throw ReadError("A layer of the stack cannot be rendered");
    return out;
}

QImage thresholdImage(const QImage &color, int threshold)
{
    if (color.isNull())
        return QImage();
    const QImage src = (color.format() == QImage::Format_RGB32 || color.format() == QImage::Format_ARGB32)
                           ? color
                           : color.convertToFormat(QImage::Format_RGB32);
    QImage out = makeLayerPicture(src.width(), src.height(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    // 0 or 255 for every grey level, so that the pixel loop only looks up.
    std::array<uchar, 256> level{};
    for (int g = 0; g < 256; ++g)
        level[static_cast<std::size_t>(g)] = g > threshold ? 255 : 0;
    const int width = src.width();
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = level[static_cast<std::size_t>(grayLevel(in[x]))];
    }
    return out;
}

bool scaleNearestInto(const QImage &src, int ratio, QImage &dst)
{
    ratio = std::max(ratio, 1);
    const bool grayToRgb = src.format() == QImage::Format_Grayscale8 && dst.format() == QImage::Format_RGB32;
    if (src.isNull() || dst.size() != src.size() * ratio || (src.format() != dst.format() && !grayToRgb) ||
        src.depth() % 8 != 0)
        return false;

    const std::size_t bytesPerPixel = static_cast<std::size_t>(dst.depth() / 8);
    const std::size_t rowBytes = static_cast<std::size_t>(dst.width()) * bytesPerPixel;
    const auto dstStride = static_cast<std::size_t>(dst.bytesPerLine());
    const auto r = static_cast<std::size_t>(ratio);
    const auto srcWidth = static_cast<std::size_t>(src.width());
    uchar *dstBits = dst.bits();

    for (int y = 0; y < src.height(); ++y) {
        const uchar *in = src.constScanLine(y);
        uchar *first = dstBits + static_cast<std::size_t>(y) * r * dstStride;
        if (grayToRgb) {
            auto *out = reinterpret_cast<QRgb *>(first);
            for (std::size_t x = 0; x < srcWidth; ++x, out += r)
                std::fill_n(out, r, 0xff000000u | (0x010101u * in[x]));
        } else if (bytesPerPixel == 4) {
            const auto *in32 = reinterpret_cast<const quint32 *>(in);
            auto *out32 = reinterpret_cast<quint32 *>(first);
            for (std::size_t x = 0; x < srcWidth; ++x, out32 += r)
                std::fill_n(out32, r, in32[x]);
        } else if (bytesPerPixel == 1) {
            uchar *out = first;
            for (std::size_t x = 0; x < srcWidth; ++x, out += r)
                std::memset(out, in[x], r);
        } else {
            uchar *out = first;
            for (std::size_t x = 0; x < srcWidth; ++x)
                for (std::size_t k = 0; k < r; ++k, out += bytesPerPixel)
                    std::memcpy(out, in + x * bytesPerPixel, bytesPerPixel);
        }
        for (std::size_t k = 1; k < r; ++k)
            std::memcpy(first + k * dstStride, first, rowBytes);
    }
    return true;
}

QImage scaleNearest(const QImage &src, int ratio)
{
    if (ratio <= 1 || src.isNull())
        return src;
    if (src.depth() % 8 != 0) {
        // Bit-packed formats: rare here, left to Qt's own nearest-neighbour scaling.
        return src.scaled(src.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    QImage dst = makePicture(src.width() * ratio, src.height() * ratio, src.format());
    if (dst.isNull())
        return dst;
    if (src.format() == QImage::Format_Indexed8)
        dst.setColorTable(src.colorTable());
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());
    scaleNearestInto(src, ratio, dst);
    return dst;
}

} // namespace core
