// ROI set parser: any bytes give records of the three kinds with the points their kind holds, or a refusal
// with its reason and a line of the file, nothing else. What it reads is written again by the writer and
// read back bit for bit.

#include "FuzzChecks.h"
#include "roi/RoiSet.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using core::RoiRecord;
using core::RoiRecordKind;
using core::RoiSetContent;
using core::RoiSetRefusal;

// Counts lines ended by LF alone; a CR is an ordinary byte here. The inner loop stops on the LF
// and the outer increment steps past it, so an LF at the very end starts no further line: "a\nb"
// gives 2, "a\n" gives 1 and empty input gives 0.
int countLines(const QByteArray &bytes)
{
    int lines = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        ++lines;
        while (i < bytes.size() && bytes[i] != '\n')
            ++i;
    }
    return lines;
}

// Compares representations, not values: 0.0 and -0.0 are equal under == but differ here, so a sign
// lost on the way through the text is caught.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Aborts unless the point count suits the kind and the coordinates suit realCorners. It runs
// before the set is written out again, so the round trip starts from records already known to be
// well formed.
void checkRecord(const RoiRecord &r)
{
    const int n = r.points.size();
    switch (r.kind) {
    case RoiRecordKind::Rectangle:
        fuzzcheck::require(n == 2, "a rectangle has two corners");
        break;
    case RoiRecordKind::Polygon:
        fuzzcheck::require(n >= 1, "a polygon has a vertex");
        break;
    case RoiRecordKind::Line:
        fuzzcheck::require(n == 2, "a line has two ends");
        break;
    }
    fuzzcheck::require(r.kind == RoiRecordKind::Rectangle || !r.realCorners,
                       "only rectangles have real corners");
    for (const QPointF &p : r.points) {
        fuzzcheck::require(std::isfinite(p.x()) && std::isfinite(p.y()), "coordinates are finite");
        // Real corners need only be finite. The bound is 2^31 because the lowest 32-bit integer,
        // -2147483648, has that absolute value and must pass.
        if (!r.realCorners)
            fuzzcheck::require(p.x() == std::trunc(p.x()) && std::abs(p.x()) <= 2147483648.0 &&
                                   p.y() == std::trunc(p.y()) && std::abs(p.y()) <= 2147483648.0,
                               "whole coordinates are whole numbers of 32 bits");
    }
    // The placement rule answers for every record, on a layer of any size.
    (void)core::fitsLayer(r, 1024, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // One byte above the limit is still let through, so the parser's answer to an oversized input
    // is exercised too.
    if (size > static_cast<std::size_t>(core::kRoiSetMaxBytes) + 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const RoiSetContent content = core::parseRoiSet(bytes);
    if (content.refusal != RoiSetRefusal::None) {
        fuzzcheck::require(content.refusal != RoiSetRefusal::Unreadable,
                           "a refusal of bytes has a reason of the bytes");
        fuzzcheck::require(content.records.isEmpty(), "a refused file gives no records");
        fuzzcheck::require(content.line >= 0 && content.line <= countLines(bytes),
                           "a refusal names a line of the file");
        fuzzcheck::require(!core::roiSetRefusalText(content).isEmpty(), "a refusal has a text");
        return 0;
    }
    fuzzcheck::require(content.line == 0, "a set read names no line");
    fuzzcheck::require(bytes.startsWith(core::kRoiSetHeader), "a set starts with its header");
    // The header takes one line, so a file of four lines can give at most three records.
    fuzzcheck::require(content.records.size() <= countLines(bytes) - 1, "one record per line");
    for (const RoiRecord &r : content.records)
        checkRecord(r);

    const RoiSetContent again = core::parseRoiSet(core::roiSetText(content.records));
    fuzzcheck::require(again.refusal == RoiSetRefusal::None, "the writer's text is read");
    fuzzcheck::require(again.records.size() == content.records.size(),
                       "the writer's text holds every record");
    // The equal sizes required above keep content.records[k] in range.
    for (int k = 0; k < again.records.size(); ++k) {
        const RoiRecord &a = again.records[k];
        const RoiRecord &b = content.records[k];
        bool same = a.kind == b.kind && a.name == b.name && a.realCorners == b.realCorners &&
                    a.points.size() == b.points.size();
        // Testing same first stops at the first difference, and skips the loop when the point
        // counts differ, so b.points is never indexed past its end.
        for (int i = 0; same && i < a.points.size(); ++i)
            same = sameBits(a.points[i].x(), b.points[i].x()) && sameBits(a.points[i].y(), b.points[i].y());
        fuzzcheck::require(same, "the writer's text reads back as what was read");
    }
    return 0;
}
