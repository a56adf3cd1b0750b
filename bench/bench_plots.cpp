// The controller's cross sections, statistics export and plot windows, measured as the user meets them.
//
// Targets: a diagonal of 1000 original pixels drawn at zoom ratio 10 on a 100-layer stack, from the second
// click to the filled table (scene press, line record, crossSection handler) <= 20 ms; the export of a
// 300 x 300 ROI on 100 layers (9 million pixel lines) into a file <= 3 s; opening a histogram window or a
// profile window, up to its first paint, <= 150 ms.
//
// Run under a display (xvfb-run -a); the machine's load shows in the gap between real and CPU time.

#include "Widgets.h"
#include "app/PlotWindow.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 1008; // room for the 1000-pixel diagonal

/// One main window and controller holding a 100-layer stack of 1008 x 1008 pseudo-random 16-bit values
/// and one 300 x 300 rectangle ROI, made once for all benchmarks.
struct Fixture {
    QMainWindow window;
    Tarvex *t = new Tarvex(&window);

    Fixture()
    {
        core::ImageStack stack;
        stack.kind = core::SampleKind::UInt16;
        std::uint64_t state = 88172645463325252ull;
        for (int l = 0; l < kLayers; ++l) {
            core::Layer layer(kSide, kSide);
            for (auto &v : layer.values) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                v = static_cast<std::int64_t>(state & 0xffff);
            }
            stack.layers.push_back(std::move(layer));
        }
        if (!t->showStack(std::move(stack), QStringLiteral("random.py")))
            std::abort();
        t->model()->addRectangle(QPointF(100, 100), QPointF(400, 400)); // sampled by the refresh it announces
    }
};

std::unique_ptr<Fixture> theFixture; // made on first use, dropped before the application object

Fixture &fixture()
{
    if (!theFixture)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

/// The diagonal from scene (0, 0) to (10 000, 10 000) at zoom ratio 10.
void drawDiagonal(Tarvex *t)
{
    ui(t).ibImgScale->setValue(10);
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddCrossSec->click();
    t->scene()->press(QPointF(0, 0));
    t->scene()->press(QPointF(10000, 10000));
}

void removeLines(Tarvex *t)
{
    t->model()->clearLines();
    t->refreshCrossStat();
}

void BM_CrossSectionDiagonalZoom10(benchmark::State &state)
{
    Tarvex *t = fixture().t;
    std::size_t samples = 0;
    for (auto _ : state) {
        drawDiagonal(t);
        state.PauseTiming();
        samples = t->model()->lineAt(t->model()->lineCount() - 1).getPixelValLenAt(0);
        removeLines(t);
        state.ResumeTiming();
    }
    state.counters["samples/layer"] = static_cast<double>(samples);
}
BENCHMARK(BM_CrossSectionDiagonalZoom10)->Unit(benchmark::kMillisecond);

void BM_ExportStatistics300x300x100(benchmark::State &state)
{
    Tarvex *t = fixture().t;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.csv"));
    for (auto _ : state) {
        if (!t->exportStatistics(0, path)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.counters["values"] = static_cast<double>(t->model()->roiAt(0).getPixelsAt(0).size()) * kLayers;
}
BENCHMARK(BM_ExportStatistics300x300x100)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The newest plot window, closed and deleted outside the timing.
void closePlots()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PlotWindow *>(w))
            p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenHistogramWindow(benchmark::State &state)
{
    Tarvex *t = fixture().t;
    for (auto _ : state) {
        t->createHist(0);              // 90 000 values
        QApplication::processEvents(); // shown, laid out and painted
        state.PauseTiming();
        closePlots();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHistogramWindow)->Unit(benchmark::kMillisecond);

void BM_OpenProfileWindow(benchmark::State &state)
{
    Tarvex *t = fixture().t;
    drawDiagonal(t);
    const CrossSection &line = t->model()->lineAt(t->model()->lineCount() - 1);
    for (auto _ : state) {
        t->createCrossSecPlot(line, 0);
        QApplication::processEvents();
        state.PauseTiming();
        closePlots();
        state.ResumeTiming();
    }
    state.counters["points"] = static_cast<double>(line.getPixelValLenAt(0));
    removeLines(t);
}
BENCHMARK(BM_OpenProfileWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theFixture.reset();
    return 0;
}
