// The first load of a new process: each iteration starts a fresh process that builds the real window as the
// program does (shell::startUp), waits until the window is shown and the user has had a moment to choose a
// file, then times the load of a 2048 x 2048 SPE file up to the first paint of the view. The same process
// then loads the file again, for the figure of a repeated load.
//
// The speed devices that act on a first load are weighed here, each against the plain way in the same run
// (the repetitions of the variants interleaved), after the waits a user makes and after an idle spell of
// 10 s, when a machine that hands free memory back to its host (virtio-balloon free-page reporting) has
// handed back what the load will touch: the worst case of a first load. Variants (second argument):
//   0  the program as it starts;
//   1  without the warm-up (shell::warmUpWhenIdle);
//   2  the load's memory as bench_devices' BM_LoadMemory makes it (file, layer values, pictures), in ordinary
//      memory, and 3 the same in blocks backed by huge pages (SpeedDevices.h): the device removed from the
//      program, weighed where it lost.
// Run under a display with xcb: xvfb-run -a -s "-screen 0 1920x1200x24" bench_firstload.

#include "BenchFiles.h"
#include "SpeedDevices.h"
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr const char *kChild = "--first-load-child";

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

/// The measured process: `tarvex` with no file, then the file loaded as through the load dialog after
/// `idleMs` of waiting, in the given variant. Prints "shown first second" in milliseconds.
int runChild(int argc, char **argv, const QString &path, int idleMs, int variant)
{
    QElapsedTimer clock;
    clock.start();
    shell::reuseFreedMemory();
    QApplication app(argc, argv);
    QMainWindow window;
    Tarvex *t = nullptr;
    if (variant == 1) { // shell::startUp without the warm-up
        t = new Tarvex(&window);
        shell::fitToScreen(window, QGuiApplication::primaryScreen()->availableGeometry().size());
        window.show();
        window.setWindowTitle(QStringLiteral("Tarvex"));
    } else {
        t = shell::startUp(window, std::nullopt);
    }
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    const double shown = msSince(clock);
    QTest::qWait(idleMs);

    std::unique_ptr<devices::LoadedStack<devices::PlainMemory>> plain;
    std::unique_ptr<devices::LoadedStack<devices::HugeMemory>> huge;
    auto loadAndPaint = [&] {
        clock.restart();
        if (variant == 2) {
            plain = devices::loadInto<devices::PlainMemory>(path, 1, 2048, 2048);
            return plain ? msSince(clock) : -1.0;
        }
        if (variant == 3) {
            huge = devices::loadInto<devices::HugeMemory>(path, 1, 2048, 2048);
            return huge ? msSince(clock) : -1.0;
        }
        const bool ok = t->loadImage(path);
        ui(t).gvView->viewport()->repaint();
        return ok ? msSince(clock) : -1.0;
    };
    const double first = loadAndPaint();
    QTest::qWait(50);
    const double second = loadAndPaint();
    if (first < 0 || second < 0)
        return 3;
    std::printf("%.3f %.3f %.3f\n", shown, first, second);
    return 0;
}

QString g_self;

void BM_FirstLoadSpe2048(benchmark::State &state)
{
    const QString path = benchfiles::speFile(2048);
    const QStringList arguments{QLatin1String(kChild), path, QString::number(state.range(0)),
                                QString::number(state.range(1))};
    double shown = 0;
    double second = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(g_self, arguments);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("the measured process failed");
            return;
        }
        const QList<QByteArray> figures = p.readAllStandardOutput().simplified().split(' ');
        if (figures.size() != 3) {
            state.SkipWithError("the measured process printed no figures");
            return;
        }
        shown += figures[0].toDouble();
        state.SetIterationTime(figures[1].toDouble() / 1e3);
        second += figures[2].toDouble();
    }
    const double n = double(state.iterations());
    state.counters["shown_ms"] = shown / n;
    state.counters["again_ms"] = second / n;
}
// The first argument is the time between the window showing and the load, in milliseconds: ten seconds
// for the worst case, a second for a user who picks the file in the dialog, less for one who drops it on
// the window, none for a load that comes at once. The second is the variant.
BENCHMARK(BM_FirstLoadSpe2048)
    ->ArgNames({"idle_ms", "variant"})
    ->ArgsProduct({{10000, 1000, 250}, {0, 1, 2, 3}})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], kChild) == 0) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        const int idleMs = std::atoi(argv[3]);
        const int variant = std::atoi(argv[4]);
        int childArgc = 1;
        return runChild(childArgc, argv, path, idleMs, variant);
    }
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    // The repetitions of all variants in random order, so that other work on the machine falls on them alike.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strstr(a, "random_interleaving") != nullptr; }))
        args.push_back(interleave);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
