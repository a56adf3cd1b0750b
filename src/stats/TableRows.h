#pragma once

// Widget-free contents of the ROI tables and the cross-section table: every function here returns the
// cells of one table row as QVariants (whole number -> qlonglong, decimal number -> double, text ->
// QString), so that the controller only has to wrap them in table items.

#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVector>

#include "stats/Statistics.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace core {

/// @brief One table row: one QVariant per column.
using Row = QVector<QVariant>;

/// @brief The text of a number cell, as the tables show it and the plot windows' CSV writes it: whole
/// numbers with all their digits; decimal numbers that are whole and below 2^63 in magnitude with all
/// their digits and no decimal point, other decimal numbers in the shortest form that reads back as the
/// same double. A null string for a cell that holds no number.
QString numberText(const QVariant &cell);

/// @brief The x pair or the y pair of an ROI in original coordinates.
/// `real` is set when the values are held as real numbers (a rectangle read from an ROI file) rather
/// than whole numbers; it only changes how the pair is written.
struct NumberPair {
    double a = 0;
    double b = 0;
    bool real = false;
};

/// @brief Text of a pair as the ROI tables show it, each value first rounded to one decimal (halves to
/// even). Whole numbers: "[ 3 15]", "[-1  5]". Real numbers: "[ 3. 15.]", "[ 3.5 15. ]", "[12.3  4.6]"
/// (at most one decimal, no trailing zero, integer parts right-aligned, fractions left-aligned).
/// A pair marked whole whose rounded values are not whole is written as a real pair, so that no
/// fraction is silently dropped. Negative zero is written without its sign.
QString pairText(const NumberPair &p);

/// @brief Rounds to n decimals (0 <= n <= 15) like core::roundDecimals (v * 10^n to the nearest whole
/// number, halves to even, divided by 10^n), except where the double is too coarse to hold any digit at
/// the n-th decimal: there the exact rounding of v lies within half a unit in the last place of v, so v
/// itself is the result, whereas the multiplication and division would drift by a unit
/// (roundDecimals(1e20, 3) is 99999999999999983616).
double roundDecimalsNoDrift(double v, int n);

/// @brief Geometry of one ROI as read from the ROI model.
struct RoiGeometry {
    double width = 0;
    double height = 0;
    NumberPair x;
    NumberPair y;
    double area = 0;
};

/// @brief The six cells "ID", "Width", "Height", "X", "Y", "Area" of the two ROI list tables.
/// @param wholeWidth false for the table on the View tab (width and height as decimal numbers), true
/// for the one on the Statistics tab (width and height truncated toward zero to whole numbers).
Row roiListRow(int index, const RoiGeometry &g, bool wholeWidth);

/// @brief The six cells of the ROI statistics table: ID (= `position`), ROI (= `index`), minimum,
/// average rounded to 4 decimals, maximum and the background text unchanged.
/// @param values the ROI's values on the current layer; null when the ROI lies outside the image.
/// No values or outside: minimum, average and maximum are the whole number 0.
Row avgStatRow(int position, int index, const std::vector<std::int64_t> *values,
               const QString &backgroundText);
/// @brief The same row from the statistics of the values; nothing for no values or an ROI outside.
Row avgStatRow(int position, int index, const std::optional<Stats> &stats, const QString &backgroundText);

/// @brief Contrast of one pixel: background / value rounded to 3 decimals; exactly 1 for a value of 0.
double pixelContrast(std::int64_t background, std::int64_t value);

/// @brief The rows of the pixel statistics table, one per value in list order: position, ROI index,
/// value, contrast (pixelContrast) and delta |value - background|. A delta beyond the largest 64-bit
/// signed number (only possible when value and background lie near opposite ends of the 64-bit range)
/// is shown as that largest number.
std::vector<Row> pixelStatRows(int index, const std::vector<std::int64_t> &values, std::int64_t background);

/// @brief The six cells of the cross-section table: ID as the text of its digits, the coordinates
/// "[(x1,y1),(x2,y2)]", the length truncated toward zero, then minimum, average rounded to 4 decimals and
/// maximum of `samples`. Without samples the last three cells are left empty (invalid QVariants).
Row crossSectionRow(int index, QPoint o1, QPoint o2, double length, const std::vector<std::int64_t> &samples);

} // namespace core
