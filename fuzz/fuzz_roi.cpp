// ROI file parser: any bytes give a rectangle of two corners, a polygon of one vertex per line after the
// first, another kind with nothing in it, or a refusal with its reason, nothing else. What it reads is
// written again by the writer and read back unchanged.

#include "FuzzChecks.h"
#include "roi/RoiFile.h"

#include <QByteArray>
#include <QPointF>
#include <QVector>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

using core::RoiFileContent;
using core::RoiFileRefusal;

// Lines as the parser counts them: LF, CR LF and CR each end one; a line end at the end starts none.
int countLines(const QByteArray &bytes)
{
    int lines = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        ++lines;
        while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
            ++i;
        if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n')
            ++i;
    }
    return lines;
}

void checkShape(const RoiFileContent &c, const QByteArray &bytes)
{
    if (c.refused()) {
        fuzzcheck::require(c.refusal != RoiFileRefusal::Unreadable,
                           "a refusal of bytes has a reason of the bytes");
        fuzzcheck::require(!c.kind, "a refused file holds no kind");
        fuzzcheck::require(c.points.isEmpty(), "a refused file gives no points");
        fuzzcheck::require(c.line >= 0 && c.line <= countLines(bytes), "a refusal names a line of the file");
        return;
    }
    if (!c.kind) {
        fuzzcheck::require(c.points.isEmpty(), "another kind gives nothing and no refusal");
        return;
    }
    switch (*c.kind) {
    case ROIType::Rectangle:
        fuzzcheck::require(bytes.startsWith("Rectangle"), "a rectangle file starts with its kind");
        fuzzcheck::require(c.points.size() == 2, "a rectangle has two corners");
        break;
    case ROIType::Polygon:
        fuzzcheck::require(bytes.startsWith("Polygon"), "a polygon file starts with its kind");
        fuzzcheck::require(c.points.size() == countLines(bytes) - 1, "a polygon has one vertex per line");
        fuzzcheck::require(c.points.size() >= 2, "a polygon file has at least two vertices");
        break;
    }
}

/// A layer just large enough for every vertex holds a polygon exactly when no coordinate is negative.
void checkPolygonFits(const RoiFileContent &content)
{
    constexpr int top = std::numeric_limits<int>::max();
    int columns = 1;
    int rows = 1;
    bool negative = false;
    bool atTop = false;
    for (const QPoint &p : content.points) {
        negative = negative || p.x() < 0 || p.y() < 0;
        atTop = atTop || p.x() == top || p.y() == top;
        if (!atTop) {
            columns = std::max(columns, p.x() + 1);
            rows = std::max(rows, p.y() + 1);
        }
    }
    if (!atTop)
        fuzzcheck::require(core::fitsLayer(content, columns, rows) == !negative,
                           "a polygon fits a layer that holds its vertices unless one is negative");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > static_cast<std::size_t>(core::kRoiFileMaxBytes) + 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const RoiFileContent content = core::parseRoiFile(bytes);
    checkShape(content, bytes);
    if (!content.kind)
        return 0;

    // Written again and read back: the same kind and the same points.
    const ROIType kind = *content.kind;
    QVector<QPointF> points;
    for (const QPoint &p : content.points)
        points.append(QPointF(p));
    const RoiFileContent again = core::parseRoiFile(core::roiFileText(kind, points));
    fuzzcheck::require(again.kind == content.kind && again.points == content.points,
                       "the writer's text reads back as what was read");

    switch (kind) {
    case ROIType::Rectangle:
        break;
    case ROIType::Polygon:
        checkPolygonFits(content);
        break;
    }
    return 0;
}
