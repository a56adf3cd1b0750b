// Speed of the statistics export and of the pixel statistics rows.
//
// Targets: the export of a 300 x 300 ROI on 100 layers (9 million pixel lines) within 3 s including
// writing the file; the 90,000 rows of the pixel statistics table of a 300 x 300 ROI.

#include "app/StartUp.h"
#include "stats/ExportFile.h"
#include "stats/TableRows.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace {

constexpr int kSide = 300;
constexpr int kLayers = 100;

/// Random 16-bit intensities, one list per layer, with a few zeros among them.
std::vector<std::vector<std::int64_t>> randomLayers(int layers, int count)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> value(0, 65535);
    std::vector<std::vector<std::int64_t>> pixels(static_cast<std::size_t>(layers));
    for (auto &layer : pixels) {
        layer.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            layer.push_back(value(rng));
    }
    return pixels;
}

const std::vector<std::vector<std::int64_t>> &exportPixels()
{
    static const auto pixels = randomLayers(kLayers, kSide * kSide);
    return pixels;
}

/// The whole content built in memory, then written to a file in one go.
void BM_ExportStatisticsAndWrite(benchmark::State &state)
{
    const auto &pixels = exportPixels();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> content = core::exportStatistics(0, pixels, QStringLiteral("100"));
        QFile file(path);
        if (!content || !file.open(QIODevice::WriteOnly) || file.write(*content) != content->size()) {
            state.SkipWithError("export failed");
            break;
        }
        file.close();
        bytes = content->size();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLayers) * kSide * kSide,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportStatisticsAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Streamed straight into the file in chunks, as the export command writes it.
void BM_WriteStatisticsFile(benchmark::State &state)
{
    const auto &pixels = exportPixels();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    for (auto _ : state) {
        if (core::writeStatisticsFile(path, 0, pixels, QStringLiteral("100")) != core::ExportStatus::Ok) {
            state.SkipWithError("export failed");
            break;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLayers) * kSide * kSide,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteStatisticsFile)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The rows of the pixel statistics table for one 300 x 300 ROI.
void BM_PixelStatRows(benchmark::State &state)
{
    static const auto values = randomLayers(1, kSide * kSide).front();
    for (auto _ : state) {
        std::vector<core::Row> rows = core::pixelStatRows(3, values, 100);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PixelStatRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
