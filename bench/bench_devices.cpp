// Speed devices weighed against plain code, on what the user waits for. Every benchmark takes a variant
// argument: 0 is the plain code, larger numbers are the device (SpeedDevices.h holds copies of the
// devices). Repetitions of all variants run in random order in the one process
// (--benchmark_enable_random_interleaving is on unless given), so that other work on the machine falls on
// them alike; compare the medians. The BM_Whole* figures are the program's own commands, for the share a
// device's saving has of the user's whole wait.
//
//   BM_LoadMemory      the load of a 2048 x 2048 camera file (read, values, pictures) and of a 100-layer
//                      512 x 512 stack: layer values and file buffer in ordinary memory (0) or in blocks
//                      backed by huge pages (1), repeated in one process; bench_firstload takes the same
//                      load as the first of a new process, after an idle spell (the worst case)
//   BM_LayerPictures   the zoom-1 pictures of a 100-layer 512 x 512 stack: ordinary pictures (0) or
//                      pictures packed into shared huge-page slabs (1)
//   BM_EdgeWindows     the four edge windows of a 2048 x 2048 layer opened anew: as Qt paints them (0) or
//                      with their pixel stores populated ahead of the first paint (1)
//   BM_SpotMoments     the moment test of the 1,024 boundaries of the spot detection: serial (0), on a new
//                      thread pool per call (1), on the global pool (2)
//   BM_ShiftVertices   moving a polygon of a million vertices: serial (0), new pool (1), global pool (2)
//   BM_AllocatorSetting ROI sampling commands in a new process: the C library's allocator as it comes (0)
//                      or told to keep 64 MB of freed memory (1); first command and the median of nine more
//
// Run under xvfb-run -a -s "-screen 0 1920x1200x24" with QT_QPA_PLATFORM=xcb.
#include "BenchFiles.h"
#include "SpeedDevices.h"
#include "Widgets.h"
#include "app/ImageWindows.h"
#include "app/TarvexController.h"
#include "image/EdgeView.h"
#include "image/Render.h"
#include "roi/Sampling.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPolygonF>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

double smallest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// ---------------------------------------------------------------------------------------------------------
// Files

using benchfiles::speFile;

/// A stack file of 100 layers of 512 x 512 random values up to 5 digits.
QString stackFile()
{
    return benchfiles::stackFile(100);
}

// ---------------------------------------------------------------------------------------------------------
// The memory of a load

struct LoadCase {
    QString path;
    int layers;
    int side;
};

LoadCase loadCase(std::int64_t which)
{
    return which == 0 ? LoadCase{speFile(2048), 1, 2048} : LoadCase{stackFile(), 100, 512};
}

// Arguments: memory (0 plain, 1 huge pages), file (0 camera file 2048 x 2048, 1 stack 100 x 512 x 512).
void BM_LoadMemory(benchmark::State &state)
{
    const LoadCase c = loadCase(state.range(1));
    static std::unique_ptr<devices::LoadedStack<devices::PlainMemory>> plain;
    static std::unique_ptr<devices::LoadedStack<devices::HugeMemory>> huge;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            auto next = devices::loadInto<devices::PlainMemory>(c.path, c.layers, c.side, c.side);
            plain = std::move(next);
        } else {
            auto next = devices::loadInto<devices::HugeMemory>(c.path, c.layers, c.side, c.side);
            huge = std::move(next);
        }
    }
}
BENCHMARK(BM_LoadMemory)
    ->ArgNames({"huge", "file"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------------------------------------
// Layer pictures

struct PlainPictures {
    static QImage make(int w, int h, QImage::Format f) { return QImage(w, h, f); }
    static QImage keep(const QImage &picture) { return picture; }
};

struct SlabPictures {
    static QImage make(int w, int h, QImage::Format f)
    {
        return devices::PictureArena::instance().make(w, h, f);
    }
    static QImage keep(const QImage &picture) { return devices::PictureArena::instance().copy(picture); }
};

/// What the rendering of a stack does with picture memory: per layer a colour picture is made and every
/// pixel written, and a grey picture comes from Qt's scaling (a picture of Qt's own) and is kept; the
/// pictures of the previous stack go once the new ones are ready.
template <typename Pictures> std::vector<QImage> layerPictures(int layers, int side)
{
    std::vector<QImage> out(static_cast<std::size_t>(2 * layers));
    std::vector<int> indices(static_cast<std::size_t>(layers));
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(indices, [&](const int &i) {
        QImage color = Pictures::make(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            auto *line = reinterpret_cast<QRgb *>(color.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = 0xff000000u | static_cast<QRgb>(x * 31 + y + i);
        }
        QImage gray(side, side, QImage::Format_Grayscale8);
        for (int y = 0; y < side; ++y)
            std::memset(gray.scanLine(y), (y + i) & 0xff, static_cast<std::size_t>(side));
        out[static_cast<std::size_t>(2 * i)] = std::move(color);
        out[static_cast<std::size_t>(2 * i + 1)] = Pictures::keep(gray);
    });
    return out;
}

// Argument: 0 ordinary pictures, 1 slabs.
void BM_LayerPictures(benchmark::State &state)
{
    static std::vector<QImage> kept;
    for (auto _ : state) {
        std::vector<QImage> next = state.range(0) == 0 ? layerPictures<PlainPictures>(100, 512)
                                                       : layerPictures<SlabPictures>(100, 512);
        kept = std::move(next);
    }
}
BENCHMARK(BM_LayerPictures)
    ->ArgName("slabs")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The program's rendering of a 100-layer 512 x 512 stack, for the share of the pictures' memory in it.
void BM_WholeRenderStack(benchmark::State &state)
{
    static const core::ImageStack stack = [] {
        core::ImageStack s;
        s.kind = core::SampleKind::UInt16;
        QRandomGenerator rng(42);
        for (int l = 0; l < 100; ++l) {
            core::Layer layer(512, 512);
            for (auto &v : layer.values)
                v = rng.bounded(65536);
            s.layers.push_back(std::move(layer));
        }
        return s;
    }();
    static std::vector<core::RenderedLayer> kept;
    for (auto _ : state) {
        std::vector<core::RenderedLayer> next = core::renderStack(stack);
        kept = std::move(next);
    }
}
BENCHMARK(BM_WholeRenderStack)
    ->Iterations(3)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------------------------------------
// The main window

/// One layer of 2048 x 2048: a noisy background near 100 and 1,024 round spots of up to 1,000.
core::ImageStack spotLayer()
{
    constexpr int side = 2048;
    constexpr int cell = 64;
    core::ImageStack stack;
    stack.kind = core::SampleKind::UInt16;
    core::Layer layer(side, side);
    QRandomGenerator rng(5);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            layer.values.set(static_cast<std::size_t>(y) * static_cast<std::size_t>(layer.cols) +
                                 static_cast<std::size_t>(x),
                             benchfiles::spotIntensity(x, y, cell, 4.0, rng));
        }
    stack.layers.push_back(std::move(layer));
    return stack;
}

struct Session {
    QMainWindow window;
    Tarvex *t = new Tarvex(&window);
    bool ready = false;

    Session()
    {
        window.show();
        window.setWindowTitle(QStringLiteral("Tarvex"));
        (void)QTest::qWaitForWindowExposed(&window);
    }
    void paint() { ui(t).gvView->viewport()->repaint(); }
};

std::unique_ptr<Session> &spotHolder()
{
    static std::unique_ptr<Session> s;
    return s;
}

Session &spotSession()
{
    auto &s = spotHolder();
    if (!s) {
        s = std::make_unique<Session>();
        s->ready = s->t->showStack(spotLayer(), QStringLiteral("bench"));
        QApplication::processEvents();
    }
    return *s;
}

std::unique_ptr<Session> &loadHolder()
{
    static std::unique_ptr<Session> s;
    return s;
}

// The program's load up to the first paint (argument: 0 camera file 2048 x 2048, 1 stack 100 x 512 x 512).
void BM_WholeLoad(benchmark::State &state)
{
    const LoadCase c = loadCase(state.range(0));
    auto &holder = loadHolder();
    if (!holder)
        holder = std::make_unique<Session>();
    for (auto _ : state) {
        if (!holder->t->loadImage(c.path))
            state.SkipWithError("load failed");
        holder->paint();
    }
}
BENCHMARK(BM_WholeLoad)
    ->ArgName("file")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One click of "Edge Detecion" opening the four windows anew (the previous ones deleted first, untimed),
// then one pass of the event loop. Argument: 1 with the pixel stores populated ahead of the first paint.
void BM_EdgeWindows(benchmark::State &state)
{
    Session &s = spotSession();
    if (!s.ready) {
        state.SkipWithError("setup failed");
        return;
    }
    static devices::PixelStoreFiller filler;
    const bool populate = state.range(0) != 0;
    ui(s.t).btnCanny->click(); // OpenCV's one-time set-up of its windows stays out of the figures
    QApplication::processEvents();
    if (populate)
        qApp->installEventFilter(&filler);
    for (auto _ : state) {
        state.PauseTiming();
        imagewindows::closeAll();
        QApplication::processEvents();
        filler.reset();
        state.ResumeTiming();
        ui(s.t).btnCanny->click();
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&filler);
    state.counters["windows"] = imagewindows::all().size();
    imagewindows::closeAll();
    QApplication::processEvents();
}
BENCHMARK(BM_EdgeWindows)
    ->ArgName("populate")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(15)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One click of "Detect ROI" on the layer of 1,024 spots, the view painted afterwards; the ROIs of the
// previous round are removed first, untimed.
void BM_WholeDetectSpots(benchmark::State &state)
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
}
BENCHMARK(BM_WholeDetectSpots)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------------------------------------
// Parallel loops

/// Runs body(first, last) over [0, n) in blocks of at most `block`: serially (0), on a new pool of
/// `threads` threads (1) or on the global pool (2).
template <typename Body>
void inBlocks(std::int64_t variant, std::size_t n, std::size_t block, int threads, Body body)
{
    if (variant == 0 || n <= block) {
        body(std::size_t(0), n);
        return;
    }
    std::vector<std::size_t> firsts;
    for (std::size_t first = 0; first < n; first += block)
        firsts.push_back(first);
    if (variant == 1) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::vector<QFuture<void>> jobs;
        for (std::size_t first : firsts)
            jobs.push_back(QtConcurrent::run(
                &pool, [&body, first, n, block] { body(first, std::min(first + block, n)); }));
        for (auto &job : jobs)
            job.waitForFinished();
        return;
    }
    QtConcurrent::blockingMap(
        firsts, [&body, n, block](const std::size_t &first) { body(first, std::min(first + block, n)); });
}

int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

// The boundaries' moment test of the spot detection on the colour picture of the spot layer.
void BM_SpotMoments(benchmark::State &state)
{
    Session &s = spotSession();
    const cv::Mat gray = core::grayPicture(s.t->qim().value(0));
    cv::Mat binary;
    cv::threshold(gray, binary, 100, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    const std::size_t n = contours.size();
    std::vector<char> enclosing(n);
    const std::size_t block = std::min<std::size_t>(256, (n + cores() - 1) / cores());
    for (auto _ : state)
        inBlocks(state.range(0), n, std::max<std::size_t>(block, 1), cores(),
                 [&](std::size_t first, std::size_t last) {
                     for (std::size_t i = first; i < last; ++i)
                         enclosing[i] = cv::moments(contours[i]).m00 != 0 ? 1 : 0;
                 });
    state.counters["boundaries"] = static_cast<double>(n);
}
BENCHMARK(BM_SpotMoments)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_ShiftVertices(benchmark::State &state)
{
    constexpr int n = 1000000;
    QPolygonF polygon(n);
    for (int i = 0; i < n; ++i)
        polygon[i] = QPointF(500 + 400 * std::cos(i * 1e-5), 500 + 400 * std::sin(i * 1e-5));
    for (auto _ : state) {
        QPolygonF moved(n);
        const QPointF *in = polygon.constData();
        QPointF *out = moved.data();
        const std::size_t blocks = static_cast<std::size_t>(cores());
        inBlocks(state.range(0), static_cast<std::size_t>(n), (n + blocks - 1) / blocks, cores(),
                 [in, out](std::size_t first, std::size_t last) {
                     for (std::size_t i = first; i < last; ++i)
                         out[i] = QPointF(std::trunc(in[i].x() + 3), std::trunc(in[i].y() - 2));
                 });
        benchmark::DoNotOptimize(moved.data());
    }
}
BENCHMARK(BM_ShiftVertices)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------------------------------------
// The allocator setting, which holds for a whole process: each run is a new process

/// The child's work: ten rounds of ROI sampling commands (a 300 x 300 rectangle and a 1,000-point line on
/// 100 layers of 512 x 512); prints the first round's time and the median of the other nine, in ms.
int allocatorChild(bool keepFreed)
{
#ifdef __GLIBC__
    if (keepFreed) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    }
#else
    (void)keepFreed;
#endif
    core::ImageStack stack;
    std::uint64_t x = 88172645463325252ull;
    for (int l = 0; l < 100; ++l) {
        core::Layer layer(512, 512);
        for (auto &v : layer.values) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = static_cast<std::int64_t>(x & 0xffff);
        }
        stack.layers.push_back(std::move(layer));
    }
    std::vector<QPoint> line;
    for (int i = 0; i < 1000; ++i)
        line.emplace_back(i % 512, (i * 7) % 512);
    std::vector<double> rounds;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer timer;
        timer.start();
        const core::Samples rect = core::sampleRect(stack, 100, 100, 400, 400);
        const core::Samples points = core::samplePoints(stack, line);
        benchmark::DoNotOptimize(rect.data());
        benchmark::DoNotOptimize(points.data());
        rounds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> rest(rounds.begin() + 1, rounds.end());
    std::sort(rest.begin(), rest.end());
    std::cout << rounds.front() << ' ' << rest[rest.size() / 2] << std::endl;
    return 0;
}

void BM_AllocatorSetting(benchmark::State &state)
{
    double first = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--allocator-child=%1").arg(state.range(0))});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child failed");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2) {
            state.SkipWithError("the child said nothing");
            return;
        }
        first = figures[0].toDouble();
        state.SetIterationTime(figures[1].toDouble() / 1000.0);
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_AllocatorSetting)
    ->ArgName("keep_freed")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--allocator-child=", 0) == 0)
            return allocatorChild(arg.back() == '1');
    }
    std::vector<char *> args(argv, argv + argc);
    bool interleavingGiven = false;
    for (char *a : args)
        interleavingGiven = interleavingGiven || std::strstr(a, "random_interleaving") != nullptr;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven)
        args.push_back(interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    spotHolder().reset();
    loadHolder().reset();
    benchmark::Shutdown();
    return 0;
}
