#include "roi/RoiFile.h"

#include "base/Rounding.h"
#include "image/OnLayer.h"

#include <QFile>
#include <QIODevice>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

/// The lines of a text, each without its line end (LF, CR LF or CR). A line end after the last line
/// starts no further line.
class Lines {
public:
    explicit Lines(std::string_view text) : text(text) {}

    /// The next line; false when there is none.
    bool next(std::string_view &line)
    {
        if (pos >= text.size())
            return false;
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        return true;
    }

private:
    std::string_view text;
    std::size_t pos = 0;
};

/// Printable ASCII and tab; line ends are taken apart before.
bool isTextByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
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
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(*v);
    return true;
}

/// The text of a coordinate: truncated toward zero, never "-0".
QByteArray wholeText(double v)
{
    const double t = std::trunc(v) + 0.0;
    constexpr double limit = 9223372036854775808.0; // 2^63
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
        Lines lines(text);
        std::string_view line;
        while (lines.next(line)) {
            ++lineCount;
            if (static_cast<qint64>(line.size()) > kRoiFileMaxLine)
                return refused(RoiFileRefusal::LineTooLong, lineCount);
        }
    }
    if (lineCount < 3)
        return refused(RoiFileRefusal::TooFewLines);

    // Then the lines that are used, each checked for text before it is read.
    Lines lines(text);
    std::string_view line;
    lines.next(line);
    if (!std::all_of(line.begin(), line.end(), isTextByte))
        return refused(RoiFileRefusal::NotText, 1);
    const std::string_view kind = line.substr(0, line.find(','));
    RoiFileContent content;
    if (kind == roiTypeName(ROIType::Rectangle)) {
        content.kind = RoiFileKind::Rectangle;
    } else if (kind == roiTypeName(ROIType::Polygon)) {
        content.kind = RoiFileKind::Polygon;
    } else {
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
        return p.size() == 2 && p[0].x() >= 0 && p[0].y() >= 0 && p[1].x() < columns && p[1].y() < rows;
    case RoiFileKind::Polygon:
        for (const QPoint &v : p)
            if (!onLayer(v.x(), v.y(), columns, rows))
                return false;
        return true;
    default:
        return true;
    }
}

RoiFileContent readRoiFile(const QString &path)
{
    auto unreadable = [](bool opening) {
        const int error = errno;
        RoiFileContent c = refused(RoiFileRefusal::Unreadable);
        c.systemError = error;
        c.openFailed = opening;
        return c;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return unreadable(true);
    if (!S_ISREG(st.st_mode))
        return refused(RoiFileRefusal::NotRegularFile);
    // Opened without waiting, and looked at again: the name may stand for a pipe by now.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unreadable(true);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return unreadable(true);
    if (!S_ISREG(st.st_mode))
        return refused(RoiFileRefusal::NotRegularFile);
    if (st.st_size > kRoiFileMaxBytes)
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
        const qint64 want = std::min(piece, kRoiFileMaxBytes + 1 - start);
        bytes.resize(static_cast<int>(start + want));
        const ssize_t got = ::read(fd, bytes.data() + start, static_cast<std::size_t>(want));
        if (got < 0 && errno == EINTR) {
            bytes.resize(static_cast<int>(start));
            continue;
        }
        if (got < 0)
            return unreadable(false);
        bytes.resize(static_cast<int>(start + got));
        if (got == 0)
            break;
        for (qint64 i = start; i < start + got; ++i) {
            const char c = bytes[static_cast<int>(i)];
            if (c == '\r' || c == '\n') {
                if (c == '\r' || !afterCr)
                    ++line;
                afterCr = c == '\r';
                lineLength = 0;
            } else {
                afterCr = false;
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
    const QByteArray text = roiFileText(kind, points);
    return saveFile(
        path, [&text](QIODevice &device) { return device.write(text) == text.size(); }, wrap);
}

} // namespace core
