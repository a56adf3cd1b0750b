#pragma once

#include "image/ImageStack.h"

#include <QImage>

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

namespace core {

/// @brief The zoom-1 pictures of a stack's layers, made when a layer is first asked for and kept in a cache
/// of bounded size, the least recently used going first. The pictures are those renderLayer and
/// thresholdImage make. The neighbours of a shown layer can be made ahead on the worker pool.
///
/// Safe to use from several threads; a layer that one thread is making is not made twice.
class LayerPictures : public std::enable_shared_from_this<LayerPictures> {
public:
    /// The default bound: 256 MB, or one layer's pictures when they are larger.
    static constexpr std::size_t kDefaultBound = std::size_t(256) << 20;

    /// The pictures of `stack`, of at most `bound` bytes together (at least one layer's).
    static std::shared_ptr<LayerPictures> create(std::shared_ptr<const ImageStack> stack,
                                                 std::size_t bound = kDefaultBound);
    ~LayerPictures();

    int count() const { return static_cast<int>(m_stack->count()); }

    /// The colour and grey pictures of layer i (0 <= i < count()); the grey one is made when it is first
    /// asked for. Throws ReadError or std::bad_alloc when the layer cannot be rendered.
    QImage color(int i);
    QImage gray(int i);

    /// The threshold pictures follow this limit; none: there are none.
    void setThreshold(std::optional<int> limit);
    std::optional<int> threshold() const;
    /// The threshold picture of layer i at the limit set; a null picture without a limit. Throws
    /// std::bad_alloc when there is no memory for it.
    QImage thresholded(int i);

    /// Makes the pictures of the layers next to i on the worker pool, as many as the bound holds beside
    /// layer i's, nearest first, and returns at once. Failures there are dropped: the layer is made again
    /// when it is asked for.
    void prefetchAround(int i);

    /// The bytes the cached pictures hold now, and their bound.
    std::size_t bytes() const;
    std::size_t bound() const;
    /// Whether layer i's pictures are cached now.
    bool holds(int i) const;

private:
    struct Entry {
        QImage color;
        QImage gray;
        QImage thresh; ///< at the limit m_limit; null when not made or without a limit
        std::list<int>::iterator use;
        std::size_t bytes() const;
    };

    LayerPictures(std::shared_ptr<const ImageStack> stack, std::size_t bound);
    /// Layer i in the cache, made first when it is not; the lock is held on return.
    Entry &ensure(int i, std::unique_lock<std::mutex> &hold);
    /// Drops the least recently used layers other than `keep` while the bytes exceed the bound.
    void evict(int keep);

    const std::shared_ptr<const ImageStack> m_stack;
    std::size_t m_bound;
    mutable std::mutex m_lock;
    std::condition_variable m_made;
    std::unordered_map<int, Entry> m_entries;
    std::list<int> m_uses; ///< most recently used first
    std::set<int> m_making;
    std::size_t m_bytes = 0;
    std::optional<int> m_limit;
};

/// @brief The colour pictures of a stack's layers seen as a list, each made when it is first read; empty
/// without pictures.
class ColorPictures {
public:
    ColorPictures() = default;
    explicit ColorPictures(std::shared_ptr<LayerPictures> pictures) : m_pictures(std::move(pictures)) {}

    int size() const { return m_pictures ? m_pictures->count() : 0; }
    bool isEmpty() const { return size() == 0; }
    QImage operator[](int i) const { return m_pictures->color(i); }
    QImage operator[](std::size_t i) const { return m_pictures->color(static_cast<int>(i)); }
    /// Picture i; a null picture for an index out of range.
    QImage value(int i) const { return i >= 0 && i < size() ? m_pictures->color(i) : QImage(); }
    QImage front() const { return m_pictures->color(0); }

private:
    std::shared_ptr<LayerPictures> m_pictures;
};

} // namespace core
