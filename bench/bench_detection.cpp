// The spot detection on a 2048 x 2048 layer with 1,024 spots (the command as the button runs it: detection,
// polygons, redraw and table refresh), the threshold view of a 100-layer 512 x 512 stack, and the four
// edge windows of a 2048 x 2048 layer.
//
// Each figure is one click of the button, with the image view painted afterwards (a forced repaint of its
// viewport); the edge windows are given one pass of the event loop to show and paint. Every click is timed
// on its own and repeated; besides mean and median the shortest run is reported. Run under xvfb-run, with
// QT_QPA_PLATFORM=xcb or offscreen.
#include "BenchFiles.h"
#include "Widgets.h"
#include "app/ImageWindows.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kSpotSide = 2048;
constexpr int kSpotGrid = 32; // 32 x 32 spots

/// One layer of 2048 x 2048: a noisy background near 100 and 1,024 round spots of up to 1,000, one in the
/// middle of every 64 x 64 cell, of radii that vary from spot to spot.
core::ImageStack spotLayer()
{
    core::ImageStack stack;
    stack.kind = core::SampleKind::UInt16;
    core::Layer layer(kSpotSide, kSpotSide);
    QRandomGenerator rng(5);
    const int cell = kSpotSide / kSpotGrid;
    for (int y = 0; y < kSpotSide; ++y)
        for (int x = 0; x < kSpotSide; ++x) {
            layer.values.set(static_cast<std::size_t>(y) * static_cast<std::size_t>(layer.cols) +
                                 static_cast<std::size_t>(x),
                             benchfiles::spotIntensity(x, y, cell, 4.0, rng));
        }
    stack.layers.push_back(std::move(layer));
    return stack;
}

/// 100 layers of 512 x 512 random 16-bit values.
core::ImageStack randomStack()
{
    core::ImageStack stack;
    stack.kind = core::SampleKind::UInt16;
    QRandomGenerator rng(11);
    for (int l = 0; l < 100; ++l) {
        core::Layer layer(512, 512);
        for (auto &v : layer.values)
            v = rng.bounded(65536);
        stack.layers.push_back(std::move(layer));
    }
    return stack;
}

/// The shortest of the repeated runs: on a machine shared with other work the least disturbed one.
double smallest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

/// A main window with a stack shown, as the program makes it.
struct Session {
    QMainWindow window;
    Tarvex *t = new Tarvex(&window);
    bool ready = false;

    explicit Session(core::ImageStack stack)
    {
        window.show();
        window.setWindowTitle(QStringLiteral("Tarvex"));
        (void)QTest::qWaitForWindowExposed(&window);
        ready = t->showStack(std::move(stack), QStringLiteral("bench"));
        QApplication::processEvents();
    }

    void paint() { ui(t).gvView->viewport()->repaint(); }
};

std::unique_ptr<Session> &spotHolder()
{
    static std::unique_ptr<Session> s;
    return s;
}

std::unique_ptr<Session> &stackHolder()
{
    static std::unique_ptr<Session> s;
    return s;
}

/// The session of the spot layer, made on first use; main ends it while the application object lives.
Session &spotSession()
{
    auto &s = spotHolder();
    if (!s)
        s = std::make_unique<Session>(spotLayer());
    return *s;
}

// One click of "Detect ROI" on the layer of 1,024 spots (threshold 100, minimums 5 x 5), the view painted
// afterwards. The ROIs of the previous round are removed first, untimed.
void BM_DetectSpots(benchmark::State &state)
{
    Session &s = spotSession();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.t->model()->clearRois();
        s.t->refreshStats();
        s.paint();
        QApplication::processEvents();
        state.ResumeTiming();
        ui(s.t).btnDetectROI->click();
        s.paint();
    }
    state.counters["rois"] = s.t->model()->roiCount();
    if (s.t->model()->roiCount() != kSpotGrid * kSpotGrid)
        state.SkipWithError("not one ROI per spot");
}
BENCHMARK(BM_DetectSpots)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One click of "Create Threshold" (threshold 100) on the 100-layer 512 x 512 stack, the view painted
// afterwards.
void BM_ThresholdView(benchmark::State &state)
{
    auto &holder = stackHolder();
    if (!holder)
        holder = std::make_unique<Session>(randomStack());
    Session &s = *holder;
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    ui(s.t).ibThresh->setValue(100);
    for (auto _ : state) {
        ui(s.t).btnThresh->click();
        s.paint();
    }
    if (!s.t->useThresh())
        state.SkipWithError("threshold view not on");
}
BENCHMARK(BM_ThresholdView)
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One click of "Edge Detecion" on the 2048 x 2048 layer, then one pass of the event loop. Argument: 1 when
// the four windows are opened anew (the previous ones deleted first, untimed), 0 when they are reused.
// The counter first_in_process_ms is the very first click of the process, which opens the windows anew.
void BM_EdgeWindows(benchmark::State &state)
{
    Session &s = spotSession();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    const bool fresh = state.range(0) != 0;
    // The first click of the process also pays OpenCV's one-time set-up of its windows and the first use of
    // the memory the pictures need; it is not one of the timed runs, and is reported beside them.
    static double firstInProcessMs = -1;
    QElapsedTimer first;
    first.start();
    ui(s.t).btnCanny->click();
    QApplication::processEvents();
    if (firstInProcessMs < 0)
        firstInProcessMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            imagewindows::closeAll();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        ui(s.t).btnCanny->click();
        QApplication::processEvents();
    }
    state.counters["windows"] = imagewindows::all().size();
    state.counters["first_in_process_ms"] = firstInProcessMs;
    imagewindows::closeAll();
}
BENCHMARK(BM_EdgeWindows)
    ->ArgName("fresh")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    spotHolder().reset();
    stackHolder().reset();
    benchmark::Shutdown();
    return 0;
}
