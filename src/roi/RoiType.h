#pragma once

/// The two kinds of region of interest; the names double as texts in the kind box and in ROI files.
enum class ROIType { Rectangle = 0, Polygon = 1 };

/// The name of a kind: "Rectangle" or "Polygon".
inline const char *roiTypeName(ROIType kind)
{
    return kind == ROIType::Polygon ? "Polygon" : "Rectangle";
}
