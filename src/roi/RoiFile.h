#pragma once

// ROI files: one ROI as a small ASCII text file, in original coordinates, so that it fits any zoom.
//
//   Rectangle          Polygon
//   3 , 4              1,2
//   10 , 12            5,2
//                      5,9
//
// Line 1 is the kind. A rectangle has its two corners on lines 2 and 3, the top-left one first, each
// written "x , y" with a blank on either side of the comma; the reader ignores any further lines. A
// polygon has one vertex per line from line 2 on, in its vertex order, written "x,y" without blanks. The
// writer writes whole numbers (truncated toward zero) and ends every line as text mode does on the
// platform: LF, CR LF on Windows.
//
// The reader splits a corner or vertex line at its commas and reads the first two fields; it takes LF,
// CR LF and CR line ends and blanks (spaces, tabs) around every number. It decides, in this order:
//   1. refused: an empty file, more than 16 MB, a line longer than 1 MB (line end not counted), fewer
//      than three lines;
//   2. refused: a byte other than printable ASCII and tab (a binary file) in line 1;
//   3. another kind, silently: the first field of line 1 (its text up to the first comma) is neither
//      exactly "Rectangle" nor exactly "Polygon"; nothing else of the file is read;
//   4. refused, for each line read (lines 2 and 3 of a rectangle, every further line of a polygon): a byte
//      other than printable ASCII and tab, a line without a comma, or a first or second field that is not
//      a whole number of the 32-bit range (decimal digits with an optional sign);
//   5. a rectangle with its two corners as written, or a polygon with its vertices.
// Whether the ROI lies on a layer is a check of its own (fitsLayer).
//
// parseRoiFile is a pure function of the bytes it is given: no file access, no global state.

#include "base/SaveFile.h"
#include "roi/RoiType.h"

#include <QByteArray>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVector>

namespace core {

/// @brief The largest ROI file read, in bytes (16 MB).
inline constexpr qint64 kRoiFileMaxBytes = qint64(16) * 1024 * 1024;
/// @brief The longest line of an ROI file, in bytes without its line end (1 MB).
inline constexpr qint64 kRoiFileMaxLine = qint64(1024) * 1024;

/// @brief What a file was read as.
enum class RoiFileKind {
    Rectangle, ///< two corners, as written (the first one meant as the top-left one)
    Polygon,   ///< the vertices in file order
    OtherKind, ///< a first field that names no kind: nothing to make, nothing to report
    Refused,   ///< no ROI file; `refusal` says why
};

/// @brief Why a file was refused.
enum class RoiFileRefusal {
    None,
    Unreadable,     ///< the file could not be opened or read (readRoiFile only)
    NotRegularFile, ///< a folder, a pipe, a device (readRoiFile only): refused without being read
    Empty,          ///< no bytes at all
    TooLarge,       ///< more than kRoiFileMaxBytes
    LineTooLong,    ///< a line of more than kRoiFileMaxLine bytes
    NotText,        ///< a byte other than printable ASCII, tab, CR and LF in a line that is read
    TooFewLines,    ///< fewer than three lines
    TooFewFields,   ///< a corner or vertex line without a comma
    NotWholeNumber, ///< a field that is not a whole number of the 32-bit range
};

/// @brief The outcome of reading an ROI file.
struct RoiFileContent {
    RoiFileKind kind = RoiFileKind::Refused;
    /// Rectangle: its two corners; polygon: its vertices; original coordinates.
    QVector<QPoint> points;
    RoiFileRefusal refusal = RoiFileRefusal::None;
    /// The line (from 1) a refusal concerns; 0 when it concerns the whole file.
    int line = 0;
    /// Unreadable: the system's error number (errno), and whether opening the file failed (else reading).
    int systemError = 0;
    bool openFailed = false;
};

/// @brief The line end the writer uses: "\r\n" on Windows, "\n" elsewhere.
const char *roiFileLineEnd();

/// @brief The text of an ROI file for an ROI of `kind` with these original corners (rectangle: the two
/// stored corners, top-left first) or vertices (polygon), each coordinate truncated toward zero.
QByteArray roiFileText(ROIType kind, const QVector<QPointF> &points);

/// @brief Reads the text of an ROI file.
RoiFileContent parseRoiFile(const QByteArray &bytes);

/// @brief Whether a rectangle or polygon read from a file lies on a layer of `columns` x `rows`: a
/// rectangle's first corner has x >= 0 and y >= 0 and its second x < columns and y < rows; every vertex of
/// a polygon has 0 <= x < columns and 0 <= y < rows. True for anything else.
bool fitsLayer(const RoiFileContent &content, int columns, int rows);

/// @brief Reads the ROI file at `path`. Anything but a regular file (a folder, a pipe, a device) is refused
/// from its type, without being opened for reading, so that a pipe without a writer cannot hold the caller;
/// a file larger than kRoiFileMaxBytes is refused from its size without being read, and reading stops at the
/// first line longer than kRoiFileMaxLine; everything else is read in pieces and handed to parseRoiFile.
RoiFileContent readRoiFile(const QString &path);

/// @brief Replaces the content of the file at `path` with roiFileText(kind, points), atomically
/// (saveFile): when the write fails, the old content stays. `wrap` as for saveFile.
SaveStatus saveRoiFile(const QString &path, ROIType kind, const QVector<QPointF> &points,
                       const DeviceWrapper &wrap = {});

} // namespace core
