#pragma once

#include <array>
#include <optional>
#include <string_view>

/// The kinds of region of interest, the one list of them. The names double as texts in the kind box and in
/// ROI files. A new kind is a member here, an entry of kRoiTypes, a case of roiTypeName (the compiler's
/// switch warning names every other place that must know it), a class of the ROI family and its item.
enum class ROIType { Rectangle = 0, Polygon = 1 };

/// Every kind, in the order of the enumeration.
inline constexpr std::array<ROIType, 2> kRoiTypes{ROIType::Rectangle, ROIType::Polygon};

/// The name of a kind: "Rectangle" or "Polygon".
constexpr const char *roiTypeName(ROIType kind)
{
    switch (kind) {
    case ROIType::Rectangle:
        return "Rectangle";
    case ROIType::Polygon:
        return "Polygon";
    }
    return "";
}

/// The kind named exactly `name`; none for any other text.
constexpr std::optional<ROIType> roiTypeNamed(std::string_view name)
{
    for (const ROIType kind : kRoiTypes)
        if (name == roiTypeName(kind))
            return kind;
    return std::nullopt;
}
