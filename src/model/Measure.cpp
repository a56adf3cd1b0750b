#include "model/Measure.h"

#include "base/Rounding.h"
#include "image/ImageReader.h"
#include "image/Render.h"
#include "model/MeasurementModel.h"
#include "model/Results.h"
#include "roi/RoiFile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace core {

namespace {

const char *const kMeasureHelp =
    "Usage: tarvex measure [--roi FILE]... [--background N] [--all-frames] [--layers A-B]\n"
    "                      [--pixels] [--jobs N] [--no-header] [--out FILE] IMAGE...\n"
    "Measures the ROIs of the ROI files on every layer of every IMAGE, without a window, and writes\n"
    "CSV: one header line, then one row per image, layer and ROI with the columns of the Results\n"
    "window (file, layer, roi, kind, area, min, mean, sd, max, sum, centroid_x, centroid_y,\n"
    "weighted_x, weighted_y, background, mean_minus_background).\n"
    "\n"
    "Options:\n"
    "  --roi FILE        an ROI file, placed as \"Load ROI\" places it; repeat for more ROIs,\n"
    "                    whose IDs count from 0 in the order given\n"
    "  --background N    the background level, a whole number (default 100)\n"
    "  --all-frames      every frame of an SPE file and every page of a TIFF file as layers\n"
    "  --layers A-B      only the layers A to B, counted from 1 (or A alone)\n"
    "  --pixels          one row per pixel: file, layer, roi, x, y, value, contrast, delta\n"
    "  --jobs N          measure N files at a time (default: one per processor core)\n"
    "  --no-header       leave the header line out (to join the output of several runs)\n"
    "  --out FILE        write the CSV to FILE instead of standard output\n"
    "  -h, --help        show this help and exit\n"
    "\n"
    "A file that cannot be read, or an ROI that does not lie on an image, is named on standard error;\n"
    "the other files are still measured and the exit status is 1. A usage error exits with 2.\n";

MeasureCommandLine refuse(const QString &reason)
{
    MeasureCommandLine c;
    c.action = MeasureCommandLine::Action::Refuse;
    c.text = QStringLiteral("tarvex measure: %1 Try 'tarvex measure --help'.\n").arg(reason);
    return c;
}

std::optional<std::int64_t> wholeNumber(const QString &text)
{
    return parseWholeNumber(text.toStdString());
}

/// "A-B" or "A", 1 <= A <= B below 2^31.
bool parseLayers(const QString &text, int &first, int &last)
{
    const int dash = text.indexOf(QLatin1Char('-'), 1);
    const auto a = wholeNumber(dash < 0 ? text : text.left(dash));
    const auto b = dash < 0 ? a : wholeNumber(text.mid(dash + 1));
    if (!a || !b || *a < 1 || *b < *a || *b > std::numeric_limits<int>::max())
        return false;
    first = static_cast<int>(*a);
    last = static_cast<int>(*b);
    return true;
}

const char *refusalText(RoiFileRefusal refusal)
{
    switch (refusal) {
    case RoiFileRefusal::Unreadable:
        return "cannot be read";
    case RoiFileRefusal::Empty:
        return "is empty";
    case RoiFileRefusal::TooLarge:
        return "is larger than an ROI file may be";
    case RoiFileRefusal::LineTooLong:
        return "has a line longer than an ROI file may have";
    case RoiFileRefusal::NotText:
        return "is not a text file";
    case RoiFileRefusal::TooFewLines:
        return "has fewer than three lines";
    case RoiFileRefusal::TooFewFields:
        return "has a point line without a comma";
    case RoiFileRefusal::NotWholeNumber:
        return "has a coordinate that is not a whole number";
    case RoiFileRefusal::None:
        break;
    }
    return "is no ROI file";
}

/// An ROI file read once, shared by every job.
struct FileRoi {
    QString path;
    RoiFileContent content;
    std::unique_ptr<ROI> roi; ///< null when the file gave none
};

/// What measuring one file produced.
struct FileOutput {
    std::string rows;
    std::string errors;
    bool failed = false;
};

void addError(FileOutput &o, const QString &line)
{
    o.errors += line.toLocal8Bit().toStdString();
    o.errors += '\n';
    o.failed = true;
}

FileOutput measureFile(const QString &path, const MeasureOptions &options, const std::vector<FileRoi> &rois)
{
    FileOutput o;
    ImageStack stack;
    try {
        stack = readImageFile(path, options.allFrames ? Frames::All : Frames::First);
    } catch (const std::exception &e) {
        // A reader's reason already names the file.
        addError(o, QString::fromLocal8Bit(e.what()));
        return o;
    }
    const int layers = static_cast<int>(stack.count());
    if (options.firstLayer > layers) {
        addError(o, QStringLiteral("%1: no layer from %2 to %3; the file has %4")
                        .arg(path)
                        .arg(options.firstLayer)
                        .arg(options.lastLayer)
                        .arg(layers));
        return o;
    }
    const int first = options.firstLayer - 1;
    const int last = std::min(options.lastLayer, layers) - 1;
    const QSize zoomOne = zoomOneSizeFor(stack.cols(), stack.rows());
    const std::optional<std::int64_t> background = options.background;
    const char sep = ',';

    std::vector<std::vector<ROI::Values>> samples(rois.size());
    std::vector<bool> placed(rois.size(), false);
    try {
        for (std::size_t k = 0; k < rois.size(); ++k) {
            const FileRoi &f = rois[k];
            if (!f.roi)
                continue;
            if (!fitsLayer(f.content, stack.cols(), stack.rows()) ||
                !f.roi->liesOn(zoomOne.width(), zoomOne.height())) {
                addError(o, QStringLiteral("%1: ROI %2 (%3) does not lie on the image of %4 x %5 pixels")
                                .arg(path)
                                .arg(k)
                                .arg(f.path)
                                .arg(stack.cols())
                                .arg(stack.rows()));
                continue;
            }
            samples[k] = f.roi->shapeSamples(stack);
            placed[k] = true;
        }
        for (int layer = first; layer <= last; ++layer) {
            for (std::size_t k = 0; k < rois.size(); ++k) {
                if (!placed[k])
                    continue;
                const ROI &r = *rois[k].roi;
                const ROI::Values &values = samples[k][static_cast<std::size_t>(layer)];
                if (options.pixels) {
                    appendPixelLines(o.rows, path, layer, static_cast<int>(k), r, values, r.shapeRegion(),
                                     background, sep);
                    continue;
                }
                ResultRow row = resultRow(path, layer, static_cast<int>(k), r, background);
                row.stats = roiLayerStats(values, r, r.shapeRegion(), background);
                appendResultLine(o.rows, row, sep);
            }
        }
    } catch (const std::bad_alloc &) {
        o.rows.clear();
        addError(o, QStringLiteral("%1: not enough memory to measure it").arg(path));
    }
    return o;
}

void put(std::FILE *to, const std::string &text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), to);
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

QString measureHelp()
{
    return QString::fromLatin1(kMeasureHelp);
}

MeasureCommandLine parseMeasureArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption roi(QStringLiteral("roi"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption background(QStringLiteral("background"), QString(), QStringLiteral("N"));
    const QCommandLineOption allFrames(QStringLiteral("all-frames"));
    const QCommandLineOption layers(QStringLiteral("layers"), QString(), QStringLiteral("A-B"));
    const QCommandLineOption pixels(QStringLiteral("pixels"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), QString(), QStringLiteral("N"));
    const QCommandLineOption noHeader(QStringLiteral("no-header"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    parser.addOptions({help, roi, background, allFrames, layers, pixels, jobs, noHeader, out});
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QString(), QStringLiteral("IMAGE..."));
    if (!parser.parse(QStringList{QStringLiteral("tarvex measure")} + arguments))
        return refuse(parser.errorText());

    MeasureCommandLine c;
    if (parser.isSet(help)) {
        c.action = MeasureCommandLine::Action::Help;
        c.text = measureHelp();
        return c;
    }
    for (const QCommandLineOption *single : {&background, &layers, &jobs, &out})
        if (parser.values(*single).size() > 1)
            return refuse(QStringLiteral("--%1 is given more than once.").arg(single->names().front()));
    MeasureOptions &o = c.options;
    o.roiFiles = parser.values(roi);
    if (parser.isSet(background)) {
        const auto level = wholeNumber(parser.value(background));
        if (!level)
            return refuse(
                QStringLiteral("--background takes a whole number, not '%1'.").arg(parser.value(background)));
        o.background = *level;
    }
    o.allFrames = parser.isSet(allFrames);
    if (parser.isSet(layers) && !parseLayers(parser.value(layers), o.firstLayer, o.lastLayer))
        return refuse(QStringLiteral("--layers takes A-B or A, whole numbers from 1 with A <= B, not '%1'.")
                          .arg(parser.value(layers)));
    o.pixels = parser.isSet(pixels);
    if (parser.isSet(jobs)) {
        const auto n = wholeNumber(parser.value(jobs));
        if (!n || *n < 1 || *n > 1024)
            return refuse(QStringLiteral("--jobs takes a whole number from 1 to 1024, not '%1'.")
                              .arg(parser.value(jobs)));
        o.jobs = static_cast<int>(*n);
    }
    o.header = !parser.isSet(noHeader);
    o.out = parser.value(out);
    if (parser.isSet(out) && o.out.isEmpty())
        return refuse(QStringLiteral("--out takes a file name."));
    o.images = parser.positionalArguments();
    if (o.roiFiles.isEmpty())
        return refuse(QStringLiteral("No ROI file given (--roi FILE)."));
    if (o.images.isEmpty())
        return refuse(QStringLiteral("No IMAGE given."));
    return c;
}

int runMeasure(const MeasureOptions &options, std::FILE *out, std::FILE *err)
{
    int status = 0;
    std::vector<FileRoi> rois;
    rois.reserve(static_cast<std::size_t>(options.roiFiles.size()));
    for (const QString &path : options.roiFiles) {
        FileRoi f;
        f.path = path;
        f.content = readRoiFile(path);
        QString problem;
        if (f.content.kind == RoiFileKind::Refused)
            problem = QStringLiteral("%1: the ROI file %2")
                          .arg(path, QLatin1String(refusalText(f.content.refusal)));
        else if (f.content.kind == RoiFileKind::OtherKind)
            problem = QStringLiteral("%1: the ROI file holds neither a rectangle nor a polygon").arg(path);
        else
            f.roi = MeasurementModel::fileRoi(f.content, 1);
        if (!problem.isEmpty()) {
            put(err, (problem + QLatin1Char('\n')).toLocal8Bit().toStdString());
            status = 1;
        }
        rois.push_back(std::move(f));
    }

    std::unique_ptr<std::FILE, FileCloser> file;
    std::FILE *target = out;
    if (!options.out.isEmpty()) {
        file.reset(std::fopen(QFile::encodeName(options.out).constData(), "wb"));
        if (!file) {
            put(err, QStringLiteral("%1: cannot be written\n").arg(options.out).toLocal8Bit().toStdString());
            return 1;
        }
        target = file.get();
    }
    if (options.header)
        put(target, options.pixels ? pixelHeader(',') : resultHeader(','));

    // Each job takes the next file, measures it and leaves the rows for the writer, which writes them in
    // the order of the files. A job runs at most `ahead` files in front of the writer, so that the rows
    // waiting for a slow file stay few.
    const std::size_t count = static_cast<std::size_t>(options.images.size());
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs = std::min<std::size_t>(
        options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : cores, std::max<std::size_t>(count, 1));
    const std::size_t ahead = 4 * jobs;
    std::vector<FileOutput> outputs(count);
    std::vector<char> done(count, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t written = 0;

    auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return next >= count || next < written + ahead; });
                if (next >= count)
                    return;
                i = next++;
            }
            FileOutput o = measureFile(options.images[static_cast<int>(i)], options, rois);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                outputs[i] = std::move(o);
                done[i] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    for (std::size_t j = 0; j < jobs; ++j)
        workers.emplace_back(work);

    while (written < count) {
        FileOutput o;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return done[written] != 0; });
            o = std::move(outputs[written]);
        }
        put(target, o.rows);
        if (o.failed) {
            put(err, o.errors);
            status = 1;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++written;
        }
        changed.notify_all();
    }
    for (std::thread &w : workers)
        w.join();

    if (std::fflush(target) != 0 || std::ferror(target)) {
        put(err, QStringLiteral("%1: the output could not be written\n")
                     .arg(options.out.isEmpty() ? QStringLiteral("standard output") : options.out)
                     .toLocal8Bit()
                     .toStdString());
        status = 1;
    }
    if (file && std::fclose(file.release()) != 0) {
        put(err, QStringLiteral("%1: the output could not be written\n")
                     .arg(options.out)
                     .toLocal8Bit()
                     .toStdString());
        status = 1;
    }
    std::fflush(err);
    return status;
}

} // namespace core
