#include "stack3d/SlicePlanes.h"

#include "base/Parallel.h"
#include "image/Viridis.h"

#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace core {

namespace {

// Columns whose YZ planes are drawn together: every read of the stack serves them all, instead of the whole
// stack being visited once per plane.
constexpr int kColumnBlock = 64;

struct Range {
    std::int64_t lo = std::numeric_limits<std::int64_t>::max();
    std::int64_t hi = std::numeric_limits<std::int64_t>::min();

    void take(std::int64_t v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void take(const Range &r)
    {
        lo = std::min(lo, r.lo);
        hi = std::max(hi, r.hi);
    }
};

// The smallest and largest value of every plane of every family.
struct PlaneRanges {
    std::vector<Range> xy; // per layer
    std::vector<Range> yz; // per column
    std::vector<Range> xz; // per row
};

std::size_t at(int row, int col, int cols)
{
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col);
}

// The rows of XZ plane k, where they lie in the stack: row l is row k of layer l. The layers hold their
// values at one width (oneWidth).
LayerRows xzRows(const ImageStack &stack, int k)
{
    LayerRows view;
    view.rows = static_cast<int>(stack.count());
    view.cols = stack.cols();
    const std::size_t offset = at(k, 0, stack.cols());
    for (const Layer &layer : stack.layers)
        view.addRow(layer.values, offset);
    return view;
}

// Frees the picture that keeps a shared block of indices alive.
void releaseHolder(void *holder)
{
    delete static_cast<QImage *>(holder);
}

// The plane pictures of an indexed colour picture: the grey picture reads the very same indices through the
// grey table and keeps a reference to the colour picture, whose memory it shares.
PlanePictures withGray(QImage color)
{
    PlanePictures out;
    out.color = std::move(color);
    const QImage &c = out.color;
    out.gray = QImage(const_cast<uchar *>(c.constBits()), c.width(), c.height(), c.bytesPerLine(),
                      QImage::Format_Indexed8, releaseHolder, new QImage(c));
    out.gray.setColorTable(sliceGrayTable());
    return out;
}

// One pass over the stack, in parts of whole layers on the thread pool.
PlaneRanges planeRanges(const ImageStack &stack)
{
    const int layers = static_cast<int>(stack.count());
    const int rows = stack.rows();
    const int cols = stack.cols();
    const int parts = std::max(1, std::min(layers, QThreadPool::globalInstance()->maxThreadCount()));
    PlaneRanges out;
    out.xy.resize(static_cast<std::size_t>(layers));
    std::vector<PlaneRanges> partial(static_cast<std::size_t>(parts));
    std::vector<int> indices(static_cast<std::size_t>(parts));
    std::iota(indices.begin(), indices.end(), 0);
    core::parallelMap(indices, [&](const int &part) {
        PlaneRanges &mine = partial[static_cast<std::size_t>(part)];
        mine.yz.resize(static_cast<std::size_t>(cols));
        mine.xz.resize(static_cast<std::size_t>(rows));
        const int from = static_cast<int>(static_cast<std::int64_t>(layers) * part / parts);
        const int to = static_cast<int>(static_cast<std::int64_t>(layers) * (part + 1) / parts);
        for (int l = from; l < to; ++l) {
            Range layerRange;
            stack.layers[static_cast<std::size_t>(l)].values.visit([&](const auto *values) {
                for (int r = 0; r < rows; ++r) {
                    const auto *row = values + at(r, 0, cols);
                    Range rowRange;
                    for (int c = 0; c < cols; ++c) {
                        rowRange.take(row[c]);
                        mine.yz[static_cast<std::size_t>(c)].take(row[c]);
                    }
                    mine.xz[static_cast<std::size_t>(r)].take(rowRange);
                    layerRange.take(rowRange);
                }
            });
            out.xy[static_cast<std::size_t>(l)] = layerRange;
        }
    });
    out.yz.resize(static_cast<std::size_t>(cols));
    out.xz.resize(static_cast<std::size_t>(rows));
    for (const PlaneRanges &p : partial) {
        for (std::size_t c = 0; c < p.yz.size(); ++c)
            out.yz[c].take(p.yz[c]);
        for (std::size_t r = 0; r < p.xz.size(); ++r)
            out.xz[r].take(p.xz[r]);
    }
    return out;
}

// Draws YZ planes first .. first + count - 1 together, straight from the stack (its layers held T wide):
// each picture pixel shows the element its fit names, and the neighbouring columns of the block lie beside
// it in memory.
template <typename T>
void renderYzBlockOf(const ImageStack &stack, int first, int count, const std::vector<Range> &ranges,
                     std::vector<PlanePictures> &out)
{
    const int layers = static_cast<int>(stack.count());
    const int cols = stack.cols();
    const std::shared_ptr<const LayerFit> fit = layerFit(layers, stack.rows()); // L columns, R rows
    std::vector<ColourIndexer> indexers;
    std::vector<QImage> pictures;
    indexers.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        const Range &r = ranges[static_cast<std::size_t>(first + j)];
        indexers.emplace_back(r.lo, r.hi);
        pictures.push_back(makeIndexedPicture(fit->size));
    }
    std::vector<const T *> layerStart;
    layerStart.reserve(stack.count());
    for (const Layer &layer : stack.layers)
        layerStart.push_back(layer.values.dataAs<T>() + first);
    const std::size_t width = static_cast<std::size_t>(fit->size.width());
    const auto block = static_cast<std::size_t>(count);
    // One picture row of every plane of the block at a time: the elements it shows are first copied into a
    // small tile (one short run per layer), which the planes then read from the cache.
    std::vector<T> tile(width * block);
    std::vector<std::int32_t> lineRows; // a separable fit's row, once for every pixel of the line
    for (int y = 0; y < fit->size.height(); ++y) {
        const std::int32_t *fitRows = nullptr;
        const std::int32_t *fitCols = nullptr;
        if (fit->separable()) {
            lineRows.assign(width, fit->rowOf[static_cast<std::size_t>(y)]);
            fitRows = lineRows.data();
            fitCols = fit->colOf.data();
        } else {
            fitRows = fit->row.data() + static_cast<std::size_t>(y) * width;
            fitCols = fit->col.data() + static_cast<std::size_t>(y) * width;
        }
        for (std::size_t x = 0; x < width; ++x) {
            // The plane's column is a layer, its row a row of the stack.
            const T *src = layerStart[static_cast<std::size_t>(fitCols[x])] + at(fitRows[x], 0, cols);
            std::memcpy(tile.data() + x * block, src, block * sizeof(T));
        }
        for (std::size_t j = 0; j < block; ++j) {
            uchar *line = pictures[j].scanLine(y);
            const ColourIndexer &indexer = indexers[j];
            const T *column = tile.data() + j;
            for (std::size_t x = 0; x < width; ++x)
                line[x] = static_cast<uchar>(indexer.index(column[x * block]));
        }
    }
    for (int j = 0; j < count; ++j)
        out[static_cast<std::size_t>(first + j)] = withGray(std::move(pictures[static_cast<std::size_t>(j)]));
}

void renderYzBlock(const ImageStack &stack, int first, int count, const std::vector<Range> &ranges,
                   std::vector<PlanePictures> &out)
{
    withValueType(stack.layers.front().values.type(), [&](auto tag) {
        renderYzBlockOf<typename decltype(tag)::type>(stack, first, count, ranges, out);
    });
}

// Copies the rows at `starts` one after another to `out`.
template <typename T> void copyRows(const std::vector<const T *> &starts, std::size_t cols, T *out)
{
    for (std::size_t l = 0; l < starts.size(); ++l)
        std::memcpy(out + l * cols, starts[l], cols * sizeof(T));
}

struct Task {
    PlaneFamily family;
    int first;
    int count;
};

} // namespace

int planeCount(const ImageStack &stack, PlaneFamily family)
{
    if (stack.layers.empty())
        return 0;
    switch (family) {
    case PlaneFamily::YZ:
        return stack.cols();
    case PlaneFamily::XZ:
        return stack.rows();
    case PlaneFamily::XY:
        break;
    }
    return static_cast<int>(stack.count());
}

Layer planeOf(const ImageStack &stack, PlaneFamily family, int k)
{
    switch (family) {
    case PlaneFamily::YZ: {
        Layer plane(stack.rows(), static_cast<int>(stack.count()), commonTypeOf(stack.layers));
        for (int y = 0; y < plane.rows; ++y)
            for (int l = 0; l < plane.cols; ++l)
                plane.values.set(at(y, l, plane.cols), stack.layers[static_cast<std::size_t>(l)].at(y, k));
        return plane;
    }
    case PlaneFamily::XZ: {
        ImageStack scratch;
        const LayerRows rows = xzRows(oneWidth(stack, scratch), k);
        const auto cols = static_cast<std::size_t>(rows.cols);
        return rows.visit([&](const auto &starts) {
            using T = std::remove_const_t<
                std::remove_pointer_t<typename std::decay_t<decltype(starts)>::value_type>>;
            Layer plane = Layer::forOverwrite(rows.rows, rows.cols, valueTypeOf<T>());
            copyRows(starts, cols, plane.values.template dataAs<T>());
            return plane;
        });
    }
    case PlaneFamily::XY:
        break;
    }
    return stack.layers[static_cast<std::size_t>(k)];
}

int sliceGrayLevel(QRgb c)
{
    return static_cast<int>(0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c));
}

const QVector<QRgb> &sliceGrayTable()
{
    static const QVector<QRgb> table = [] {
        QVector<QRgb> t;
        for (QRgb c : viridisTable()) {
            const int g = sliceGrayLevel(c);
            t << qRgb(g, g, g);
        }
        return t;
    }();
    return table;
}

const std::vector<PlanePictures> &SlicePictures::of(PlaneFamily family) const
{
    switch (family) {
    case PlaneFamily::YZ:
        return yz;
    case PlaneFamily::XZ:
        return xz;
    case PlaneFamily::XY:
        break;
    }
    return xy;
}

SlicePictures renderSlicePlanes(const ImageStack &input)
{
    ImageStack scratch;
    const ImageStack &stack = oneWidth(input, scratch);
    if (stack.layers.empty() || stack.rows() <= 0 || stack.cols() <= 0)
        throw ReadError("An empty stack has no planes");
    for (const Layer &layer : stack.layers)
        if (layer.rows != stack.rows() || layer.cols != stack.cols() ||
            layer.values.size() != at(layer.rows, 0, layer.cols))
            throw ReadError("The layers of a stack differ in size");
    SlicePictures out;
    out.xy.resize(static_cast<std::size_t>(planeCount(stack, PlaneFamily::XY)));
    out.yz.resize(static_cast<std::size_t>(planeCount(stack, PlaneFamily::YZ)));
    out.xz.resize(static_cast<std::size_t>(planeCount(stack, PlaneFamily::XZ)));

    std::vector<Task> tasks;
    for (int k = 0; k < static_cast<int>(out.yz.size()); k += kColumnBlock)
        tasks.push_back({PlaneFamily::YZ, k, std::min(kColumnBlock, static_cast<int>(out.yz.size()) - k)});
    for (int k = 0; k < static_cast<int>(out.xy.size()); ++k)
        tasks.push_back({PlaneFamily::XY, k, 1});
    for (int k = 0; k < static_cast<int>(out.xz.size()); ++k)
        tasks.push_back({PlaneFamily::XZ, k, 1});

    const PlaneRanges ranges = planeRanges(stack);
    // A plane that cannot be drawn (no memory for its picture) fails the whole set with its own exception.
    core::parallelMap(tasks, [&](const Task &task) {
        const auto k = static_cast<std::size_t>(task.first);
        switch (task.family) {
        case PlaneFamily::XY:
            out.xy[k] =
                withGray(renderLayerIndexed(rowsOf(stack.layers[k]), ranges.xy[k].lo, ranges.xy[k].hi));
            break;
        case PlaneFamily::YZ:
            renderYzBlock(stack, task.first, task.count, ranges.yz, out.yz);
            break;
        case PlaneFamily::XZ:
            out.xz[k] =
                withGray(renderLayerIndexed(xzRows(stack, task.first), ranges.xz[k].lo, ranges.xz[k].hi));
            break;
        }
    });
    return out;
}

} // namespace core
