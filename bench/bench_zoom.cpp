// The zoom of a 100-layer 512 x 512 stack with 100 ROIs and 10 lines, the layer change at ratio 10, and
// the peak memory of the program with that stack zoomed to 10.
//
// Before the benchmarks run, main loads the stack into a fresh main window, draws the shapes, zooms to 10,
// steps through layers and prints the peak resident memory (VmHWM of /proc/self/status), so that the
// figure is that of the program doing just this. Run under xvfb-run: the window is shown and painted.
#include "app/TarvexController.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 512;

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

/// A stack file of 100 layers of 512 x 512 random 16-bit values.
QString stackFile()
{
    const QString path = tempDir().filePath(QStringLiteral("zoom100.py"));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QRandomGenerator rng(11);
    QByteArray text = "stack = [\n";
    for (int l = 0; l < kLayers; ++l) {
        text += " [";
        for (int r = 0; r < kSide; ++r) {
            text += '[';
            for (int c = 0; c < kSide; ++c) {
                text += QByteArray::number(rng.bounded(65536));
                if (c + 1 < kSide)
                    text += ", ";
            }
            text += "],\n";
        }
        text += " ],\n";
        f.write(text);
        text.clear();
    }
    f.write("]\n");
    return path;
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

/// The main window with the stack loaded and 100 ROIs (rectangles and polygons in turn, on a 10 x 10
/// grid) and 10 lines (slanted, straight and long) drawn by clicks at ratio 1.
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
        for (int k = 0; k < 100; ++k) {
            const double x = (k % 10) * cell + 5;
            const double y = (k / 10) * cell + 5;
            t->cbROI->setCurrentIndex(k % 2);
            t->btnAddROI->click();
            if (k % 2 == 0) {
                t->scene->press(QPointF(x, y));
                t->scene->press(QPointF(x + 30 + k % 7, y + 25 + k % 5));
            } else {
                for (const QPointF &p : {QPointF(x + 15, y), QPointF(x + 32, y + 12), QPointF(x + 25, y + 35),
                                         QPointF(x + 4, y + 33), QPointF(x, y + 12), QPointF(x + 14, y + 1)})
                    t->scene->press(p);
            }
        }
        const QLineF lines[] = {{0, 0, 511, 511},     {511, 0, 0, 511},   {10, 20, 300, 200},
                                {50, 400, 480, 90},   {0, 256, 511, 256}, {256, 0, 256, 511},
                                {100, 100, 140, 300}, {7, 500, 500, 7},   {200, 300, 201, 10},
                                {30, 30, 90, 35}};
        for (const QLineF &l : lines) {
            t->btnAddCrossSec->click();
            t->scene->press(l.p1());
            t->scene->press(l.p2());
        }
        ready = t->scene->roi.size() == 100 && t->scene->crossSections.size() == 10;
        QApplication::processEvents();
    }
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

// One change of the zoom box, with the shown view painted afterwards. Arguments: from, to.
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
        s.t->ibImgScale->setValue(from);
        QApplication::processEvents();
        state.ResumeTiming();
        s.t->ibImgScale->setValue(to);
        QApplication::processEvents();
    }
    s.t->ibImgScale->setValue(1);
}
BENCHMARK(BM_Zoom)
    ->ArgNames({"from", "to"})
    ->Args({1, 10})
    ->Args({10, 1})
    ->Args({1, 7})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The layer slider moved by one at ratio 10, the view painted; with the pause between two changes that a
// user stepping through the layers leaves (not timed).
void BM_LayerChangeAtRatio10(benchmark::State &state)
{
    Session &s = session();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    const int pauseMs = static_cast<int>(state.range(0));
    s.t->ibImgScale->setValue(10);
    QApplication::processEvents();
    int layer = s.t->hSbImages->value();
    for (auto _ : state) {
        layer = layer % kLayers + 1;
        s.t->hSbImages->setValue(layer);
        QApplication::processEvents();
        if (pauseMs > 0) {
            state.PauseTiming();
            QTest::qWait(pauseMs);
            state.ResumeTiming();
        }
    }
    s.t->ibImgScale->setValue(1);
}
BENCHMARK(BM_LayerChangeAtRatio10)
    ->ArgName("pause_ms")
    ->Arg(0)
    ->Arg(50)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Loads and zooms to 10, steps through 30 layers, and prints the peak resident memory.
void measureMemory()
{
    const auto atStart = residentMiB();
    Session &s = session();
    if (!s.ready) {
        std::printf("memory: setup failed\n");
        return;
    }
    const auto loaded = residentMiB();
    s.t->ibImgScale->setValue(10);
    QApplication::processEvents();
    for (int i = 0; i < 30; ++i) {
        s.t->hSbImages->setValue(s.t->hSbImages->value() % kLayers + 1);
        QApplication::processEvents();
    }
    const auto zoomed = residentMiB();
    std::printf("memory (MiB): at start peak %.0f | loaded with 100 ROIs and 10 lines: peak %.0f, now %.0f | "
                "zoomed to 10 and 30 layer changes: peak %.0f, now %.0f\n",
                atStart.first, loaded.first, loaded.second, zoomed.first, zoomed.second);
    std::fflush(stdout);
    s.t->ibImgScale->setValue(1);
}

} // namespace

int main(int argc, char **argv)
{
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
