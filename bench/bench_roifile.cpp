// Loading an ROI file on the real controller.
// Target: an ROI file of a 10,000-vertex polygon loaded onto a 2048 x 2048 image, with the refresh of the
// tables and the repaint that follows, <= 100 ms.
// Run under a display: xvfb-run -a bench_roifile.

#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"
#include "roi/PixelMembership.h"
#include "roi/RoiFile.h"
#include "roi/Sampling.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kSize = 2048;
constexpr int kVertices = 10000;

/// The main window and its controller showing a 2048 x 2048 layer of 16-bit noise.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    Tarvex *t = new Tarvex(window.get());
    QString roiFile;
    QPolygonF outline;

    Fixture()
    {
        window->show();
        core::ImageStack stack;
        stack.kind = core::SampleKind::UInt16;
        stack.layers.emplace_back(kSize, kSize);
        std::uint64_t state = 88172645463325252ull;
        for (std::int64_t &v : stack.layers.front().values) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            v = std::int64_t(state & 0xffff);
        }
        if (!t->showStack(std::move(stack), QDir(dir.path()).filePath(QStringLiteral("noise.spe"))))
            std::abort();

        // A ragged closed outline around the centre, 10,000 vertices, spanning about 1,900 x 1,900 pixels.
        std::mt19937 rng(4242u);
        std::uniform_int_distribution<int> radius(700, 950);
        QVector<QPointF> vertices;
        for (int i = 0; i < kVertices; ++i) {
            const double a = 2 * M_PI * i / kVertices;
            const double r = radius(rng);
            vertices << QPointF(std::trunc(1024 + r * std::cos(a)), std::trunc(1024 + r * std::sin(a)));
        }
        outline = QPolygonF(vertices);
        roiFile = QDir(dir.path()).filePath(QStringLiteral("polygon.txt"));
        if (core::saveRoiFile(roiFile, ROIType::Polygon, vertices) != core::SaveStatus::Ok)
            std::abort();
    }
};

Fixture *current = nullptr; // made in main, after the application object, and dropped before it

void BM_LoadPolygonFile(benchmark::State &state)
{
    Tarvex *t = current->t;
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t->model()->clearRois();
        t->refreshStats();
        QApplication::processEvents();
        state.ResumeTiming();
        if (!t->loadROI(current->roiFile))
            std::abort();
        QApplication::processEvents(); // the tables and the outline are painted
        state.PauseTiming();
        area = t->model()->roiAt(0).getArea();
        state.ResumeTiming();
    }
    state.counters["pixels"] = area;
}
BENCHMARK(BM_LoadPolygonFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Where the time of a load goes: the pixels of the polygon, and their intensities.
void BM_PolygonPixels(benchmark::State &state)
{
    std::size_t n = 0;
    for (auto _ : state)
        n = core::polygonPixels(current->outline).size();
    state.counters["pixels"] = double(n);
}
BENCHMARK(BM_PolygonPixels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SamplePolygonPixels(benchmark::State &state)
{
    const std::vector<QPoint> pixels = core::polygonPixels(current->outline);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::samplePoints(*current->t->data(), pixels));
    state.counters["pixels"] = double(pixels.size());
}
BENCHMARK(BM_SamplePolygonPixels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto fixture = std::make_unique<Fixture>();
    current = fixture.get();
    benchmark::RunSpecifiedBenchmarks();
    current = nullptr;
    fixture.reset();
    return 0;
}
