#include "stack3d/VolumeColours.h"
#include "base/Parallel.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace core {

namespace {

constexpr double kFloor = 1e-6;

// Voxels per chunk of work on the thread pool.
constexpr std::size_t kChunkVoxels = std::size_t(1) << 16;

// numpy's clip: the lower bound first, then the upper one.
double clip(double x, double lo, double hi)
{
    return std::min(std::max(x, lo), hi);
}

// The intermediate byte of a part: trunc(square * factor), at most 255.
std::uint8_t partByte(double clipped, double factor)
{
    const double scaled = (clipped * clipped) * factor;
    return static_cast<std::uint8_t>(std::min(255.0, scaled));
}

Rgba intermediate(std::int64_t v, const VoxelScale &s)
{
    const auto x = static_cast<double>(v);
    Rgba m;
    if (s.positive)
        m.r = partByte(clip(x, kFloor, static_cast<double>(s.vmax)), s.redFactor);
    if (s.negative)
        m.g = partByte(clip(-x, kFloor, -static_cast<double>(s.vmin)), s.greenFactor);
    m.b = m.g;
    return m;
}

// trunc(w * byte) for every byte value.
std::array<int, 256> weighted(double w)
{
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<int>(w * i);
    return t;
}

const std::array<int, 256> kRedWeighted = weighted(0.3);
const std::array<int, 256> kGreenWeighted = weighted(0.59);
const std::array<int, 256> kBlueWeighted = weighted(0.11);

// The class (0 invisible, 1 green, 2 blue) of every voxel, by its intermediate bytes.
class Classifier {
public:
    Classifier(int lower, int upper)
    {
        // trunc(0.3 r) + trunc(0.59 g) + trunc(0.11 b) is at most 76 + 150 + 28 = 254.
        for (std::size_t sum = 0; sum < m_classOfSum.size(); ++sum) {
            const double t = static_cast<double>(sum) / 3;
            m_classOfSum[sum] = t < lower ? 0 : (t < upper ? 1 : 2);
        }
    }

    int classOf(const Rgba &m) const
    {
        return m_classOfSum[static_cast<std::size_t>(kRedWeighted[m.r] + kGreenWeighted[m.g] +
                                                     kBlueWeighted[m.b])];
    }

private:
    std::array<std::uint8_t, 256> m_classOfSum{};
};

// The class of every value of a stack. It depends on the value alone and never falls as the value moves
// away from 0 on either side (each step of the colouring keeps the order of its inputs), so the values at
// which it rises are found once, by bisection on the colouring itself, and every voxel is then placed by
// comparing its value with them:
//   class(v) = [v > up1] + [v > up2] + [v < down1] + [v < down2]   for v != 0, and class(0) for v = 0,
// where up_c + 1 is the smallest positive value of class c or more and down_c - 1 the largest negative one
// (up_c = vmax and down_c = vmin when there is none, so that the comparison never holds).
class ValueClasses {
public:
    ValueClasses(const VoxelScale &scale, const Classifier &classifier)
    {
        const auto classOf = [&](std::int64_t v) { return classifier.classOf(intermediate(v, scale)); };
        m_zero = classOf(0);
        for (int c = 1; c <= 2; ++c) {
            std::int64_t up = scale.vmax;
            if (scale.vmax >= 1 && classOf(scale.vmax) >= c) {
                // Smallest v in [1, vmax] with a class of c or more.
                std::int64_t lo = 1;
                std::int64_t hi = scale.vmax;
                while (lo < hi) {
                    const std::int64_t mid = lo + (hi - lo) / 2;
                    if (classOf(mid) >= c)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                up = lo - 1;
            }
            std::int64_t down = scale.vmin;
            if (scale.vmin <= -1 && classOf(scale.vmin) >= c) {
                // Largest v in [vmin, -1] with a class of c or more.
                std::int64_t lo = scale.vmin;
                std::int64_t hi = -1;
                while (lo < hi) {
                    const std::int64_t mid = hi - (hi - lo) / 2;
                    if (classOf(mid) >= c)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                down = lo + 1;
            }
            m_up[static_cast<std::size_t>(c - 1)] = up;
            m_down[static_cast<std::size_t>(c - 1)] = down;
        }
    }

    int classOf(std::int64_t v) const
    {
        if (v == 0)
            return m_zero;
        return int(v > m_up[0]) + int(v > m_up[1]) + int(v < m_down[0]) + int(v < m_down[1]);
    }

private:
    int m_zero = 0;
    std::array<std::int64_t, 2> m_up{};
    std::array<std::int64_t, 2> m_down{};
};

void requireVoxels(const ImageStack &stack)
{
    if (stack.layers.empty() || stack.rows() <= 0 || stack.cols() <= 0)
        throw ReadError("A stack without voxels has no volume");
    for (const Layer &layer : stack.layers)
        if (layer.rows != stack.rows() || layer.cols != stack.cols() ||
            layer.values.size() !=
                static_cast<std::size_t>(layer.rows) * static_cast<std::size_t>(layer.cols))
            throw ReadError("The layers of a stack differ in size");
}

// The first line of every chunk of the L x R lines of C voxels.
std::vector<std::size_t> chunkStarts(const ImageStack &stack, std::size_t &linesPerChunk)
{
    const std::size_t lines = stack.count() * static_cast<std::size_t>(stack.rows());
    linesPerChunk = std::max<std::size_t>(1, kChunkVoxels / static_cast<std::size_t>(stack.cols()));
    std::vector<std::size_t> starts;
    for (std::size_t first = 0; first < lines; first += linesPerChunk)
        starts.push_back(first);
    return starts;
}

} // namespace

VoxelScale voxelScale(std::int64_t vmin, std::int64_t vmax)
{
    VoxelScale s;
    s.vmin = vmin;
    s.vmax = vmax;
    s.positive = vmax > 0;
    s.negative = vmin < 0;
    if (s.positive) {
        const double largest = clip(static_cast<double>(vmax), kFloor, static_cast<double>(vmax));
        s.redFactor = 255 / (largest * largest);
    }
    if (s.negative) {
        const double largest = clip(-static_cast<double>(vmin), kFloor, -static_cast<double>(vmin));
        s.greenFactor = 255 / (largest * largest);
    }
    return s;
}

VoxelScale voxelScale(const ImageStack &stack)
{
    requireVoxels(stack);
    std::size_t linesPerChunk = 0;
    const std::vector<std::size_t> starts = chunkStarts(stack, linesPerChunk);
    const std::size_t rows = static_cast<std::size_t>(stack.rows());
    const std::size_t cols = static_cast<std::size_t>(stack.cols());
    const std::size_t lines = stack.count() * rows;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges(starts.size());
    std::vector<std::size_t> chunks(starts.size());
    for (std::size_t i = 0; i < chunks.size(); ++i)
        chunks[i] = i;
    core::parallelMap(chunks, [&](const std::size_t &i) {
        std::int64_t lo = std::numeric_limits<std::int64_t>::max();
        std::int64_t hi = std::numeric_limits<std::int64_t>::min();
        const std::size_t end = std::min(lines, starts[i] + linesPerChunk);
        for (std::size_t line = starts[i]; line < end; ++line) {
            stack.layers[line / rows].values.visit([&](const auto *values) {
                const auto *v = values + (line % rows) * cols;
                for (std::size_t c = 0; c < cols; ++c) {
                    lo = std::min<std::int64_t>(lo, v[c]);
                    hi = std::max<std::int64_t>(hi, v[c]);
                }
            });
        }
        ranges[i] = {lo, hi};
    });
    std::int64_t vmin = ranges.front().first;
    std::int64_t vmax = ranges.front().second;
    for (const auto &r : ranges) {
        vmin = std::min(vmin, r.first);
        vmax = std::max(vmax, r.second);
    }
    return voxelScale(vmin, vmax);
}

Rgba intermediateColour(std::int64_t v, const VoxelScale &scale)
{
    return intermediate(v, scale);
}

Rgba classColour(const Rgba &voxel, int lower, int upper)
{
    static constexpr Rgba colours[] = {kVoxelInvisible, kVoxelGreen, kVoxelBlue};
    return colours[Classifier(lower, upper).classOf(voxel)];
}

VoxelLayout stackOrder(const ImageStack &stack)
{
    return {0, stack.rows(), 1};
}

ClassBytes rgbaBytes()
{
    ClassBytes bytes{};
    const Rgba colours[] = {kVoxelInvisible, kVoxelGreen, kVoxelBlue};
    for (std::size_t k = 0; k < 3; ++k)
        bytes[k] = {colours[k].r, colours[k].g, colours[k].b, colours[k].a};
    return bytes;
}

void colourVolumeInto(const ImageStack &stack, int lower, int upper, const VoxelLayout &layout,
                      const ClassBytes &bytes, std::uint8_t *out)
{
    const VoxelScale scale = voxelScale(stack);
    const ValueClasses classes(scale, Classifier(lower, upper));
    std::array<std::uint32_t, 3> words{};
    for (std::size_t k = 0; k < 3; ++k)
        std::memcpy(&words[k], bytes[k].data(), 4);
    std::size_t linesPerChunk = 0;
    const std::vector<std::size_t> starts = chunkStarts(stack, linesPerChunk);
    const std::size_t rows = static_cast<std::size_t>(stack.rows());
    const std::size_t cols = static_cast<std::size_t>(stack.cols());
    const std::size_t lines = stack.count() * rows;
    core::parallelMap(starts, [&](const std::size_t &first) {
        const std::size_t end = std::min(lines, first + linesPerChunk);
        for (std::size_t line = first; line < end; ++line) {
            const auto l = static_cast<std::ptrdiff_t>(line / rows);
            const auto r = static_cast<std::ptrdiff_t>(line % rows);
            const auto target =
                static_cast<std::size_t>(layout.origin + l * layout.layerStep + r * layout.rowStep);
            std::uint8_t *dst = out + target * cols * 4;
            stack.layers[static_cast<std::size_t>(l)].values.visit([&](const auto *values) {
                const auto *v = values + static_cast<std::size_t>(r) * cols;
                for (std::size_t c = 0; c < cols; ++c) {
                    const std::uint32_t word = words[static_cast<std::size_t>(classes.classOf(v[c]))];
                    std::memcpy(dst + 4 * c, &word, 4);
                }
            });
        }
    });
}

std::vector<std::uint8_t> colourVolume(const ImageStack &stack, int lower, int upper)
{
    requireVoxels(stack);
    std::vector<std::uint8_t> out(stack.count() * static_cast<std::size_t>(stack.rows()) *
                                  static_cast<std::size_t>(stack.cols()) * 4);
    colourVolumeInto(stack, lower, upper, stackOrder(stack), rgbaBytes(), out.data());
    return out;
}

} // namespace core
