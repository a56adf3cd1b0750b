// The main window's own timings: start-up, loading a large stack or camera file, changing the layer.
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

/// A stack file of `layers` layers of 512 x 512 random values up to 5 digits (about 1 MB per layer).
QString stackFile(int layers)
{
    const QString path = tempDir().filePath(QStringLiteral("stack%1.py").arg(layers));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QRandomGenerator rng(7);
    QByteArray text = "stack = [\n";
    for (int l = 0; l < layers; ++l) {
        text += " [";
        for (int r = 0; r < 512; ++r) {
            text += '[';
            for (int c = 0; c < 512; ++c) {
                text += QByteArray::number(rng.bounded(65536));
                text += c + 1 < 512 ? ", " : "";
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

QString speFile(int side)
{
    const QString path = tempDir().filePath(QStringLiteral("big%1.spe").arg(side));
    if (QFile::exists(path))
        return path;
    QByteArray b(4100, '\0');
    b[42] = char(side & 0xff);
    b[43] = char(side >> 8);
    b[656] = char(side & 0xff);
    b[657] = char(side >> 8);
    b[108] = 3; // data type: unsigned 16-bit
    QRandomGenerator rng(3);
    b.reserve(4100 + 2 * side * side);
    for (int i = 0; i < side * side; ++i) {
        const quint16 v = quint16(rng.bounded(65536));
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
    return path;
}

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
