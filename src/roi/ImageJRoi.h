#pragma once

// ImageJ's ROI files (.roi): one shape in a small binary file, every number big-endian.
//
//   bytes  0-3   "Iout"             bytes 16-17  n, the vertex count (unsigned)
//          4-5   version                  18-33  four floats: a line's x1, y1, x2, y2
//          6     type (below)             36-39  the size of a composite's shape (0 for others)
//          8-15  top, left, bottom,       48-49  subtype (1: text)
//                right (16-bit signed)    50-51  options (128: sub-pixel coordinates)
//                                         54-55  the arc size of a rounded rectangle
//          56-59 position (stack slice)   60-63  offset of the second header
//   from 64: n 16-bit x offsets from left, then n y offsets from top; with option 128, n float x and then
//   n float y follow (absolute). The second header holds the name's offset at its bytes 16-19 and its
//   length in UTF-16 characters at 20-23; the name is UTF-16, big-endian.
//
// Types: 0 polygon, 1 rectangle, 2 oval, 3 line, 4 freeline, 5 polyline, 7 freehand, 8 traced, 9 angle,
// 10 point. A rectangle holds the columns left .. right - 1 and the rows top .. bottom - 1 (what ImageJ
// measures, also for a rectangle with sub-pixel corners).
//
// Imported: rectangles as rectangles; polygons, freehand and traced shapes as polygons whose vertices are
// the file's (sub-pixel ones truncated toward zero, as ROI files place vertices); straight lines as lines
// (cross sections), their float end points truncated toward zero. Every other shape is named (ImageJShape)
// and skipped: ovals, points, angles, composites, polylines, freelines, rounded rectangles and texts. The
// position in a stack is not kept: a Tarvex ROI lies on every layer.
//
// decodeImageJRoi and encodeImageJRoi are pure functions of what they are given.

#include "base/SaveFile.h"
#include "roi/RoiRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace core {

/// @brief The largest .roi file or zip entry read, in bytes (16 MB).
inline constexpr qint64 kImageJRoiMaxBytes = qint64(16) * 1024 * 1024;

/// @brief What an ImageJ ROI is; the first five are imported.
enum class ImageJShape {
    Rectangle,
    Polygon,
    Freehand,
    Traced,
    Line,
    Oval,
    Point,
    Angle,
    Composite,
    Polyline,
    Freeline,
    RoundedRectangle,
    Text,
    Other, ///< a type or subtype beyond those above
};

/// @brief Why bytes are not an ImageJ ROI that can be read.
enum class ImageJRefusal {
    None,
    Unreadable,    ///< the file could not be opened or read (readImageJRoi only)
    TooLarge,      ///< more than kImageJRoiMaxBytes
    NotImageJ,     ///< no "Iout" at the start
    Truncated,     ///< shorter than its header or its vertices
    NoVertices,    ///< a polygon, freehand or traced shape with no vertex
    BadCoordinate, ///< a float coordinate that is not a finite number
};

/// @brief The outcome of decoding an ImageJ ROI.
struct ImageJRoi {
    ImageJRefusal refusal = ImageJRefusal::None;
    ImageJShape shape = ImageJShape::Other;
    QString name; ///< the name of the second header; empty without one
    /// The shape as a record (with `name`) when it is imported.
    std::optional<RoiRecord> record;
};

/// @brief Whether a shape is imported.
bool importsShape(ImageJShape shape);

/// @brief The shape with its article, as a sentence names it: "a rectangle", "an oval", ...
const char *imageJShapeText(ImageJShape shape);

/// @brief The refusal as the end of a sentence that begins with the file's name: "is not an ImageJ ROI".
const char *imageJRefusalText(ImageJRefusal refusal);

/// @brief Whether the bytes begin as an ImageJ ROI does ("Iout").
bool looksLikeImageJRoi(const QByteArray &head);

/// @brief Reads an ImageJ ROI from its bytes.
ImageJRoi decodeImageJRoi(const QByteArray &bytes);

/// @brief Reads the .roi file at `path`, at most kImageJRoiMaxBytes.
ImageJRoi readImageJRoi(const QString &path);

/// @brief Why a record cannot be written as an ImageJ ROI.
enum class ImageJExportRefusal {
    None,
    NoPixels,        ///< a rectangle whose corners, rounded to whole pixels, enclose nothing
    NoVertices,      ///< a polygon without a vertex
    TooManyVertices, ///< more than 65535 vertices
    OutOfRange,      ///< a coordinate beyond the 16-bit range of the format
};

/// @brief The bytes of an ImageJ ROI, or why there are none.
struct ImageJEncoded {
    QByteArray bytes;
    ImageJExportRefusal refusal = ImageJExportRefusal::None;
};

/// @brief The .roi file of a record: a rectangle as type 1 with its corners rounded to whole pixels
/// (halves to even, the pixels Tarvex samples), a polygon as type 0 with its vertices, a line as type 3,
/// each with the record's name.
ImageJEncoded encodeImageJRoi(const RoiRecord &record);

/// @brief The refusal as the end of a sentence that begins with the shape: "holds no pixels".
const char *imageJExportRefusalText(ImageJExportRefusal refusal);

} // namespace core
