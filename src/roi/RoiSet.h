#pragma once

// ROI set files: every ROI of an image in one UTF-8 text file, in ID order, one shape per line.
//
//   Tarvex ROI set 1
//   Rectangle 10,10 20,20
//   Rectangle 0.0,0.0 1024.0,1.0 "whole spectrum"
//   Polygon 1,2 5,2 5,9 "cell \"A\""
//   Line 3,4 50,60
//
// Line 1 names the format and its version. Every further line is one shape: its kind, its points in
// original coordinates, each written x,y without blanks, and optionally its name in double quotes, the
// fields separated by blanks (spaces or tabs). A rectangle has two corners, the top-left one first; a
// polygon has its vertices in order, at least one; a line (a cross section) has its two end points.
// Coordinates are whole numbers (decimal digits with an optional minus sign, within 32 bits), except that
// a rectangle whose corners are real numbers (those read from an ROI file) writes all four with a decimal
// point and at least one digit on either side (3.0, 1024.5): the way the numbers are written is how the
// set keeps their kind. Inside a name, \\ is a backslash, \" a quote and \xHH (two hex digits) a control
// character (00 to 1F, 7F); every other character stands for itself. The writer ends every line with LF;
// the reader takes LF and CR LF.
//
// The reader is strict: anything else refuses the whole file, with the line concerned (RoiSetRefusal).
// Whether a shape lies on an image is fitsLayer's question (RoiRecord.h), asked by the caller.
//
// parseRoiSet is a pure function of the bytes it is given: no file access, no global state.

#include "base/SaveFile.h"
#include "roi/RoiRecord.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace core {

/// @brief The largest set file read, in bytes (64 MB).
inline constexpr qint64 kRoiSetMaxBytes = qint64(64) * 1024 * 1024;

/// @brief The first line of a set file of the version this reader and writer know.
inline constexpr const char *kRoiSetHeader = "Tarvex ROI set 1";

/// @brief Why a set file was refused.
enum class RoiSetRefusal {
    None,
    Unreadable,     ///< the file could not be opened or read (readRoiSet only)
    Empty,          ///< no bytes at all
    TooLarge,       ///< more than kRoiSetMaxBytes
    NotASet,        ///< line 1 is not kRoiSetHeader
    NewerVersion,   ///< line 1 names a later version of the format
    NotText,        ///< a byte other than printable ASCII and tab outside a name, or a lone CR
    EmptyLine,      ///< a line without any field
    UnknownKind,    ///< a first field other than Rectangle, Polygon and Line
    BadPoint,       ///< a point that is not two numbers joined by a comma
    NotWholeNumber, ///< a polygon or line coordinate with a decimal point, or one beyond 32 bits
    MixedNumbers,   ///< a rectangle with whole and real coordinates
    PointCount,     ///< a rectangle or line without exactly two points, a polygon without any
    BadName,        ///< a name without its closing quote, with an unknown escape or a raw control
                    ///< character, or not UTF-8
    TextAfterName,  ///< a field after the name
};

/// @brief The outcome of reading a set file.
struct RoiSetContent {
    QVector<RoiRecord> records; ///< in file order; empty when refused
    RoiSetRefusal refusal = RoiSetRefusal::None;
    /// The line (from 1) a refusal concerns; 0 when it concerns the whole file.
    int line = 0;
};

/// @brief Whether the bytes begin as a set file does ("Tarvex ROI set"), of whatever version.
bool looksLikeRoiSet(const QByteArray &head);

/// @brief The text of a set file holding `records` in this order. Whole-number coordinates are written
/// truncated toward zero; real corners as the shortest decimal that reads back as the same number
/// (finite numbers only).
QByteArray roiSetText(const QVector<RoiRecord> &records);

/// @brief Reads the text of a set file.
RoiSetContent parseRoiSet(const QByteArray &bytes);

/// @brief Reads the set file at `path`, at most kRoiSetMaxBytes (a larger file is refused unread).
RoiSetContent readRoiSet(const QString &path);

/// @brief Replaces the content of the file at `path` with roiSetText(records), atomically (saveFile).
SaveStatus saveRoiSet(const QString &path, const QVector<RoiRecord> &records, const DeviceWrapper &wrap = {});

/// @brief The refusal as the end of a sentence that begins with the file's name: "is empty", "has a
/// line 3 that is empty", ...
QString roiSetRefusalText(const RoiSetContent &content);

} // namespace core
