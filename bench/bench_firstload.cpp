// The first load of a new process: each iteration starts a fresh process that builds the real window as the
// program does (shell::startUp), waits until the window is shown and the user has had a moment to choose a
// file, then times the load of a 2048 x 2048 SPE file up to the first paint of the view. The same process
// then loads the file again, for the figure of a repeated load.
// Run under a display with xcb: xvfb-run -a -s "-screen 0 1920x1200x24" bench_firstload.

#include "BenchFiles.h"
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char *kChild = "--first-load-child";

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

/// The measured process: `tarvex` with no file, then the file loaded as through the load dialog after
/// `idleMs` of waiting. Prints "shown first second" in milliseconds.
int runChild(int argc, char **argv, const QString &path, int idleMs)
{
    QElapsedTimer clock;
    clock.start();
    shell::reuseFreedMemory();
    QApplication app(argc, argv);
    QMainWindow window;
    Tarvex *t = shell::startUp(window, std::nullopt);
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    const double shown = msSince(clock);
    QTest::qWait(idleMs);

    auto loadAndPaint = [&] {
        clock.restart();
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
    const QStringList arguments{QLatin1String(kChild), path, QString::number(state.range(0))};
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
// The argument is the time between the window showing and the load, in milliseconds: a second for a user
// who picks the file in the dialog, less for one who drops it on the window, none for a load that comes
// at once.
BENCHMARK(BM_FirstLoadSpe2048)
    ->Arg(1000)
    ->Arg(250)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], kChild) == 0) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        const int idleMs = std::atoi(argv[3]);
        int childArgc = 1;
        return runChild(childArgc, argv, path, idleMs);
    }
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
