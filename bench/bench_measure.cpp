// Speed of `tarvex measure` and of the Results window.
//
// Targets: `tarvex measure` on 1,000 single-frame 512 x 512 SPE files with 10 ROIs each (rectangles and
// 200-vertex polygons) at least 250 files per second on 2 cores with a warm file cache, peak memory at most
// 150 MB; the Results window of 200 ROIs over 100 layers (20,000 rows) open within 200 ms and its CSV saved
// within 300 ms.

#include "GuiHarness.h"
#include "TestFiles.h"
#include "app/ResultsWindow.h"
#include "app/StartUp.h"
#include "model/Measure.h"
#include "roi/RoiFile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>
#include <sys/resource.h>

namespace {

constexpr int kFiles = 1000;
constexpr int kSide = 512;

/// 1,000 SPE files of random 16-bit values and 10 ROI files, written once.
struct MeasureInputs {
    QTemporaryDir dir;
    QStringList images;
    QStringList rois;

    MeasureInputs()
    {
        std::mt19937 rng(2024);
        std::uniform_int_distribution<int> value(0, 65535);
        std::vector<quint16> values(std::size_t(kSide) * kSide);
        for (int f = 0; f < kFiles; ++f) {
            for (quint16 &v : values)
                v = quint16(value(rng));
            images << dir.filePath(QStringLiteral("frame%1.spe").arg(f, 4, 10, QLatin1Char('0')));
            harness::writeBytes(images.back(), harness::speBytes(kSide, kSide, values));
        }
        // Five rectangles of 40 x 40 to 120 x 120 and five star polygons of 200 vertices, radius 25 to 73.
        for (int k = 0; k < 5; ++k) {
            const int x = 10 + 95 * k;
            const int side = 40 + 20 * k;
            rois << dir.filePath(QStringLiteral("rect%1.txt").arg(k));
            harness::writeBytes(rois.back(), QStringLiteral("Rectangle\n%1 , %2\n%3 , %4\n")
                                                 .arg(x)
                                                 .arg(10)
                                                 .arg(x + side)
                                                 .arg(10 + side)
                                                 .toLatin1());
        }
        for (int k = 0; k < 5; ++k) {
            const double cx = 60 + 88 * k;
            const double cy = 380;
            const double radius = 25 + 12 * k;
            QByteArray text = "Polygon\n";
            for (int i = 0; i < 200; ++i) {
                const double a = 2 * M_PI * i / 200;
                const double r = radius * (i % 2 ? 1.0 : 0.8); // a star, so that every edge counts
                text += QByteArray::number(int(std::lround(cx + r * std::cos(a)))) + ',' +
                        QByteArray::number(int(std::lround(cy + r * std::sin(a)))) + '\n';
            }
            rois << dir.filePath(QStringLiteral("poly%1.txt").arg(k));
            harness::writeBytes(rois.back(), text);
        }
    }
};

MeasureInputs &measureInputs()
{
    static MeasureInputs inputs;
    return inputs;
}

/// Reads every file once, so that the file cache is warm.
void warmCache(const QStringList &files)
{
    for (const QString &f : files)
        static_cast<void>(harness::readBytes(f));
}

/// The measuring itself, in this process, on 2 jobs.
void BM_MeasureFiles(benchmark::State &state)
{
    MeasureInputs &in = measureInputs();
    warmCache(in.images);
    core::MeasureOptions options;
    options.roiFiles = in.rois;
    options.images = in.images;
    options.jobs = 2;
    std::FILE *sink = std::fopen("/dev/null", "wb");
    std::FILE *err = std::tmpfile();
    for (auto _ : state) {
        if (core::runMeasure(options, sink, err) != 0) {
            state.SkipWithError("measure failed");
            break;
        }
    }
    std::fclose(sink);
    std::fclose(err);
    state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeasureFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

/// The program as a user runs it, with DISPLAY unset: wall time and the peak memory of the process.
/// Argument: 1 serves every thread from one heap (MALLOC_ARENA_MAX=1, as the window does), 0 as the
/// program measures.
void BM_MeasureProgram(benchmark::State &state)
{
    MeasureInputs &in = measureInputs();
    warmCache(in.images);
    QStringList arguments{QStringLiteral("measure"), QStringLiteral("--jobs"), QStringLiteral("2"),
                          QStringLiteral("--out"), in.dir.filePath(QStringLiteral("out.csv"))};
    for (const QString &roi : in.rois)
        arguments << QStringLiteral("--roi") << roi;
    arguments << in.images;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    if (state.range(0) == 1)
        env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARVEX_BINARY), arguments);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("tarvex measure failed");
            break;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_MeasureProgram)
    ->ArgName("one_heap")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

constexpr int kRois = 200;
constexpr int kLayers = 100;

/// A main window with a 100-layer stack of 256 x 256 and 200 ROIs (half rectangles, half polygons).
struct ResultsSession {
    harness::App app;

    ResultsSession()
    {
        core::ImageStack stack;
        stack.kind = core::SampleKind::UInt16;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> value(0, 65535);
        for (int l = 0; l < kLayers; ++l) {
            core::Layer layer(256, 256);
            for (auto &v : layer.values)
                v = value(rng);
            stack.layers.push_back(std::move(layer));
        }
        app.t->showStack(std::move(stack), QStringLiteral("bench.spe"));
        MeasurementModel *model = app.t->model();
        for (int k = 0; k < kRois; ++k) {
            const int x = (k * 37) % 200;
            const int y = (k * 53) % 200;
            core::RoiFileContent file;
            if (k % 2 == 0) {
                file.kind = core::RoiFileKind::Rectangle;
                file.points = {QPoint(x, y), QPoint(x + 20 + k % 30, y + 15 + k % 25)};
            } else {
                file.kind = core::RoiFileKind::Polygon;
                file.points = {QPoint(x, y), QPoint(x + 40, y + 5), QPoint(x + 30, y + 45),
                               QPoint(x + 2, y + 30)};
            }
            model->addFileRoi(file);
        }
        app.t->refreshStats();
    }
};

/// Made on first use; main ends it while the application object lives.
std::unique_ptr<ResultsSession> &resultsSessionSlot()
{
    static std::unique_ptr<ResultsSession> session;
    return session;
}

ResultsSession &resultsSession()
{
    if (!resultsSessionSlot())
        resultsSessionSlot() = std::make_unique<ResultsSession>();
    return *resultsSessionSlot();
}

/// Ctrl+M to a shown window, its table filled.
void BM_ResultsWindowOpen(benchmark::State &state)
{
    ResultsSession &s = resultsSession();
    for (auto _ : state) {
        std::unique_ptr<ResultsWindow> window(s.app.t->openResults());
        QApplication::processEvents();
        if (!window || window->rows().size() != std::size_t(kRois) * kLayers) {
            state.SkipWithError("no window");
            break;
        }
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(kRois) * kLayers;
}
BENCHMARK(BM_ResultsWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResultsWindowSaveCsv(benchmark::State &state)
{
    ResultsSession &s = resultsSession();
    std::unique_ptr<ResultsWindow> window(s.app.t->openResults());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.csv"));
    for (auto _ : state) {
        if (!window->saveCsv(path)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_ResultsWindowSaveCsv)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    resultsSessionSlot().reset();
    return 0;
}
