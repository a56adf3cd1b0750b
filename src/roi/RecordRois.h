#pragma once

// ROIs made from the records of set files and ImageJ files, and the records of ROIs.

#include "roi/ROI.h"
#include "roi/RoiRecord.h"

#include <QString>

#include <memory>

namespace core {

/// @brief The record of an ROI: its kind, its stored corners or vertices, whether they are real, and `name`.
RoiRecord recordOf(const ROI &roi, const QString &name = QString());

/// @brief The ROI an ROI record holds, drawn at zoom ratio `ratio`: a rectangle with the record's corners
/// (real when the record says so), a polygon with its vertices. Null for a line.
std::unique_ptr<ROI> makeRoi(const RoiRecord &record, int ratio);

} // namespace core
