#pragma once

// The statistics export file of one ROI: for every layer its minimum, average and maximum with the
// background, then every pixel value with its contrast and delta, as ";"-separated lines ending in CRLF.
//
// Per layer n (counted from 1), with k the ROI index:
//   Layer n
//   ROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg
//   k;<min>;<average, 3 decimals>;<max>;<background text>
//   Single Pixels:
//   ID;Intensity;Contrast;Delta
//   p;v;<background / v, 3 decimals>;<|v - background|>      one line per value, p from 0
//   p;0;100;<background text>                                 for a value of 0
//
// A layer on which the ROI holds no values keeps its five lines, with the third one reading
// "k;;;;<background text>" (minimum, average and maximum left empty), and has no pixel lines.
//
// The background text is written in the system's default 8-bit encoding and quoted (with inner quotes
// doubled) when it holds ";", '"', CR or LF. The background as a number is that text read as a whole
// number; it is only needed for pixel values other than 0. When it is needed and the text is not a whole
// number, nothing at all is produced or written and the status says so, so that the caller can report it
// and leave any existing file untouched.

#include "base/SaveFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QIODevice;

namespace core {

/// @brief Outcome of an export.
enum class ExportStatus {
    Ok,
    BackgroundNotWholeNumber, ///< a pixel value other than 0 needs the background and the text is no number
    TooLarge,                 ///< the content does not fit into one QByteArray (exportStatistics only)
    OpenFailed,               ///< the file could not be opened for writing (nothing written)
    WriteFailed,              ///< writing failed part way
};

/// @brief Decimal text of a double as the export writes it: the shortest text that reads back as the
/// same double, in positional notation (never an exponent), with at least one digit after the separator
/// and a comma as the separator: 101,667; 87,5; 2,0; 0,001; -0,5; 100000000000000000000,0.
QByteArray decimalText(double v);

/// @brief decimalText of v rounded to 3 decimals, halves to even (roundDecimalsNoDrift(v, 3)).
QByteArray decimalText3(double v);

/// @brief True when the export can be produced with this background text: either it reads as a whole
/// number or no layer holds a value other than 0.
bool backgroundSufficient(const std::vector<std::vector<std::int64_t>> &pixels,
                          const QString &backgroundText);

/// @brief The whole content of the export file.
/// @param pixels one list of values per layer, in layer order; an ROI that was never sampled should be
/// passed as one empty list per layer so that every layer still gets its block.
/// @param status optional; receives Ok, BackgroundNotWholeNumber or TooLarge.
/// @return the bytes, or nothing when the background is needed but is not a whole number, or when the
/// content would exceed what a QByteArray holds (2 GB; use writeStatisticsFile for such exports).
std::optional<QByteArray> exportStatistics(int roiIndex, const std::vector<std::vector<std::int64_t>> &pixels,
                                           const QString &backgroundText, ExportStatus *status = nullptr);

/// @brief Streams the export content to an open device in chunks (no size limit). The background is
/// checked before the first byte is written. Returns Ok, BackgroundNotWholeNumber or WriteFailed.
ExportStatus writeStatistics(QIODevice &device, int roiIndex,
                             const std::vector<std::vector<std::int64_t>> &pixels,
                             const QString &backgroundText);

/// @brief Replaces the content of `fileName` with the export, streamed in chunks (the fast path for the
/// export command), as saveFile does: a failure leaves the old content in place. The background is
/// checked before the file is opened; `wrap` as for saveFile.
/// Returns Ok, BackgroundNotWholeNumber, OpenFailed or WriteFailed.
ExportStatus writeStatisticsFile(const QString &fileName, int roiIndex,
                                 const std::vector<std::vector<std::int64_t>> &pixels,
                                 const QString &backgroundText, const DeviceWrapper &wrap = {});

} // namespace core
