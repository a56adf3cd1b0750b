// The ROI tables on the real controller.
// Targets: filling "Pixel Statistics" for a 300 x 300 ROI (90,000 rows) <= 150 ms, emptying it again
// <= 150 ms; a full refresh with 1,000 ROIs on a 512 x 512 layer <= 200 ms. Also the controller's sampling
// of a 200-vertex polygon with a 300 x 300 box on a 100-layer stack (target 30 ms).
// Run under a display: xvfb-run -a bench_roi_tables.

#include "Widgets.h"
#include "app/DataTable.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"
#include "model/MeasurementModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsPolygonItem>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

namespace {

constexpr int kSize = 512;

/// The main window and its controller with a 512 x 512 one-layer image loaded from a stack file.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    Tarvex *t = new Tarvex(window.get());

    Fixture()
    {
        window->show();
        const QString path = QDir(dir.path()).filePath(QStringLiteral("layer.py"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        std::uint64_t state = 88172645463325252ull;
        QByteArray text("stack = [[");
        for (int r = 0; r < kSize; ++r) {
            text += '[';
            for (int c = 0; c < kSize; ++c) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                text += QByteArray::number(qulonglong(state & 0xffff)) + (c + 1 < kSize ? "," : "");
            }
            text += r + 1 < kSize ? "],\n" : "]";
        }
        f.write(text + "]]\n");
        f.close();
        if (!t->loadImage(path))
            std::abort();
    }

    void removeRois()
    {
        t->model()->clearRois();
        t->refreshStats();
    }
};

/// While it lives, the loaded layer is shown as a stack of 100 copies; then the ROIs go and the one-layer
/// image comes back.
struct HundredLayers {
    Fixture &f;
    const core::ImageStack single;
    const QString path;

    explicit HundredLayers(Fixture &fixture) : f(fixture), single(*f.t->data()), path(f.t->imagePath())
    {
        core::ImageStack stack;
        for (int l = 0; l < 100; ++l)
            stack.layers.push_back(single.layers.front());
        f.t->showStack(std::move(stack), path);
    }
    ~HundredLayers()
    {
        f.removeRois();
        f.t->showStack(single, path);
    }
};

Fixture *current = nullptr; // made in main, after the application object, and dropped before it

Fixture &fixture()
{
    return *current;
}

/// 200 vertices on a ragged closed outline around (256, 256), spanning about 300 x 300 pixels.
QPolygonF raggedPolygon()
{
    std::mt19937 rng(12345u);
    std::uniform_int_distribution<int> radius(110, 150);
    QPolygonF poly;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = radius(rng);
        poly << QPointF(std::trunc(256 + r * std::cos(a)), std::trunc(256 + r * std::sin(a)));
    }
    return poly;
}

void BM_PixelTableFill(benchmark::State &state)
{
    Fixture &f = fixture();
    Tarvex *t = f.t;
    f.removeRois();
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(QPointF(100, 100));
    t->scene()->press(QPointF(400, 400));
    ui(t).twViewStat->setCurrentIndex(1); // the Statistics tab, where the pixel table is shown
    for (auto _ : state) {
        state.PauseTiming();
        ui(t).tblAvgStat->clearSelection();
        ui(t).tblROIStatistic->clearRows();
        state.ResumeTiming();
        ui(t).tblAvgStat->setCurrentCell(0, 0); // selection change: RoiChangeClicked fills the table
        QApplication::processEvents();          // and the table is laid out and painted
    }
    state.counters["rows"] = ui(t).tblROIStatistic->rowCount();
}
BENCHMARK(BM_PixelTableFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PixelTableEmpty(benchmark::State &state)
{
    Fixture &f = fixture();
    Tarvex *t = f.t;
    f.removeRois();
    ui(t).twViewStat->setCurrentIndex(0);
    ui(t).btnAddROI->click();
    t->scene()->press(QPointF(100, 100));
    t->scene()->press(QPointF(400, 400));
    ui(t).twViewStat->setCurrentIndex(1); // the Statistics tab, where the pixel table is shown
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ui(t).tblAvgStat->clearSelection();
        ui(t).tblAvgStat->setCurrentCell(0, 0);
        rows = ui(t).tblROIStatistic->rowCount();
        QApplication::processEvents();
        state.ResumeTiming();
        ui(t).tblROIStatistic->clearRows();
        QApplication::processEvents();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PixelTableEmpty)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// 1,000 ROIs on a grid of 16 x 16 cells: rectangles of 12 x 12 and, every third, a pentagon.
void addThousandRoisQuietly(MeasurementModel *model)
{
    for (int i = 0; i < 1000; ++i) {
        const int x = (i % 32) * 16;
        const int y = (i / 32) * 16;
        if (i % 3 == 2) {
            model->addOriginalPolygon(
                {{x + 1, y + 5}, {x + 7, y + 1}, {x + 13, y + 5}, {x + 11, y + 13}, {x + 3, y + 13}}, 0, 0);
        } else {
            model->addRectangle(QPointF(x + 2, y + 2), QPointF(x + 14, y + 14));
        }
    }
}

/// The same ROIs added as a command adds them, with the tables left to the caller.
void addThousandRois(Tarvex *t)
{
    MeasurementModel *model = t->model();
    {
        // The tables are built once, by the caller; the scene draws the items anew afterwards.
        const QSignalBlocker quiet(model);
        addThousandRoisQuietly(model);
    }
    t->scene()->setModel(model);
}

/// Every ROI sampled afresh, as after a change of zoom or a load of many ROIs.
void BM_FullRefreshSampling(benchmark::State &state)
{
    Fixture &f = fixture();
    Tarvex *t = f.t;
    f.removeRois();
    ui(t).twViewStat->setCurrentIndex(1);
    addThousandRois(t);
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < t->model()->roiCount(); ++k)
            t->model()->roiAt(k).setupdateNeeded(true);
        state.ResumeTiming();
        t->refreshStats();
        QApplication::processEvents();
    }
    state.counters["rois"] = ui(t).tblAvgStat->rowCount();
}
BENCHMARK(BM_FullRefreshSampling)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// Nothing to sample, as after a change of layer or of the background.
void BM_FullRefreshTablesOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    Tarvex *t = f.t;
    f.removeRois();
    ui(t).twViewStat->setCurrentIndex(1);
    addThousandRois(t);
    t->refreshStats();
    for (auto _ : state) {
        t->refreshStats();
        QApplication::processEvents();
    }
    state.counters["rois"] = ui(t).tblAvgStat->rowCount();
}
BENCHMARK(BM_FullRefreshTablesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The controller's polygon sampling on 100 layers of 512 x 512 (the stack replaced after the load).
void BM_ControllerPolygonSampling(benchmark::State &state)
{
    Fixture &f = fixture();
    Tarvex *t = f.t;
    f.removeRois();
    const HundredLayers layers(f);
    QVector<QPoint> vertices;
    for (const QPointF &v : raggedPolygon())
        vertices << v.toPoint();
    ROI &roi = *t->model()->addOriginalPolygon(vertices, 0, 0);
    for (auto _ : state)
        t->getPolyValues(roi);
    state.counters["values"] = double(roi.getPixelsAt(0).size() * roi.getPixels().size());
}
BENCHMARK(BM_ControllerPolygonSampling)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// A 300 x 300 rectangle drawn while 200 ROIs lie on a 100-layer stack of 512 x 512: the model samples it on
/// every layer and the tables are built anew, as after a drawn ROI.
void BM_AddRectangleWith200Rois(benchmark::State &state)
{
    Fixture &f = fixture();
    Tarvex *t = f.t;
    f.removeRois();
    const HundredLayers layers(f);
    MeasurementModel *model = t->model();
    for (int i = 0; i < 200; ++i) {
        const int x = (i % 20) * 25;
        const int y = (i / 20) * 25;
        model->addRectangle(QPointF(x + 2, y + 2), QPointF(x + 22, y + 22));
    }
    t->refreshStats();
    QApplication::processEvents();
    const QPolygonF corners(QVector<QPointF>{QPointF(100, 100), QPointF(400, 400)});
    for (auto _ : state) {
        model->addDrawn(ROIType::Rectangle, corners);
        QApplication::processEvents();
        state.PauseTiming();
        model->deleteRoi(model->roiCount() - 1);
        t->refreshStats();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = ui(t).tblAvgStat->rowCount() + 1;
}
BENCHMARK(BM_AddRectangleWith200Rois)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    shell::reuseFreedMemory(); // the allocator setting the program starts with
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto fixture = std::make_unique<Fixture>();
    current = fixture.get();
    benchmark::RunSpecifiedBenchmarks();
    current = nullptr;
    fixture.reset();
    return 0;
}
