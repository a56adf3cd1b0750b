// Rendering of a loaded stack and its threshold pictures.
#include "app/StartUp.h"
#include "image/Render.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <random>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 512;

const core::ImageStack &randomStack()
{
    static const core::ImageStack stack = [] {
        core::ImageStack s;
        s.kind = core::SampleKind::UInt16;
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> dist(0, 65535);
        for (int i = 0; i < kLayers; ++i) {
            core::Layer layer(kSide, kSide);
            for (std::size_t k = 0; k < layer.values.size(); ++k)
                layer.values.set(k, dist(rng));
            s.layers.push_back(std::move(layer));
        }
        return s;
    }();
    return stack;
}

const std::vector<core::RenderedLayer> &renderedStack()
{
    static const std::vector<core::RenderedLayer> rendered = core::renderStack(randomStack());
    return rendered;
}

void BM_RenderLayer(benchmark::State &state)
{
    const core::Layer &layer = randomStack().layers.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::renderLayer(layer));
}
BENCHMARK(BM_RenderLayer)->Unit(benchmark::kMillisecond);

// The rendering share of a load: 100 layers of 512 x 512 on the thread pool.
void BM_RenderStack100x512(benchmark::State &state)
{
    const core::ImageStack &stack = randomStack();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::renderStack(stack));
}
BENCHMARK(BM_RenderStack100x512)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The first picture of a frame of a size not rendered before, as a new camera's first file: side x side,
// one pixel more in each iteration.
void BM_RenderNewSize(benchmark::State &state)
{
    const int side = int(state.range(0));
    int extra = 0;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> dist(0, 65535);
    for (auto _ : state) {
        state.PauseTiming();
        core::Layer layer(side + extra, side + extra);
        for (std::size_t k = 0; k < layer.values.size(); ++k)
            layer.values.set(k, dist(rng));
        ++extra;
        state.ResumeTiming();
        benchmark::DoNotOptimize(core::renderColor(layer)); // what a load draws before the first paint
    }
}
BENCHMARK(BM_RenderNewSize)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_ThresholdLayer(benchmark::State &state)
{
    const QImage &color = renderedStack().front().color;
    for (auto _ : state)
        benchmark::DoNotOptimize(core::thresholdImage(color, 100));
}
BENCHMARK(BM_ThresholdLayer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
#ifdef __GLIBC__
    // Keep freed pictures in the process, so that an iteration reuses the memory of the one before rather
    // than paying the kernel for fresh pages each time (a first load in a fresh process does pay that: on
    // virtual machines that hand memory back to the host it can cost more than the rendering itself).
    if (qEnvironmentVariableIsEmpty("BENCH_FRESH_MEMORY")) {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // pixmaps need the GUI application
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
