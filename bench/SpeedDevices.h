#pragma once
// Copies of the speed devices, so that bench_devices can switch each on and off beside the plain code:
// blocks mapped on huge-page boundaries and advised to be backed by transparent huge pages, an allocator
// that hands such blocks to containers, picture memory packed into shared slabs of such blocks, and
// populating a window's pixel store ahead of its first paint. The blocks come from src/image/HugePages.h;
// the program keeps them inside its layer values, where they cannot be switched, and no longer uses the
// other devices.
// Linux only; elsewhere every device falls back to the plain way.

#include "image/HugePages.h"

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
#include <mutex>
#include <new>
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

// The huge-page blocks are the program's own (src/image/HugePages.h).
using core::mapLargeBlock;
using core::unmapLargeBlock;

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
