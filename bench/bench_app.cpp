// The main window's own timings: start-up, loading a large stack or camera file, changing the layer.
#include "BenchFiles.h"
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using benchfiles::speFile;
using benchfiles::stackFile;

struct Window {
    QMainWindow window;
    Tarvex *t = new Tarvex(&window);

    /// Paints the view now, as the first paint after a load or a change does.
    void paint() { ui(t).gvView->viewport()->repaint(); }
};

void BM_StartUp(benchmark::State &state)
{
    for (auto _ : state) {
        auto w = std::make_unique<Window>();
        w->window.show();
        w->window.setWindowTitle(QStringLiteral("Tarvex"));
        if (!QTest::qWaitForWindowExposed(&w->window))
            state.SkipWithError("window not shown");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every load figure runs up to the first paint of the loaded image.
void BM_LoadStack100(benchmark::State &state)
{
    const QString path = stackFile(100);
    Window w;
    w.window.show();
    (void)QTest::qWaitForWindowExposed(&w.window);
    for (auto _ : state) {
        if (!w.t->loadImage(path))
            state.SkipWithError("load failed");
        w.paint();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_LoadStack100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadSpe2048(benchmark::State &state)
{
    const QString path = speFile(2048);
    Window w;
    w.window.show();
    (void)QTest::qWaitForWindowExposed(&w.window);
    for (auto _ : state) {
        if (!w.t->loadImage(path))
            state.SkipWithError("load failed");
        w.paint();
    }
}
BENCHMARK(BM_LoadSpe2048)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LayerChange(benchmark::State &state)
{
    const QString path = stackFile(100);
    Window w;
    w.window.show();
    (void)QTest::qWaitForWindowExposed(&w.window);
    w.t->loadImage(path);
    int layer = 1;
    for (auto _ : state) {
        layer = layer % 100 + 1;
        ui(w.t).hSbImages->setValue(layer);
        w.paint();
    }
}
BENCHMARK(BM_LayerChange)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
