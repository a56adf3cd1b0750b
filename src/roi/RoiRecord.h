#pragma once

// The plain record of one shape as the ROI set files and ImageJ's ROI files hold it: its kind, its name
// and its points in original coordinates. The readers return records and the writers take them; the model
// turns the ROI records into ROIs (RecordRois.h) and the line records into cross sections.

#include <QPointF>
#include <QString>
#include <QVector>

namespace core {

/// @brief The kinds of shape a record holds.
enum class RoiRecordKind {
    Rectangle, ///< an ROI: two corners, the top-left one first
    Polygon,   ///< an ROI: its vertices in order, whole numbers
    Line,      ///< a cross section: its two end points, whole numbers
};

/// @brief One shape: kind, name and points in original coordinates.
struct RoiRecord {
    RoiRecordKind kind = RoiRecordKind::Rectangle;
    QString name; ///< empty when the shape has none
    /// Rectangle: its two corners; polygon: its vertices; line: its two end points.
    QVector<QPointF> points;
    /// Rectangle only: the corners are real numbers (as those read from an ROI file), not whole ones.
    bool realCorners = false;

    friend bool operator==(const RoiRecord &a, const RoiRecord &b)
    {
        return a.kind == b.kind && a.name == b.name && a.points == b.points && a.realCorners == b.realCorners;
    }
    friend bool operator!=(const RoiRecord &a, const RoiRecord &b) { return !(a == b); }
};

/// @brief The name of a kind as the set files write it: "Rectangle", "Polygon" or "Line".
const char *recordKindName(RoiRecordKind kind);

/// @brief Whether a record lies on a layer of `columns` x `rows` (original pixels), the placement rule of
/// ROI sets and ImageJ files. A rectangle holds columns x0 .. x1 - 1 and rows y0 .. y1 - 1 and needs
/// 0 <= x0 < x1 <= columns and 0 <= y0 < y1 <= rows, so that it may reach the last column and row
/// (0,0 - 1024,1 is the whole of a 1024 x 1 spectrum). A polygon's pixels lie left of its largest vertex x
/// and above its largest vertex y, so each vertex needs 0 <= x <= columns and 0 <= y <= rows. A line is
/// sampled at its end points, which need 0 <= x < columns and 0 <= y < rows. The single ROI file keeps its
/// own rule (fitsLayer of RoiFile.h).
bool fitsLayer(const RoiRecord &record, int columns, int rows);

} // namespace core
