// Big data in the real program: stacks of 100, 400 and 2,000 layers of 512 x 512 as stack files and as
// multi-page TIFF files (read with every page as a layer), and single camera frames of 2048 x 2048 and 4096 x
// 4096. For each: the load up to the first paint, the resident memory after it and at its peak, the layer
// change (first visit and repeated, stepping through 20 layers, and again with ROIs present), adding a 300 x
// 300 ROI with 200 ROIs present (in fresh memory and again), and on the frames, which hold 1,024 spots, the
// spot detection. Run under a display with xcb: xvfb-run -a -s "-screen 0 1920x1200x24" bench_bigdata. The
// files take a few gigabytes of the temporary folder, or of the folder TARVEX_BENCH_FILES names, where later
// runs find them again: measure there on a second run, when the files are written out and cached as a user's
// files are. --benchmark_filter=text/100 runs one case.
//
// Each run also measures L, the limit a load meets: the case's values at 2 bytes each (the file's 16-bit
// values) copied into fresh 4 kB pages, in the same process just before the load and again right after it
// (the smaller of the two counts), and reports the load's
// ratio to it (load_over_L) and the memory against the data (data_MB, rss_over_data, and the resident memory
// before the load, rss_idle_MB, of which the libraries' file pages are rss_file_MB; own_MB is the resident
// memory after the load less those file pages). TARVEX_BENCH_IDLE_MS
// makes the process wait that long after its window is up before the load: with it, the first load meets
// memory that the machine may have handed back to its host meanwhile (the worst case of a first load after
// an idle spell). TARVEX_BENCH_ONE_HEAP=1 serves every thread from one heap (mallopt(M_ARENA_MAX, 1)), the
// device the program had before.

#include "BenchFiles.h"
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"
#include "model/MeasurementModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

/// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).simplified().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

/// Starts a new peak of the resident memory.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

/// L: `bytes` of values copied into fresh 4 kB pages (mapped anew, huge pages refused), in ms. The source
/// is written beforehand, so that only the copy is timed, and both are mappings of their own that go before
/// the load (none of it stays in the heap for the load to find).
double limitMs(std::size_t bytes)
{
#ifdef __linux__
    const auto fresh4k = [bytes]() -> char * {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        madvise(p, bytes, MADV_NOHUGEPAGE);
        return static_cast<char *>(p);
    };
    char *source = fresh4k();
    char *target = fresh4k();
    if (!source || !target)
        return 0;
    for (std::size_t i = 0; i < bytes; ++i)
        source[i] = char(i * 2654435761u >> 13);
    QElapsedTimer clock;
    clock.start();
    std::memcpy(target, source, bytes);
    benchmark::DoNotOptimize(target);
    const double ms = msSince(clock);
    munmap(source, bytes);
    munmap(target, bytes);
    return ms;
#else
    (void)bytes;
    return 0;
#endif
}

void measure(benchmark::State &state, const std::function<QString()> &file, bool frame, std::size_t values,
             bool allFrames = false)
{
    const QString path = file();
    if (path.isEmpty()) {
        state.SkipWithError("the test file could not be written");
        return;
    }
    // The window as the program starts it, with its warm-up done, as when a user opens a file.
    auto window = std::make_unique<QMainWindow>();
    Tarvex *t = shell::startUp(*window, std::nullopt, QSize(1920, 1200), allFrames);
    (void)QTest::qWaitForWindowExposed(window.get());
    QTest::qWait(1000);
    const int idleMs = qEnvironmentVariableIntValue("TARVEX_BENCH_IDLE_MS");
    auto paint = [&] { ui(t).gvView->viewport()->repaint(); };
    const std::size_t dataBytes = 2 * values;
    for (auto _ : state) {
        const double limitBefore = limitMs(dataBytes);
        if (idleMs > 0)
            QTest::qWait(idleMs);
        state.counters["rss_idle_MB"] = statusMegabytes("VmRSS:");
        state.counters["rss_file_MB"] = statusMegabytes("RssFile:");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        if (!t->loadImage(path)) {
            state.SkipWithError("load failed");
            return;
        }
        paint();
        state.SetIterationTime(msSince(clock) / 1e3);
        const double loadMs = msSince(clock);
        state.counters["load_ms"] = loadMs;
        state.counters["data_MB"] = double(dataBytes) / (1 << 20);
        state.counters["rss_MB"] = statusMegabytes("VmRSS:");
        state.counters["rss_over_data"] = state.counters["rss_MB"] / state.counters["data_MB"];
        // The program's own memory: the resident pages less the libraries' file pages.
        state.counters["own_MB"] = statusMegabytes("RssAnon:") + statusMegabytes("RssShmem:");
        state.counters["peak_MB"] = statusMegabytes("VmHWM:");
        // L before the load and again after it, while the load's memory is held: the smaller of the two.
        state.counters["L_ms"] = std::min(limitBefore, limitMs(dataBytes));
        state.counters["load_over_L"] = loadMs / state.counters["L_ms"];

        // Twenty layers one after another, as with the arrow keys, then, when its figure is asked for, the
        // same twenty again.
        const auto stepLayers = [&](const char *first, const char *firstMax, const char *againMax) {
            double worst = 0;
            double sum = 0;
            for (int k = 2; k <= 21; ++k) {
                clock.restart();
                ui(t).hSbImages->setValue(k);
                paint();
                worst = std::max(worst, msSince(clock));
                sum += msSince(clock);
            }
            state.counters[first] = sum / 20;
            state.counters[firstMax] = worst;
            if (!againMax)
                return;
            double worstAgain = 0;
            for (int k = 20; k >= 1; --k) {
                clock.restart();
                ui(t).hSbImages->setValue(k);
                paint();
                worstAgain = std::max(worstAgain, msSince(clock));
            }
            state.counters[againMax] = worstAgain;
        };
        if (!frame)
            stepLayers("layer_first_mean_ms", "layer_first_max_ms", "layer_again_max_ms");

        // 200 ROIs of 20 x 20 pixels present, as spot detection leaves them.
        for (int k = 0; k < 200; ++k) {
            const QPointF corner(10 + 25 * (k % 20), 10 + 25 * (k / 20));
            t->model()->addDrawn(ROIType::Rectangle,
                                 QPolygonF(QVector<QPointF>{corner, corner + QPointF(20, 20)}));
        }
        QApplication::processEvents();

        const auto addRoi = [&] {
            clock.restart();
            t->model()->addDrawn(ROIType::Rectangle,
                                 QPolygonF(QVector<QPointF>{QPointF(100, 100), QPointF(400, 400)}));
            QApplication::processEvents();
            paint();
            return msSince(clock);
        };
        state.counters["add_roi_ms"] = addRoi();
        // Again, in memory that the first one used: what the adding costs without fresh memory.
        t->model()->deleteRoi(t->model()->roiCount() - 1);
        QApplication::processEvents();
        state.counters["add_roi_again_ms"] = addRoi();
        // The layer change with the 201 ROIs, whose lists of a layer are read when it is first shown.
        if (!frame)
            stepLayers("layer_rois_first_mean_ms", "layer_rois_first_max_ms", nullptr);

        if (frame) {
            clock.restart();
            t->detectROI();
            paint();
            state.counters["detect_ms"] = msSince(clock);
        }
        state.counters["rss_end_MB"] = statusMegabytes("VmRSS:");
    }
    t->model()->clearRois();
}

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
#ifdef __GLIBC__
    // TARVEX_BENCH_ONE_HEAP=1: every thread served from one heap, the device the program no longer has.
    if (qEnvironmentVariable("TARVEX_BENCH_ONE_HEAP") == QLatin1String("1"))
        mallopt(M_ARENA_MAX, 1);
#endif
    QApplication app(argc, argv);
    for (int layers : {100, 400, 2000})
        benchmark::RegisterBenchmark(QStringLiteral("text/%1").arg(layers).toLatin1().constData(),
                                     [layers](benchmark::State &s) {
                                         measure(
                                             s, [layers] { return benchfiles::stackFile(layers); }, false,
                                             std::size_t(layers) * 512 * 512);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    for (int layers : {100, 400, 2000})
        benchmark::RegisterBenchmark(QStringLiteral("tiff/%1").arg(layers).toLatin1().constData(),
                                     [layers](benchmark::State &s) {
                                         measure(
                                             s, [layers] { return benchfiles::tiffStack(layers); }, false,
                                             std::size_t(layers) * 512 * 512, true);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    for (int side : {2048, 4096})
        benchmark::RegisterBenchmark(QStringLiteral("spe/%1").arg(side).toLatin1().constData(),
                                     [side](benchmark::State &s) {
                                         measure(
                                             s, [side] { return benchfiles::speSpotsFile(side); }, true,
                                             std::size_t(side) * std::size_t(side));
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
