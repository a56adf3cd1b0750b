// Reader throughput: the stack source parser on a ~100 MB text (100 layers of 512 x 512), the same text
// read from disk, and an SPE file of 2048 x 2048 16-bit pixels. Then how fast a TIFF file whose header
// promises far more than the file holds is refused (each must take well under 200 ms).
//
// Every iteration writes its results into freshly mapped memory, as a load in the program does.
// BM_StackOutputOnly shows the floor that allocating and writing the values sets. BM_ManySmallFrames gives
// the memory a layer of a 1 x 1 frame costs.

#include "TiffReproducers.h"
#include "app/StartUp.h"
#include "image/ImageReader.h"
#include "image/StackFile.h"
#include "image/read_spe2.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 512;
constexpr int kSpeSide = 2048;

const std::string &stackText()
{
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string t;
        t.reserve(105u << 20);
        t += "# benchmark stack: 100 layers of 512 x 512\nstack = [\n";
        char digits[8];
        for (int l = 0; l < kLayers; ++l) {
            t += "[\n";
            for (int r = 0; r < kSide; ++r) {
                t += '[';
                for (int c = 0; c < kSide; ++c) {
                    const unsigned v = rng() % 1000;
                    const int n = std::snprintf(digits, sizeof digits, "%u", v);
                    t.append(digits, static_cast<std::size_t>(n));
                    if (c + 1 < kSide)
                        t += ',';
                }
                t += "],\n";
            }
            t += "],\n";
        }
        t += "]\n";
        return t;
    }();
    return text;
}

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeFile(const char *name, const char *data, qint64 size)
{
    const QString path = tempDir().filePath(QLatin1String(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data, size) != size)
        std::abort();
    return path;
}

void BM_ParseStackText(benchmark::State &state)
{
    const std::string &text = stackText();
    for (auto _ : state) {
        auto layers = core::parseStackText(text.data(), text.size());
        benchmark::DoNotOptimize(layers.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseStackText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Floor for the two benchmarks above: only allocating and writing the parsed values (100 layers of
// 512 x 512 64-bit integers), reported against the same text size. On machines where fresh memory is
// expensive to touch, this dominates the parse.
void BM_StackOutputOnly(benchmark::State &state)
{
    const std::size_t textSize = stackText().size();
    for (auto _ : state) {
        std::vector<core::Layer> layers;
        for (int l = 0; l < kLayers; ++l) {
            layers.emplace_back(kSide, kSide);
            layers.back().values.assign(layers.back().values.size(), l);
        }
        benchmark::DoNotOptimize(layers.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(textSize));
}
BENCHMARK(BM_StackOutputOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadStackFile(benchmark::State &state)
{
    const std::string &text = stackText();
    static const QString path = writeFile("bench.py", text.data(), static_cast<qint64>(text.size()));
    for (auto _ : state) {
        auto stack = core::readStackFile(path);
        benchmark::DoNotOptimize(stack.layers.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadStackFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadSpe(benchmark::State &state)
{
    static const QString path = [] {
        std::string bytes(4100, '\0');
        bytes[42] = static_cast<char>(kSpeSide & 0xFF);
        bytes[43] = static_cast<char>(kSpeSide >> 8);
        bytes[656] = static_cast<char>(kSpeSide & 0xFF);
        bytes[657] = static_cast<char>(kSpeSide >> 8);
        bytes[108] = 3; // data type: unsigned 16-bit
        std::mt19937 rng(3);
        for (int k = 0; k < kSpeSide * kSpeSide; ++k) {
            const unsigned v = rng() & 0xFFFF;
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
        return writeFile("bench.spe", bytes.data(), static_cast<qint64>(bytes.size()));
    }();
    for (auto _ : state) {
        core::Layer layer = read_spe2::load(path);
        benchmark::DoNotOptimize(layer.values.bytes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSpeSide * kSpeSide * 2);
}
BENCHMARK(BM_LoadSpe)->Unit(benchmark::kMillisecond);

/// Resident memory of this process in bytes.
double residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 : 0;
}

// Every frame of an SPE file of many 1 x 1 frames of unsigned 8-bit data (argument: the frames): the
// memory the layers take, per layer, while they are held (bytes_per_layer), beside the file's one byte.
void BM_ManySmallFrames(benchmark::State &state)
{
    const auto frames = static_cast<std::int32_t>(state.range(0));
    std::string bytes(4100, '\0');
    bytes[42] = 1;  // xdim
    bytes[656] = 1; // ydim
    bytes[108] = 6; // data type: unsigned 8-bit
    for (int k = 0; k < 4; ++k)
        bytes[1446 + k] = static_cast<char>((frames >> (8 * k)) & 0xFF);
    for (std::int32_t f = 0; f < frames; ++f)
        bytes += static_cast<char>(f & 0xFF);
    const QString path = writeFile("frames.spe", bytes.data(), static_cast<qint64>(bytes.size()));
    double perLayer = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        std::vector<core::Layer> layers = read_spe2::loadAll(path);
        perLayer = (residentBytes() - before) / static_cast<double>(layers.size());
        benchmark::DoNotOptimize(layers.data());
    }
    state.counters["bytes_per_layer"] = perLayer;
    state.counters["sizeof_Layer"] = static_cast<double>(sizeof(core::Layer));
}
BENCHMARK(BM_ManySmallFrames)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One reproducer file per argument, refused by the path reader as the program meets it.
void BM_RefuseTiffReproducer(benchmark::State &state)
{
    static const std::vector<tiffmake::Reproducer> files = tiffmake::tiffReproducers();
    const tiffmake::Reproducer &r = files.at(static_cast<std::size_t>(state.range(0)));
    const QString path = writeFile("reproducer.tif", r.bytes.data(), static_cast<qint64>(r.bytes.size()));
    state.SetLabel(r.name);
    for (auto _ : state) {
        try {
            core::readImageFile(path);
            state.SkipWithError("the file was read");
            break;
        } catch (const core::ReadError &) {
        }
    }
}
BENCHMARK(BM_RefuseTiffReproducer)
    ->DenseRange(0, static_cast<int>(tiffmake::tiffReproducers().size()) - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
