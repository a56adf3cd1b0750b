#pragma once

// The rows of the Results window and of `tarvex measure`: one row per image, layer and ROI with the
// ROI's area, the minimum, mean, sample standard deviation, maximum and exact sum of its values, the mean
// position of its pixels, the intensity-weighted centre, the background level and the mean minus the
// background. Both read their numbers from the functions here, so that they cannot differ.
//
// A pixel's position is its column x and row y in the layer (original pixels), the numbers the ROI tables
// and the pointer position use; the centre of its square lies at (x + 0.5, y + 0.5).

#include "roi/ROI.h"
#include "stats/Statistics.h"
#include "stats/TableRows.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class MeasurementModel;

namespace core {

/// @brief The statistics of the values of one ROI on one layer. Sums are exact, and every derived number is
/// its exact value rounded once to the nearest double (halves to even).
struct RoiLayerStats {
    /// 0 for a shape without pixels (a rectangle with its corners the wrong way round): its sum is 0, and
    /// none of the other numbers has a value.
    std::int64_t count = 0;
    std::int64_t min = 0;
    std::int64_t max = 0;
    Int128 sum = 0;
    /// sum / count.
    double mean = 0;
    /// The sample standard deviation, sqrt((count * sum of squares - sum^2) / (count * (count - 1))),
    /// the bracket formed exactly in integers; none for fewer than two values.
    std::optional<double> sd;
    /// The mean position of the pixels' centres: the mean of x + 0.5 and of y + 0.5.
    double centroidX = 0;
    double centroidY = 0;
    /// sum(value * (x + 0.5)) / sum(value) and sum(value * (y + 0.5)) / sum(value); none when the sum is 0.
    std::optional<double> weightedX;
    std::optional<double> weightedY;
    /// (sum - background * count) / count; none without a background.
    std::optional<double> meanMinusBackground;
};

/// @brief The statistics of `values`, the list `roi` holds for one layer, sampled from `region` (a
/// rectangle's block of columns [0] .. [2] - 1 and rows [1] .. [3] - 1, read column by column; a polygon
/// lists its own pixels and needs none). None when the values do not match the positions (an unsampled
/// ROI); a shape without pixels gives count 0.
std::optional<RoiLayerStats> roiLayerStats(const std::vector<std::int64_t> &values, const ROI &roi,
                                           const std::optional<ROI::Region> &region,
                                           std::optional<std::int64_t> background);

/// @brief Calls `f(k, x, y)` for every value k of a list sampled as roiLayerStats describes, with its
/// pixel's column x and row y. Returns false, calling nothing, when `count` values do not match.
template <typename F>
bool forEachPosition(std::size_t count, const ROI &roi, const std::optional<ROI::Region> &region, F &&f);

/// @brief One row of the results.
struct ResultRow {
    QString file;
    int layer = 0; ///< counted from 0; shown and written from 1
    int roi = 0;   ///< the ROI's ID
    ROIType kind = ROIType::Rectangle;
    /// The ROI table's Area: a rectangle's width x height, a polygon's pixel count.
    std::int64_t area = 0;
    /// None when the ROI does not lie on the image or holds no values on the layer.
    std::optional<RoiLayerStats> stats;
    /// The background level; none when its text is no whole number.
    std::optional<std::int64_t> background;
};

/// @brief The row of ROI `roi` (`r`) on `layer` of the image `file`, without its statistics.
ResultRow resultRow(const QString &file, int layer, int roi, const ROI &r,
                    std::optional<std::int64_t> background);

/// @brief The column names, in order: file, layer, roi, kind, area, min, mean, sd, max, sum, centroid_x,
/// centroid_y, weighted_x, weighted_y, background, mean_minus_background.
QStringList resultColumns();

/// @brief The rows of every ROI of `model` on every layer of its stack, layer by layer and on each layer
/// ROI by ROI, from the lists the model holds (call sampleStale first); `file` names the image. An ROI that
/// does not lie on the image gets its row with the area only. The background is the model's text read as a
/// whole number.
std::vector<ResultRow> modelResultRows(const MeasurementModel &model, const QString &file);

/// @brief The cells of a row as the Results window shows them: whole numbers as qlonglong (a sum beyond
/// 64 bits as the text of its digits), decimal numbers as double rounded to 4 decimals (halves to even),
/// the kind as text, an invalid QVariant for a cell without a number.
Row resultCells(const ResultRow &row);

/// @brief The header line of the CSV, the column names separated by `separator`, ending in CR LF.
std::string resultHeader(char separator);

/// @brief Appends a row as one CSV line ending in CR LF (RFC 4180): whole numbers with all their digits,
/// decimal numbers as the shortest text that reads back as the same double (decimal point, never an
/// exponent), empty fields where there is no number, and the file name quoted (RFC 4180) when it holds the
/// separator, a quote, CR or LF.
void appendResultLine(std::string &out, const ResultRow &row, char separator);

/// @brief The header line of the per-pixel CSV: file, layer, roi, x, y, value, contrast, delta.
std::string pixelHeader(char separator);

/// @brief Appends one line per value of `values` (the list `roi` holds for `layer`, sampled from `region`)
/// with the pixel's position, the value, its contrast (the Pixel Statistics table's) and |value -
/// background|; contrast and delta are empty without a background. Nothing for values that do not match
/// the positions.
void appendPixelLines(std::string &out, const QString &file, int layer, int roiIndex, const ROI &roi,
                      const std::vector<std::int64_t> &values, const std::optional<ROI::Region> &region,
                      std::optional<std::int64_t> background, char separator);

/// @brief A CSV field: `text` as it is, or quoted with inner quotes doubled when it holds the separator, a
/// quote, CR or LF.
std::string csvText(const QString &text, char separator);

// ---------------------------------------------------------------------------------------------------------

template <typename F>
bool forEachPosition(std::size_t count, const ROI &roi, const std::optional<ROI::Region> &region, F &&f)
{
    const ROI::Positions at = roi.positionsOf(region);
    if (at.points) {
        const std::vector<QPoint> &pixels = *at.points;
        if (pixels.size() != count)
            return false;
        for (std::size_t k = 0; k < count; ++k)
            f(k, pixels[k].x(), pixels[k].y());
        return true;
    }
    if (!at.block)
        return false;
    const ROI::Region &r = *at.block;
    const std::int64_t cols = std::int64_t(r[2]) - r[0];
    const std::int64_t rows = std::int64_t(r[3]) - r[1];
    if (cols <= 0 || rows <= 0)
        return count == 0; // corners the wrong way round: no pixels
    if (static_cast<std::uint64_t>(cols * rows) != count)
        return false;
    std::size_t k = 0;
    for (int x = r[0]; x < r[2]; ++x)
        for (int y = r[1]; y < r[3]; ++y)
            f(k++, x, y);
    return true;
}

} // namespace core
