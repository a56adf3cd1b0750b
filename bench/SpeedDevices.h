#pragma once
// Copies of the speed devices, so that bench_devices and bench_firstload can switch each on and off beside
// the plain code: blocks mapped on huge-page boundaries and advised to be backed by transparent huge pages,
// an allocator that hands such blocks to containers, the memory of a load in such blocks, picture memory
// packed into shared slabs of such blocks, and populating a window's pixel store ahead of its first paint.
// The program uses none of them any more.
// Linux only; elsewhere every device falls back to the plain way.

#include "image/HugePages.h"
#include "image/Render.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintDevice>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace devices {

using core::kHugePageBytes;

inline std::size_t pageBytes()
{
#ifdef __linux__
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
#else
    return 4096;
#endif
}

/// A block of at least @p bytes that starts on a huge-page boundary and is advised to be backed by
/// transparent huge pages: one page fault per 2 MB instead of one per 4 kB. nullptr when no memory is left.
inline void *mapLargeBlock(std::size_t bytes)
{
#ifdef __linux__
    const std::size_t page = pageBytes();
    const std::size_t length = ((bytes == 0 ? 1 : bytes) + page - 1) / page * page;
    // A huge page more than needed, then the parts before the first huge-page boundary and after the block
    // given back: a huge page can only back a 2 MB-aligned stretch of the mapping.
    const std::size_t slack = kHugePageBytes - page;
    void *raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (address + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::size_t head = start - address;
    if (head > 0)
        munmap(raw, head);
    if (slack > head)
        munmap(reinterpret_cast<void *>(start + length), slack - head);
    auto *block = reinterpret_cast<void *>(start);
    madvise(block, length, MADV_HUGEPAGE);
    return block;
#else
    return std::malloc(bytes == 0 ? 1 : bytes);
#endif
}

inline void unmapLargeBlock(void *block, std::size_t bytes) noexcept
{
#ifdef __linux__
    const std::size_t page = pageBytes();
    if (block)
        munmap(block, ((bytes == 0 ? 1 : bytes) + page - 1) / page * page);
#else
    (void)bytes;
    std::free(block);
#endif
}

/// Makes the pages of [begin, begin + bytes) present and writable in one call.
inline bool populateForWriting(void *begin, std::size_t bytes) noexcept
{
#ifdef __linux__
    if (!begin || bytes == 0)
        return false;
    const std::size_t page = pageBytes();
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = start / page * page;
    const std::uintptr_t last = (start + bytes - 1) / page * page + page;
    return madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)bytes;
    return false;
#endif
}

/// Blocks of a huge page and more from mapLargeBlock, smaller ones from operator new.
template <typename T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() noexcept = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes)
            return static_cast<T *>(::operator new(bytes));
        void *block = mapLargeBlock(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes)
            ::operator delete(p);
        else
            unmapLargeBlock(p, bytes);
    }
    template <typename U> bool operator==(const HugePageAllocator<U> &) const noexcept { return true; }
    template <typename U> bool operator!=(const HugePageAllocator<U> &) const noexcept { return false; }
};

/// Memory of the plain code: the file in a new[] block, layer values in std::vector.
struct PlainMemory {
    using Values = std::vector<std::int64_t>;
    static char *block(std::size_t bytes) { return new char[bytes]; }
    static void release(char *p, std::size_t) { delete[] p; }
};

/// Memory of the device: both in blocks backed by huge pages from 2 MB on.
struct HugeMemory {
    using Values = std::vector<std::int64_t, HugePageAllocator<std::int64_t>>;
    static char *block(std::size_t bytes) { return HugePageAllocator<char>().allocate(bytes); }
    static void release(char *p, std::size_t bytes) { HugePageAllocator<char>().deallocate(p, bytes); }
};

template <typename Memory> struct LoadedStack {
    std::vector<typename Memory::Values> layers;
    std::vector<QImage> pictures;
};

/// What a load does with memory: the whole file is read into one block; each layer's values are made (zero)
/// and written, here from the file's 16-bit values (a 100-layer stack file is parsed instead, which costs
/// the same with either memory and is left out); then every layer is rendered on the global pool. The
/// previous stack goes once the new one is ready.
template <typename Memory>
inline std::unique_ptr<LoadedStack<Memory>> loadInto(const QString &path, int layers, int rows, int cols)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    const auto size = static_cast<std::size_t>(file.size());
    char *bytes = Memory::block(size + 1);
    std::size_t got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes + got, static_cast<qint64>(size - got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    auto stack = std::make_unique<LoadedStack<Memory>>();
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const auto *source = reinterpret_cast<const unsigned char *>(bytes) + 4100;
    const std::size_t available = got > 4100 ? (got - 4100) / 2 : 0;
    for (int l = 0; l < layers; ++l) {
        typename Memory::Values values(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k =
                (static_cast<std::size_t>(l) * 7919 + i) % std::max<std::size_t>(available, 1);
            values[i] = static_cast<std::int64_t>(source[2 * k] | (source[2 * k + 1] << 8));
        }
        stack->layers.push_back(std::move(values));
    }
    Memory::release(bytes, size + 1);
    stack->pictures.resize(stack->layers.size());
    std::vector<int> indices(stack->layers.size());
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(indices, [&](const int &i) {
        const auto &values = stack->layers[static_cast<std::size_t>(i)];
        core::LayerRows view;
        view.rows = rows;
        view.cols = cols;
        core::LayerRows::Starts<std::int64_t> starts;
        for (int r = 0; r < rows; ++r)
            starts.push_back(values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols));
        view.starts = std::move(starts);
        stack->pictures[static_cast<std::size_t>(i)] = core::renderLayerIndexed(view);
    });
    return stack;
}

/// Pictures of up to 8 MB packed into shared slabs of 32 MB mapped as above; a slab goes back to the
/// system when its last picture goes, except the one in use, which is reused from its start once empty.
class PictureArena {
public:
    static constexpr std::size_t kSlabBytes = std::size_t(32) << 20;
    static constexpr std::size_t kAlign = 64;

    static PictureArena &instance()
    {
        static PictureArena *arena = new PictureArena;
        return *arena;
    }

    QImage make(int width, int height, QImage::Format format)
    {
        const std::size_t depth = QImage::toPixelFormat(format).bitsPerPixel();
        const std::size_t bytesPerLine = (static_cast<std::size_t>(std::max(width, 0)) * depth + 31) / 32 * 4;
        const std::size_t bytes =
            (bytesPerLine * static_cast<std::size_t>(std::max(height, 0)) + kAlign - 1) / kAlign * kAlign;
        if (width <= 0 || height <= 0 || bytes > kSlabBytes / 4 || bytesPerLine > std::size_t(INT_MAX))
            return QImage(width, height, format);
        Slab *slab = nullptr;
        uchar *data = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_current || m_current->used + bytes > kSlabBytes) {
                void *block = mapLargeBlock(kSlabBytes);
                if (!block)
                    return QImage(width, height, format);
                if (m_current && m_current->pictures == 0)
                    closeSlab(m_current);
                m_current = new Slab{static_cast<uchar *>(block), 0, 0};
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

    /// The same picture in slab memory.
    QImage copy(const QImage &src)
    {
        QImage dst = make(src.width(), src.height(), src.format());
        if (dst.isNull())
            return src;
        const auto rowBytes = static_cast<std::size_t>(std::min(src.bytesPerLine(), dst.bytesPerLine()));
        for (int y = 0; y < src.height(); ++y)
            std::copy_n(src.constScanLine(y), rowBytes, dst.scanLine(y));
        return dst;
    }

private:
    struct Slab {
        uchar *base;
        std::size_t used;
        std::size_t pictures;
    };

    static void closeSlab(Slab *slab)
    {
        unmapLargeBlock(slab->base, kSlabBytes);
        delete slab;
    }

    static void giveBack(void *info)
    {
        auto *slab = static_cast<Slab *>(info);
        PictureArena &arena = instance();
        std::lock_guard<std::mutex> lock(arena.m_mutex);
        if (--slab->pictures > 0)
            return;
        if (slab == arena.m_current)
            slab->used = 0;
        else
            closeSlab(slab);
    }

    std::mutex m_mutex;
    Slab *m_current = nullptr;
};

/// Watches paint events of the windows it is installed on (application-wide here): the first paint of a
/// top-level window with a new pixel store makes that store's pages present in one call.
class PixelStoreFiller : public QObject {
public:
    /// Forgets the stores filled so far (call when the windows are gone: their memory may be reused).
    void reset() { m_filled.clear(); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType())
            prepare(static_cast<QWidget *>(object)->window());
        return false;
    }

private:
    void prepare(QWidget *window)
    {
        QBackingStore *store = window->backingStore();
        QPaintDevice *device = store ? store->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return;
        auto *pixels = static_cast<QImage *>(device);
        const uchar *first = pixels->constBits();
        for (const Filled &f : m_filled)
            if (f.first == first && f.bytes == pixels->sizeInBytes())
                return;
        m_filled.push_back({first, pixels->sizeInBytes()});
        // As the device did: through the constant pointer, since bits() would copy pixels shared with anyone.
        populateForWriting(const_cast<uchar *>(first), static_cast<std::size_t>(pixels->sizeInBytes()));
    }

    struct Filled {
        const uchar *first;
        qsizetype bytes;
    };
    std::vector<Filled> m_filled;
};

} // namespace devices
