#pragma once

// `tarvex measure`: the results of ROI files on many image files, as CSV, without a window.
//
// Every file is read, measured and freed by one of the jobs; the rows leave in the order of the files on
// the command line whatever the timing. A file that cannot be read and an ROI that does not lie on an
// image are named on standard error with the reason; the other files are still measured and the status
// becomes 1.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace core {

/// @brief What `tarvex measure` is asked to do.
struct MeasureOptions {
    QStringList roiFiles;          ///< --roi, in order: their IDs count from 0
    std::int64_t background = 100; ///< --background
    bool allFrames = false;        ///< --all-frames
    int firstLayer = 1;            ///< --layers A-B, counted from 1 (inclusive)
    int lastLayer = std::numeric_limits<int>::max();
    bool pixels = false; ///< --pixels: one row per pixel
    int jobs = 0;        ///< --jobs; 0: one per processor core
    bool header = true;  ///< false with --no-header
    QString out;         ///< --out; empty: standard output
    QStringList images;  ///< the IMAGE arguments
};

/// @brief The outcome of reading the arguments after "measure".
struct MeasureCommandLine {
    enum class Action {
        Run,    ///< measure with `options`
        Help,   ///< print `text` to standard output, exit 0
        Refuse, ///< print `text` (one line) to standard error, exit 2
    };
    Action action = Action::Run;
    MeasureOptions options;
    QString text;
};

/// @brief The help text of `tarvex measure`.
QString measureHelp();

/// @brief Reads the arguments that follow "measure" (the program's name and "measure" not included).
MeasureCommandLine parseMeasureArguments(const QStringList &arguments);

/// @brief Measures as `options` say, writing the CSV to `options.out` (or `out` when that is empty) and
/// every problem as one line to `err`. Returns the exit status: 0, or 1 when a file, an ROI file or an ROI
/// on an image failed, or the output could not be written.
int runMeasure(const MeasureOptions &options, std::FILE *out, std::FILE *err);

} // namespace core
