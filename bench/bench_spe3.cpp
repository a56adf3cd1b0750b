// SPE 3.0 files: `tarvex info` on a 2 GB file (sparse: the header and the footer are all it reads), as the
// program a user starts and in this process; and every frame of a 1,000-frame file with time stamps and
// tracking numbers after each frame, against the same file without them, read alone and measured as
// `tarvex measure --all-frames` measures it. BM_StampsAgainstPlain alternates the two files within every
// iteration and reports the ratio of their times, so that the comparison holds on a busy machine too.

#include "BenchFiles.h"
#include "Spe3Builder.h"
#include "app/StartUp.h"
#include "image/ImageReader.h"
#include "image/read_spe2.h"
#include "model/InfoCommand.h"
#include "model/Measure.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr int kFrames = 1000;

/// A file of 1,024 frames of 1024 x 1024 uint16 values with 24 bytes of stamps after each (2.1 GB); only
/// the header and the footer are written, the frames are a hole in the file.
QString sparseLargeFile()
{
    const QString path = benchfiles::benchFile(QStringLiteral("large_spe3.spe"));
    if (QFile::exists(path))
        return path;
    harness::Spe3Builder b;
    b.width = 1024;
    b.height = 1024;
    b.frames = 1024;
    b.stampFields = 3;
    const qint64 offset = 4100 + qint64(b.frames) * b.stride();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(b.header(quint64(offset))) != 4100 || !f.resize(offset) ||
        !f.seek(offset) || f.write(b.footerXml()) <= 0)
        return QString();
    return path;
}

/// A file of 1,000 frames of `width` x `height` uint16 values, with ExposureStarted, ExposureEnded and
/// FrameTrackingNumber after each frame when `stamps` is set.
QString framesFile(int width, int height, bool stamps)
{
    const QString path = benchfiles::benchFile(
        QStringLiteral("frames_%1x%2_%3.spe").arg(width).arg(height).arg(stamps ? 24 : 0));
    if (QFile::exists(path))
        return path;
    harness::Spe3Builder b;
    b.width = width;
    b.height = height;
    b.frames = kFrames;
    b.stampFields = stamps ? 3 : 0;
    b.value = [width](int f, int k) { return (f * 131 + k * 7 + k / width) % 4096 + 100; };
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(b.header(quint64(4100 + qint64(kFrames) * b.stride())));
    for (int frame = 0; frame < kFrames; ++frame)
        f.write(b.frame(frame));
    f.write(b.footerXml());
    return path;
}

/// One ROI file: a rectangle over most of a frame of `width` x `height`.
QString roiFile(int width, int height)
{
    const QString path = benchfiles::benchFile(QStringLiteral("roi_%1x%2.txt").arg(width).arg(height));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("Rectangle\n0 , 0\n%1 , %2\n").arg(width - 1).arg(height - 1).toLatin1());
    return path;
}

/// Runs the built program with @p arguments, standard output and error to /dev/null; its exit status.
int runProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    std::string program = TARVEX_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = arguments;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// `tarvex info FILE` on the 2 GB file, from the start of the process to its end.
void BM_InfoProgram(benchmark::State &state)
{
    const QString path = sparseLargeFile();
    const std::vector<std::string> arguments{"info", state.range(0) ? "--json" : "", path.toStdString()};
    std::vector<std::string> given;
    for (const std::string &a : arguments)
        if (!a.empty())
            given.push_back(a);
    for (auto _ : state) {
        if (runProgram(given) != 0) {
            state.SkipWithError("tarvex info failed");
            break;
        }
    }
}
BENCHMARK(BM_InfoProgram)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The start and end of the same program doing nothing: `tarvex --version`.
void BM_VersionProgram(benchmark::State &state)
{
    for (auto _ : state) {
        if (runProgram({"--version"}) != 0) {
            state.SkipWithError("tarvex --version failed");
            break;
        }
    }
}
BENCHMARK(BM_VersionProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Reading the header and the footer of the 2 GB file and making the lines, in this process.
void BM_InfoInProcess(benchmark::State &state)
{
    const QString path = sparseLargeFile();
    for (auto _ : state) {
        const core::StackMetadata m = read_spe2::readInfo(path);
        benchmark::DoNotOptimize(core::infoText(path, m));
    }
}
BENCHMARK(BM_InfoInProcess)->Unit(benchmark::kMicrosecond);

/// Every frame of the 1,000-frame file, read as --all-frames reads it. Arguments: width, height, stamps.
void BM_AllFrames(benchmark::State &state)
{
    const QString path = framesFile(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    for (auto _ : state) {
        core::ImageStack stack = core::readImageFile(path, core::Frames::All);
        benchmark::DoNotOptimize(stack.layers.data());
    }
}
BENCHMARK(BM_AllFrames)
    ->ArgNames({"width", "height", "stamps"})
    ->Args({256, 256, 0})
    ->Args({256, 256, 1})
    ->Args({1024, 1, 0})
    ->Args({1024, 1, 1})
    ->Unit(benchmark::kMillisecond);

/// Seconds of one read of every frame of @p path, or of one `measure --all-frames` run with the ROI file
/// @p roi.
double secondsOf(const QString &path, const QString &roi, bool measure)
{
    const auto start = std::chrono::steady_clock::now();
    if (measure) {
        core::MeasureOptions options;
        options.roiFiles = QStringList{roi};
        options.allFrames = true;
        options.jobs = 1;
        options.images = QStringList{path};
        static std::FILE *sink = std::fopen("/dev/null", "w");
        static std::FILE *err = std::tmpfile();
        if (core::runMeasure(options, sink, err) != 0)
            std::abort();
    } else {
        core::ImageStack stack = core::readImageFile(path, core::Frames::All);
        benchmark::DoNotOptimize(stack.layers.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

/// The file with stamps and the one without, alternately, in one iteration: the ratio of the medians of
/// their times. Arguments: width, height, measure (0: the read alone; 1: `measure --all-frames` with one
/// ROI, which a frame of one row cannot hold yet).
void BM_StampsAgainstPlain(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const bool measure = state.range(2) != 0;
    const QString plain = framesFile(width, height, false);
    const QString stamps = framesFile(width, height, true);
    const QString roi = roiFile(width, height);
    // Both files into the page cache first, as the files of a user's session are.
    secondsOf(plain, roi, measure);
    secondsOf(stamps, roi, measure);
    std::vector<double> plainSeconds;
    std::vector<double> stampSeconds;
    for (auto _ : state) {
        // Which file goes first changes every iteration.
        if (plainSeconds.size() % 2 == 0) {
            plainSeconds.push_back(secondsOf(plain, roi, measure));
            stampSeconds.push_back(secondsOf(stamps, roi, measure));
        } else {
            stampSeconds.push_back(secondsOf(stamps, roi, measure));
            plainSeconds.push_back(secondsOf(plain, roi, measure));
        }
    }
    state.counters["plain ms"] = 1000 * median(plainSeconds);
    state.counters["stamps ms"] = 1000 * median(stampSeconds);
    state.counters["stamps/plain"] = median(stampSeconds) / median(plainSeconds);
}
BENCHMARK(BM_StampsAgainstPlain)
    ->ArgNames({"width", "height", "measure"})
    ->Args({256, 256, 0})
    ->Args({256, 256, 1})
    ->Args({1024, 1, 0})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
