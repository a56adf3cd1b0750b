/*
 * Reads and writes the text of a single ROI. Reading runs from readRoiFile, which limits size and
 * line length while the bytes arrive, to parseRoiFile, which applies the limits again and then
 * takes the lines apart. A failure at any stage comes back as content of kind Refused with its
 * reason. Whether the shape lies on a layer is not part of parsing: the caller asks fitsLayer
 * afterwards. Saving builds the complete text first and then hands it to saveBytes.
 */
#include "roi/RoiFile.h"

#include "base/BoundedRead.h"
#include "base/Rounding.h"
#include "base/TextLines.h"
#include "image/OnLayer.h"

#include <QFile>
#include <QIODevice>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace core {

namespace {

/// Printable ASCII and tab; line ends are taken apart before.
bool isTextByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up fail this test, so accented letters in UTF-8 are not text here.
    return (u >= 0x20 && u <= 0x7e) || u == '\t';
}

RoiFileContent refused(RoiFileRefusal why, int line = 0)
{
    RoiFileContent c;
    c.kind = RoiFileKind::Refused;
    c.refusal = why;
    c.line = line;
    return c;
}

/// One coordinate: a whole number of the 32-bit range, blanks around it ignored.
bool readCoordinate(std::string_view field, int &out)
{
    const std::optional<std::int64_t> v = parseWholeNumber(field);
    // The range is checked in 64 bits before narrowing, so 2147483648 is refused and does not wrap
    // to a negative number. `out` is written only on success.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(*v);
    return true;
}

/// The text of a coordinate: truncated toward zero, never "-0".
QByteArray wholeText(double v)
{
    // Truncating -0.4 gives -0.0; adding +0.0 turns that into +0.0, while -3.7 stays -3.
    const double t = std::trunc(v) + 0.0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Both limits are exclusive because the cast to qlonglong is defined only within its range.
    // Larger values are formatted as doubles without decimals.
    if (t > -limit && t < limit)
        return QByteArray::number(static_cast<qlonglong>(t));
    return QByteArray::number(t, 'f', 0);
}

} // namespace

const char *roiFileLineEnd()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

QByteArray roiFileText(ROIType kind, const QVector<QPointF> &points)
{
    const char *const end = roiFileLineEnd();
    const char *const separator = kind == ROIType::Rectangle ? " , " : ",";
    QByteArray text(roiTypeName(kind));
    text += end;
    // 16 bytes per point is only an estimate to save reallocations; longer text still grows the
    // array.
    text.reserve(text.size() + points.size() * 16);
    for (const QPointF &p : points) {
        text += wholeText(p.x());
        text += separator;
        text += wholeText(p.y());
        text += end;
    }
    return text;
}

RoiFileContent parseRoiFile(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return refused(RoiFileRefusal::Empty);
    if (bytes.size() > kRoiFileMaxBytes)
        return refused(RoiFileRefusal::TooLarge);
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    // The whole file first: its lines and their lengths.
    int lineCount = 0;
    {
        TextLines lines(text);
        std::string_view line;
        while (lines.next(line)) {
            ++lineCount;
            if (static_cast<qint64>(line.size()) > kRoiFileMaxLine)
                return refused(RoiFileRefusal::LineTooLong, lineCount);
        }
    }
    // This comes before the kind is looked at, so a polygon needs at least two vertices, and a
    // short file of another kind is refused too, not reported as OtherKind.
    if (lineCount < 3)
        return refused(RoiFileRefusal::TooFewLines);

    // Then the lines that are used, each checked for text before it is read.
    TextLines lines(text);
    std::string_view line;
    lines.next(line);
    if (!std::all_of(line.begin(), line.end(), isTextByte))
        return refused(RoiFileRefusal::NotText, 1);
    // Without a comma, find gives npos and the whole line is the kind. "Rectangle,5" counts as
    // Rectangle, but "Rectangle " with a trailing blank matches neither name.
    const std::string_view kind = line.substr(0, line.find(','));
    RoiFileContent content;
    if (kind == roiTypeName(ROIType::Rectangle)) {
        content.kind = RoiFileKind::Rectangle;
    } else if (kind == roiTypeName(ROIType::Polygon)) {
        content.kind = RoiFileKind::Polygon;
    } else {
        // `refusal` stays None here although there are no points, so callers must go by `kind`.
        content.kind = RoiFileKind::OtherKind;
        return content;
    }
    // A rectangle reads its two corners and ignores the rest; a polygon takes every further line. Each
    // corner or vertex is the first two fields of its line.
    const int last = content.kind == RoiFileKind::Rectangle ? 3 : lineCount;
    content.points.reserve(last - 1);
    for (int number = 2; number <= last && lines.next(line); ++number) {
        if (!std::all_of(line.begin(), line.end(), isTextByte))
            return refused(RoiFileRefusal::NotText, number);
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            return refused(RoiFileRefusal::TooFewFields, number);
        // For "3 , 4,9" the first field is "3 " and `rest` is " 4,9", of which only " 4" is read.
        const std::string_view rest = line.substr(comma + 1);
        int x = 0;
        int y = 0;
        if (!readCoordinate(line.substr(0, comma), x) || !readCoordinate(rest.substr(0, rest.find(',')), y))
            return refused(RoiFileRefusal::NotWholeNumber, number);
        content.points.append(QPoint(x, y));
    }
    return content;
}

bool fitsLayer(const RoiFileContent &content, int columns, int rows)
{
    const QVector<QPoint> &p = content.points;
    switch (content.kind) {
    case RoiFileKind::Rectangle:
        // The second corner is exclusive of the layer size: with 10 columns and 10 rows, 9,9 fits
        // and 10,10 does not. The overload for RoiRecord accepts 10,10.
        return p.size() == 2 && p[0].x() >= 0 && p[0].y() >= 0 && p[1].x() < columns && p[1].y() < rows;
    case RoiFileKind::Polygon:
        for (const QPoint &v : p)
            if (!onLayer(v.x(), v.y(), columns, rows))
                return false;
        return true;
    // OtherKind and Refused pass as well, so a true result says something about placement only
    // after `kind` has been checked.
    default:
        return true;
    }
}

RoiFileContent readRoiFile(const QString &path)
{
    auto unreadable = [](bool opening, int error) {
        RoiFileContent c = refused(RoiFileRefusal::Unreadable);
        c.systemError = error;
        c.openFailed = opening;
        return c;
    };
    RegularFile file(path);
    if (file.status() == BoundedReadStatus::NotRegularFile)
        return refused(RoiFileRefusal::NotRegularFile);
    if (file.status() != BoundedReadStatus::Ok)
        return unreadable(true, file.systemError());
    if (file.size() > kRoiFileMaxBytes)
        return refused(RoiFileRefusal::TooLarge);

    // Read in pieces, one byte beyond the limit at most, watching the length of the current line. The
    // size above may be out of date (a file that grows), so the limit is kept here too.
    constexpr qint64 piece = 64 * 1024;
    QByteArray bytes;
    qint64 lineLength = 0;
    int line = 1;
    bool afterCr = false;
    while (bytes.size() <= kRoiFileMaxBytes) {
        const qint64 start = bytes.size();
        // With exactly 16 MB read, `want` is 1: that extra byte, if there is one, proves the file
        // too large without reading further.
        const qint64 want = std::min(piece, kRoiFileMaxBytes + 1 - start);
        // The array grows before the read so that there is room to write into, and is cut back to
        // what arrived afterwards, since a read may deliver less than asked for.
        bytes.resize(static_cast<int>(start + want));
        const qint64 got = file.read(bytes.data() + start, want);
        if (got < 0)
            return unreadable(false, file.systemError());
        bytes.resize(static_cast<int>(start + got));
        if (got == 0)
            break;
        for (qint64 i = start; i < start + got; ++i) {
            const char c = bytes[static_cast<int>(i)];
            if (c == '\r' || c == '\n') {
                // CR LF counts as one line end: the CR raises `line` and the LF after it does not.
                // `afterCr` outlives each piece, so a pair split between two pieces is still
                // counted once.
                if (c == '\r' || !afterCr)
                    ++line;
                afterCr = c == '\r';
                lineLength = 0;
            } else {
                afterCr = false;
                // `lineLength` also carries over from piece to piece, so a line spanning many of
                // them is stopped as soon as it passes the limit.
                if (++lineLength > kRoiFileMaxLine)
                    return refused(RoiFileRefusal::LineTooLong, line);
            }
        }
    }
    if (bytes.size() > kRoiFileMaxBytes)
        return refused(RoiFileRefusal::TooLarge);
    return parseRoiFile(bytes);
}

SaveStatus saveRoiFile(const QString &path, ROIType kind, const QVector<QPointF> &points,
                       const DeviceWrapper &wrap)
{
    return saveBytes(path, roiFileText(kind, points), wrap);
}

} // namespace core
