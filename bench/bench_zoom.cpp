// The zoom of a 100-layer 512 x 512 stack with 200 ROIs and 10 lines, the layer change at ratios 1 and
// 10, and the resident memory of the program with that stack at ratio 1 and zoomed to 10.
//
// Before the benchmarks run, main loads the stack into a fresh main window, draws the shapes, steps through
// layers at ratio 1, zooms to 10, steps through layers again and prints the resident memory
// (/proc/self/status) after each part. Every timed step ends with the view painted (a forced repaint of its
// viewport). Run under xvfb-run, with QT_QPA_PLATFORM=xcb or offscreen.
#include "BenchFiles.h"
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 512;

/// A stack file of 100 layers of 512 x 512 random 16-bit values.
QString stackFile()
{
    return benchfiles::stackFile(kLayers, kSide);
}

/// Peak and current resident memory of this process in MiB, from /proc/self/status.
std::pair<double, double> residentMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    double peak = -1, now = -1;
    if (!f.open(QIODevice::ReadOnly))
        return {peak, now};
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmHWM:")
            peak = parts[1].toDouble() / 1024.0;
        if (parts.size() >= 2 && parts[0] == "VmRSS:")
            now = parts[1].toDouble() / 1024.0;
    }
    return {peak, now};
}

/// The main window with the stack loaded and 200 ROIs (rectangles and polygons in turn, two on each cell
/// of a 10 x 10 grid) and 10 lines (slanted, straight and long) drawn by clicks at ratio 1.
struct Session {
    QMainWindow window;
    Tarvex *t = new Tarvex(&window);
    bool ready = false;

    Session()
    {
        window.show();
        window.setWindowTitle(QStringLiteral("Tarvex"));
        (void)QTest::qWaitForWindowExposed(&window);
        const QString path = stackFile();
        if (path.isEmpty() || !t->loadImage(path))
            return;
        const int cell = kSide / 10;
        for (int k = 0; k < 200; ++k) {
            const double x = (k % 10) * cell + 5 + (k / 100) * 8;
            const double y = (k / 10 % 10) * cell + 5 + (k / 100) * 6;
            ui(t).cbROI->setCurrentIndex(k % 2);
            ui(t).btnAddROI->click();
            if (k % 2 == 0) {
                t->scene()->press(QPointF(x, y));
                t->scene()->press(QPointF(x + 30 + k % 7, y + 25 + k % 5));
            } else {
                for (const QPointF &p : {QPointF(x + 15, y), QPointF(x + 32, y + 12), QPointF(x + 25, y + 35),
                                         QPointF(x + 4, y + 33), QPointF(x, y + 12), QPointF(x + 14, y + 1)})
                    t->scene()->press(p);
            }
        }
        const QLineF lines[] = {{0, 0, 511, 511},     {511, 0, 0, 511},   {10, 20, 300, 200},
                                {50, 400, 480, 90},   {0, 256, 511, 256}, {256, 0, 256, 511},
                                {100, 100, 140, 300}, {7, 500, 500, 7},   {200, 300, 201, 10},
                                {30, 30, 90, 35}};
        for (const QLineF &l : lines) {
            ui(t).btnAddCrossSec->click();
            t->scene()->press(l.p1());
            t->scene()->press(l.p2());
        }
        ready = t->model()->roiCount() == 200 && t->model()->lineCount() == 10;
        QApplication::processEvents();
    }

    void paint() { ui(t).gvView->viewport()->repaint(); }
};

std::unique_ptr<Session> &sessionHolder()
{
    static std::unique_ptr<Session> s;
    return s;
}

/// The one session, made on first use; main ends it while the application object still lives.
Session &session()
{
    auto &s = sessionHolder();
    if (!s)
        s = std::make_unique<Session>();
    return *s;
}

// One change of the zoom box, the view painted afterwards. Arguments: from, to.
void BM_Zoom(benchmark::State &state)
{
    Session &s = session();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    const int from = static_cast<int>(state.range(0));
    const int to = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        ui(s.t).ibImgScale->setValue(from);
        s.paint();
        QApplication::processEvents();
        state.ResumeTiming();
        ui(s.t).ibImgScale->setValue(to);
        s.paint();
    }
    ui(s.t).ibImgScale->setValue(1);
}
BENCHMARK(BM_Zoom)
    ->ArgNames({"from", "to"})
    ->Args({1, 10})
    ->Args({10, 1})
    ->Args({1, 7})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The layer slider moved by one, the view painted, back to back. Arguments: ratio.
void BM_LayerChange(benchmark::State &state)
{
    Session &s = session();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    ui(s.t).ibImgScale->setValue(static_cast<int>(state.range(0)));
    s.paint();
    QApplication::processEvents();
    int layer = ui(s.t).hSbImages->value();
    for (auto _ : state) {
        layer = layer % kLayers + 1;
        ui(s.t).hSbImages->setValue(layer);
        s.paint();
    }
    ui(s.t).ibImgScale->setValue(1);
}
BENCHMARK(BM_LayerChange)
    ->ArgName("ratio")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first layer change right after a zoom from 1 to the ratio (the zoom is not timed). Arguments: ratio.
void BM_FirstLayerChangeAfterZoom(benchmark::State &state)
{
    Session &s = session();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    const int ratio = static_cast<int>(state.range(0));
    int layer = ui(s.t).hSbImages->value();
    for (auto _ : state) {
        state.PauseTiming();
        ui(s.t).ibImgScale->setValue(1);
        s.paint();
        ui(s.t).ibImgScale->setValue(ratio);
        s.paint();
        QApplication::processEvents();
        layer = layer % kLayers + 1;
        state.ResumeTiming();
        ui(s.t).hSbImages->setValue(layer);
        s.paint();
    }
    ui(s.t).ibImgScale->setValue(1);
}
BENCHMARK(BM_FirstLayerChangeAfterZoom)
    ->ArgName("ratio")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Steps through `n` layers with the view painted, and returns the largest resident memory seen.
double browse(Session &s, int n)
{
    double largest = 0;
    for (int i = 0; i < n; ++i) {
        ui(s.t).hSbImages->setValue(ui(s.t).hSbImages->value() % kLayers + 1);
        s.paint();
        QApplication::processEvents();
        largest = std::max(largest, residentMiB().second);
    }
    return largest;
}

/// The resident memory at ratio 1 and zoomed to 10, each while stepping through 30 layers.
void measureMemory()
{
    Session &s = session();
    if (!s.ready) {
        std::printf("memory: setup failed\n");
        return;
    }
    const double atOne = browse(s, 30);
    ui(s.t).ibImgScale->setValue(10);
    s.paint();
    QApplication::processEvents();
    const double atTen = browse(s, 30);
    std::printf("resident memory (MiB), largest while stepping through 30 layers: ratio 1: %.1f | ratio 10: "
                "%.1f (%+.1f %%) | peak of the process: %.1f\n",
                atOne, atTen, 100.0 * (atTen - atOne) / atOne, residentMiB().first);
    std::fflush(stdout);
    ui(s.t).ibImgScale->setValue(1);
}

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    measureMemory();
    benchmark::RunSpecifiedBenchmarks();
    sessionHolder().reset();
    benchmark::Shutdown();
    return 0;
}
