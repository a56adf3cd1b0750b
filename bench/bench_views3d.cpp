// The slice viewer, the volume colouring and the surface plot on a 100-layer 512 x 512 stack.
// Run under a display (xvfb-run) for the window benchmarks; the surface plot draws with Mesa's software
// OpenGL (LIBGL_ALWAYS_SOFTWARE is set below).
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"
#include "plots/PlotWindowBase.h"
#include "stack3d/SlicePlanes.h"
#include "stack3d/VolumeColours.h"
#include "views3d/SurfaceWindow.h"
#include "views3d/VolView.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QCustom3DVolume>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 512;

const core::ImageStack &randomStack()
{
    static const core::ImageStack stack = [] {
        core::ImageStack s;
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> dist(-30000, 65535);
        for (int i = 0; i < kLayers; ++i) {
            core::Layer layer(kSide, kSide);
            for (auto &v : layer.values)
                v = dist(rng);
            s.layers.push_back(std::move(layer));
        }
        return s;
    }();
    return stack;
}

/// A main window with a stack shown.
struct Main {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    Tarvex *t = new Tarvex(window.get());

    explicit Main(const core::ImageStack &stack)
    {
        window->show();
        t->showStack(stack, QStringLiteral("bench.py"));
    }
};

std::unique_ptr<Main> theMain;  // the 100-layer stack; goes before the application does
std::unique_ptr<Main> theLayer; // its first layer alone

Main &mainWindow()
{
    if (!theMain)
        theMain = std::make_unique<Main>(randomStack());
    return *theMain;
}

Main &layerWindow()
{
    if (!theLayer) {
        core::ImageStack one;
        one.layers.push_back(randomStack().layers.front());
        theLayer = std::make_unique<Main>(one);
    }
    return *theLayer;
}

QDialog *openViewer()
{
    Main &m = mainWindow();
    if (!m.t->dialog())
        m.t->showAxis();
    return m.t->dialog();
}

// ---------------------------------------------------------------------------------------- slice viewer

// The planes alone: 2 x (100 + 512 + 512) = 2,248 pictures (colour and grey) on the thread pool.
void BM_SlicePlanes100x512(benchmark::State &state)
{
    const core::ImageStack &stack = randomStack();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::renderSlicePlanes(stack));
}
BENCHMARK(BM_SlicePlanes100x512)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3.0);

// "Show Axes" as the user starts it: the copy of the stack, the planes, the stores, the dialog.
void BM_ShowAxis100x512(benchmark::State &state)
{
    Main &m = mainWindow();
    for (auto _ : state) {
        m.t->showAxis();
        state.PauseTiming();
        delete m.t->dialog(); // the viewer before goes first, with its pictures: not part of the figure
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowAxis100x512)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

// Moving a slider by one plane, with the view repainted. Argument: 0 XY (512 x 512), 1 YZ, 2 XZ.
void BM_BrowsePlane(benchmark::State &state)
{
    const char *names[] = {"XY", "YZ", "XZ"};
    const QString name = QString::fromLatin1(names[state.range(0)]);
    QDialog *d = openViewer();
    auto *slider = d->findChild<QScrollBar *>(QStringLiteral("hSbImages") + name);
    auto *view = d->findChild<QGraphicsView *>(QStringLiteral("gvView") + name);
    int v = 1;
    for (auto _ : state) {
        v = v % slider->maximum() + 1;
        slider->setValue(v);
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_BrowsePlane)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Changing the XY enlargement between 1 and 3, with the view repainted.
void BM_FactorChange(benchmark::State &state)
{
    QDialog *d = openViewer();
    auto *factor = d->findChild<QSpinBox *>(QStringLiteral("sbXY"));
    auto *view = d->findChild<QGraphicsView *>(QStringLiteral("gvViewXY"));
    for (auto _ : state) {
        factor->setValue(factor->value() == 1 ? 3 : 1);
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_FactorChange)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------- volume

// The colouring of every voxel into memory that is already mapped.
void BM_ColourVolume100x512(benchmark::State &state)
{
    const core::ImageStack &stack = randomStack();
    std::vector<std::uint8_t> out(stack.count() * kSide * kSide * 4);
    for (auto _ : state)
        core::colourVolumeInto(stack, 30, 60, core::stackOrder(stack), core::rgbaBytes(), out.data());
}
BENCHMARK(BM_ColourVolume100x512)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3.0);

// The volume item as the view makes it: a fresh texture, coloured.
void BM_MakeGlVol100x512(benchmark::State &state)
{
    const core::ImageStack &stack = randomStack();
    for (auto _ : state)
        delete volview::makeGlVol(stack, 30, 60);
}
BENCHMARK(BM_MakeGlVol100x512)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3.0);

// ---------------------------------------------------------------------------------------- surface

// "Create Surface" on a 512 x 512 layer until the command returns with the window shown.
void BM_SurfaceCommand512(benchmark::State &state)
{
    Main &m = layerWindow();
    for (auto _ : state) {
        m.t->createSurface();
        state.PauseTiming();
        PlotWindowBase::closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SurfaceCommand512)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same, until the window is on the screen and its first picture of the surface is drawn.
void BM_SurfaceFirstPicture512(benchmark::State &state)
{
    Main &m = layerWindow();
    for (auto _ : state) {
        m.t->createSurface();
        auto *w = qobject_cast<SurfaceWindow *>(PlotWindowBase::windows().back());
        if (!QTest::qWaitForWindowExposed(w))
            state.SkipWithError("the surface window was not shown");
        benchmark::DoNotOptimize(w->graph()->renderToImage(0, w->graph()->size()));
        state.PauseTiming();
        PlotWindowBase::closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SurfaceFirstPicture512)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theMain.reset();
    theLayer.reset();
    return 0;
}
