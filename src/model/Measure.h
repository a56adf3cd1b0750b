#pragma once

// `tarvex measure`: the results of ROI files on many image files, as CSV, without a window.
//
// Every file is read, measured and freed by one of the jobs; the rows leave in the order of the files on
// the command line (then those of the file lists) whatever the timing. A file that cannot be read and an
// ROI that does not lie on an image are named on standard error with the reason; the other files are still
// measured and the status becomes 1. A file that runs out of memory while other jobs run is measured again
// alone before it counts as failed. The --out file is replaced as a whole (MeasureOutput.h) and is never one
// of the inputs.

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
    bool pixels = false;        ///< --pixels: one row per pixel
    int jobs = 0;               ///< --jobs; 0: one per processor this process may run on
    bool header = true;         ///< false with --no-header
    QString out;                ///< --out; empty: standard output
    QStringList images;         ///< the IMAGE arguments
    QStringList fileLists;      ///< --files-from, in order: more images, one per line; "-" is standard input
    bool nullSeparated = false; ///< --null: the lists' names end with a NUL byte instead of a line end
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
/// every problem as one line to `err`. Returns the exit status: 0; 1 when a file, an ROI file or an ROI on
/// an image failed (the rows of the others are written), or when the output could not be written (the old
/// --out file stays); 2 when a file list cannot be read or names no file, or when --out is one of the
/// inputs (nothing is measured or written).
int runMeasure(const MeasureOptions &options, std::FILE *out, std::FILE *err);

} // namespace core
