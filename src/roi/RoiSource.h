#pragma once

// Files that hold ROIs, recognised by their content and not by their name: an ImageJ ROI begins with
// "Iout", a zip archive (ImageJ's RoiSet.zip) with "PK" and a zip record, a set file with "Tarvex ROI set";
// anything else is read as a single ROI file.

#include "roi/ImageJRoi.h"
#include "roi/RoiFile.h"
#include "roi/RoiRecord.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace core {

/// @brief The kinds of file that hold ROIs.
enum class RoiSourceFormat {
    RoiFile,   ///< one ROI as "Save ROI" writes it (RoiFile.h)
    RoiSet,    ///< a set file (RoiSet.h)
    ImageJRoi, ///< one ImageJ ROI (ImageJRoi.h)
    ImageJZip, ///< a zip of ImageJ ROIs (ImageJZip.h)
};

/// @brief An ImageJ shape that is not imported.
struct RoiSourceSkip {
    QString entry; ///< its entry in a zip; empty for a .roi file
    ImageJShape shape = ImageJShape::Other;
    QString name;
};

/// @brief What a file holds.
struct RoiSource {
    RoiSourceFormat format = RoiSourceFormat::RoiFile;
    /// Why a set or ImageJ file was refused, as the end of a sentence that begins with the file's name;
    /// empty when it was read. A single ROI file says it in `file` instead.
    QString problem;
    /// A set or ImageJ file that could not be opened or read ("cannot be opened", "cannot be read"): the
    /// system's error number (errno), whose reason completes the sentence; 0 otherwise.
    int systemError = 0;
    /// RoiFile only: the file as read, with its kind or refusal.
    RoiFileContent file;
    /// Every shape in file order: ROIs and lines. A single ROI file gives its rectangle (with real corners)
    /// or polygon, or nothing.
    QVector<RoiRecord> records;
    /// The entry of each record in a zip (empty otherwise).
    QStringList entries;
    /// The ImageJ shapes left out, in file order.
    QVector<RoiSourceSkip> skipped;

    /// Whether record k lies on a layer of `columns` x `rows`: by the rule of single ROI files for those,
    /// by fitsLayer of RoiRecord.h for the others.
    bool fits(int k, int columns, int rows) const;
};

/// @brief The format the first bytes of a file show.
RoiSourceFormat recogniseRoiFormat(const QByteArray &head);

/// @brief Reads the file at `path` as the format its first bytes show. A name that is no regular file (a
/// folder, a pipe, a device) or that cannot be opened is a single ROI file to readRoiFile, which refuses it
/// with its reason: nothing but a regular file is opened for reading.
RoiSource readRoiSource(const QString &path);

} // namespace core
