#pragma once

// The steps of `tarvex measure` that every front end of it takes, the command line and the Python module:
// the ROIs of an --roi argument, read once; one image measured with them; and the jobs that measure many
// images at a time and hand their rows over in the order of the images.

#include "image/ImageStack.h"
#include "model/Measure.h"
#include "model/Results.h"
#include "roi/ROI.h"
#include "roi/RoiFile.h"
#include "roi/RoiRecord.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core {

/// @brief An ROI as `tarvex measure` holds it, of an ROI file, a set or an ImageJ file: read once, shared
/// by every job.
struct FileRoi {
    QString path;                    ///< what the messages name: the file, with its zip entry or set line
    RoiFileContent content;          ///< an ROI file's points as read, checked against every image
    std::optional<RoiRecord> record; ///< the ROI of a set or an ImageJ file, placed by its own rule
    std::shared_ptr<const ROI> roi;  ///< null when the file gave none
};

/// @brief What one --roi argument gives: its ROIs, in order, and the lines that name its problems.
struct RoiArgument {
    /// An ROI file gives one, whose `roi` is null when the file holds none: its ID stays taken. A set or an
    /// ImageJ file gives its ROIs in file order, none when it is refused.
    std::vector<FileRoi> rois;
    /// Lines ending in "\n", as measure writes them to standard error: why the file was refused, or what a
    /// set or an ImageJ file leaves out.
    std::string problems;
    bool set = false;    ///< whether the file is a set of ROIs (a set file, a zip), whatever their number
    bool failed = false; ///< whether the file was refused
};

/// @brief A reader's message `what` (core::ReadError) as measure writes it, the file named as shownName()
/// names `path`.
std::string readerMessage(const QString &path, const char *what);

/// @brief Reads the ROI file at `path` as measure reads the file of an --roi option.
RoiArgument readRoiArgument(const QString &path);

/// @brief The ROI of `content`, points as an ROI file holds them, placed as measure places a file's ROI and
/// named `name` in the messages. Its `roi` is null when `content` holds no rectangle or polygon.
FileRoi fileRoi(const QString &name, RoiFileContent content);

/// @brief The ROI of a set's or an ImageJ file's `record`, named `name` in the messages.
FileRoi recordRoi(const QString &name, const RoiRecord &record);

/// @brief Whether `roi` lies on an image of `cols` x `rows`, by measure's rule: that of "Load ROI" for an
/// ROI file, fitsLayer of RoiRecord.h for the ROIs of sets and ImageJ files.
bool liesOnImage(const FileRoi &roi, int cols, int rows);

/// @brief The message for an ROI, number `k` of the run, that does not lie on the image named `shown`.
std::string notOnImageMessage(const QString &shown, std::size_t k, const FileRoi &roi, int cols, int rows);

/// @brief How measureStack hands over its rows.
enum class RowForm {
    Csv,  ///< as the CSV lines `tarvex measure` writes (FileOutput::rows)
    Rows, ///< as ResultRow values (FileOutput::results); --pixels does not apply
};

/// @brief What measuring one image produced.
struct FileOutput {
    std::string rows;               ///< RowForm::Csv
    std::vector<ResultRow> results; ///< RowForm::Rows
    std::string errors;             ///< lines ending in "\n", as measure writes them to standard error
    bool failed = false;
    bool outOfMemory = false; ///< ran out of memory; `errors` may be empty then
};

/// @brief The rows of every ROI of `rois` that lies on `stack` on every layer `options` asks for, layer by
/// layer and on each layer ROI by ROI, with the image named as measure names `path`; the ROIs that do not
/// lie on it and a layer range it does not have are named in `errors`. Throws what the sampling throws.
FileOutput measureStack(const ImageStack &stack, const QString &path, const MeasureOptions &options,
                        const std::vector<FileRoi> &rois, RowForm form);

/// @brief Reads the image `path` as measure reads it and measures it (measureStack); every exception,
/// a reader's included, is turned into the file's failure with its reason.
FileOutput measureFile(const QString &path, const MeasureOptions &options, const std::vector<FileRoi> &rois,
                       RowForm form);

/// @brief measureStack with every exception turned into the image's failure.
FileOutput measureStackGuarded(const ImageStack &stack, const QString &path, const MeasureOptions &options,
                               const std::vector<FileRoi> &rois, RowForm form);

/// @brief The jobs of measure: `measure(i)` measures image i (0 <= i < `count`; it never throws) on up to
/// `jobs` threads at a time (fewer when the system starts fewer, or the memory limits allow fewer; the
/// calling thread alone without any), each thread taking the next image, at most 4 images per thread
/// ahead of the one handed over. An image that ran out of memory while others were measured is measured
/// again alone. `take(i, output)` receives the outputs in the order of the images, on the calling thread;
/// when it returns false, or when `interrupted()` (asked at most every `pollMs` milliseconds on the
/// calling thread, while it waits and between the images it hands over) returns true, no further image starts
/// and the function returns once the images being measured are done. Returns whether every image was handed
/// over. What `take` throws is thrown once the threads have ended.
bool measureInOrder(std::size_t count, std::size_t jobs,
                    const std::function<FileOutput(std::size_t)> &measure,
                    const std::function<bool(std::size_t, FileOutput &&)> &take,
                    const std::function<bool()> &interrupted = {}, int pollMs = 100);

} // namespace core
