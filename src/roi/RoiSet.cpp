/*
 * Reads and writes ROI sets: a header line, then one shape per line with its kind, points and
 * optional quoted name. parseRoiSet checks line ends and header, then passes each further line to
 * readRecord; the first line refused discards the whole set, and its number travels with the
 * reason. roiSetText goes the other way, and its separators and name escapes must stay in step
 * with what readRecord accepts. roiSetRefusalText words the outcome for the user.
 */
#include "roi/RoiSet.h"

#include "base/BoundedRead.h"
#include "base/Rounding.h"
#include "base/TextLines.h"

#include <QTextCodec>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace core {

namespace {

// The header without its version, so that a set of a later version is still recognised as a set.
constexpr std::string_view kHeaderStart = "Tarvex ROI set";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// Printable ASCII and tab: the bytes of a line outside its name.
bool isTextByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u <= 0x7e) || u == '\t';
}

bool isControl(unsigned char u)
{
    return u < 0x20 || u == 0x7f;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isDigits(std::string_view s)
{
    // An empty string is refused, which is what rules out "-", ".5" and "5." in readNumber.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// A coordinate as written: a whole number, or a real one with digits on both sides of its point.
struct Number {
    double value = 0;
    bool real = false;
};

// BeyondRange means well written but too large to hold; readRecord reports it differently from
// NotNumber.
enum class NumberFault { None, NotNumber, BeyondRange };

NumberFault readNumber(std::string_view text, Number &out)
{
    // Only a minus is taken off. A plus stays in `body` and fails as a non-digit, so "+5" is no
    // number here.
    const std::string_view body = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    const std::size_t point = body.find('.');
    if (point == std::string_view::npos) {
        if (!isDigits(body))
            return NumberFault::NotNumber;
        // The form is settled before the size: 2147483648 is all digits and therefore BeyondRange,
        // while "12a" has already left as NotNumber.
        const std::optional<std::int64_t> v = parseWholeNumber(text);
        if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
            return NumberFault::BeyondRange;
        out = {static_cast<double>(*v), false};
        return NumberFault::None;
    }
    // The split is at the first point, so "1.2.3" leaves "2.3" as its second part and is refused.
    // Exponents fail in the same way.
    if (!isDigits(body.substr(0, point)) || !isDigits(body.substr(point + 1)))
        return NumberFault::NotNumber;
    double v = 0;
    // The conversion takes the original text with its sign and always expects '.', whatever the
    // locale.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return NumberFault::BeyondRange;
    out = {v, true};
    return NumberFault::None;
}

/// Whether `bytes` are UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool isUtf8(const QByteArray &bytes, QString &text)
{
    QTextCodec *const codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // `remainingChars` catches a multi-byte character cut off at the end, which is not counted as
    // invalid.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

/// Reads one line after the header into `record`; returns the refusal, None when it is a record.
RoiSetRefusal readRecord(std::string_view line, RoiRecord &record)
{
    // `pos` is shared by both lambdas and the code below, and only moves forward.
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
    };
    // The fields before the name: printable ASCII up to the next blank.
    auto field = [&]() {
        const std::size_t start = pos;
        // A quote ends a field as well, so in 3,4"a" the point is still read and the joined name
        // is noticed further down.
        while (pos < line.size() && !isBlank(line[pos]) && line[pos] != '"')
            ++pos;
        return line.substr(start, pos - start);
    };

    skipBlanks();
    // A line of blanks alone counts as empty too.
    if (pos == line.size())
        return RoiSetRefusal::EmptyLine;
    const std::string_view kind = field();
    if (kind == recordKindName(RoiRecordKind::Rectangle))
        record.kind = RoiRecordKind::Rectangle;
    else if (kind == recordKindName(RoiRecordKind::Polygon))
        record.kind = RoiRecordKind::Polygon;
    else if (kind == recordKindName(RoiRecordKind::Line))
        record.kind = RoiRecordKind::Line;
    else
        return std::all_of(kind.begin(), kind.end(), isTextByte) ? RoiSetRefusal::UnknownKind
                                                                 : RoiSetRefusal::NotText;

    int realNumbers = 0;
    int wholeNumbers = 0;
    for (;;) {
        const std::size_t before = pos;
        skipBlanks();
        if (pos == line.size() || line[pos] == '"')
            break;
        if (pos == before)
            return RoiSetRefusal::BadPoint; // a point joined to the field before it
        const std::string_view point = field();
        if (!std::all_of(point.begin(), point.end(), isTextByte))
            return RoiSetRefusal::NotText;
        // The split is at the first comma, so "1,2,3" leaves "2,3" for y, which is no number.
        const std::size_t comma = point.find(',');
        if (comma == std::string_view::npos)
            return RoiSetRefusal::BadPoint;
        Number x;
        Number y;
        const NumberFault fx = readNumber(point.substr(0, comma), x);
        const NumberFault fy = readNumber(point.substr(comma + 1), y);
        if (fx == NumberFault::NotNumber || fy == NumberFault::NotNumber)
            return RoiSetRefusal::BadPoint;
        // readNumber sets `real` only on success. Thus 3,99999999999 gives NotWholeNumber, but
        // 3.5,99999999999 gives BadPoint, as its point is not meant as whole.
        if (fx == NumberFault::BeyondRange || fy == NumberFault::BeyondRange)
            return x.real || y.real ? RoiSetRefusal::BadPoint : RoiSetRefusal::NotWholeNumber;
        // Coordinates are counted, not points, so a mixture within one point, such as 1.5,2, is
        // noticed as well.
        realNumbers += int(x.real) + int(y.real);
        wholeNumbers += int(!x.real) + int(!y.real);
        record.points.append(QPointF(x.value, y.value));
    }

    const int count = record.points.size();
    // A polygon needs at least one vertex; a rectangle or line needs exactly two points.
    if (record.kind == RoiRecordKind::Polygon ? count < 1 : count != 2)
        return RoiSetRefusal::PointCount;
    // Real numbers are for rectangles only, and then all four coordinates must have a decimal
    // point. The rectangle 1.5,2.0 4.5,6.0 passes; with 2 in place of 2.0 it is MixedNumbers.
    if (realNumbers > 0) {
        if (record.kind != RoiRecordKind::Rectangle)
            return RoiSetRefusal::NotWholeNumber;
        if (wholeNumbers > 0)
            return RoiSetRefusal::MixedNumbers;
        record.realCorners = true;
    }

    // The name is optional; `record.name` then stays empty.
    if (pos == line.size())
        return RoiSetRefusal::None;
    if (pos > 0 && !isBlank(line[pos - 1]))
        return RoiSetRefusal::BadName; // a name joined to the field before it
    // The name: from the quote after the points to the next unescaped quote.
    QByteArray name;
    // Steps over the opening quote, which the loop above stopped at.
    ++pos;
    for (;;) {
        if (pos >= line.size())
            return RoiSetRefusal::BadName;
        const char c = line[pos++];
        if (c == '"')
            break;
        // A control byte must be written as an escape; a raw tab inside the quotes refuses the
        // line.
        if (isControl(static_cast<unsigned char>(c)))
            return RoiSetRefusal::BadName;
        if (c != '\\') {
            name += c;
            continue;
        }
        if (pos >= line.size())
            return RoiSetRefusal::BadName;
        const char e = line[pos++];
        if (e == '\\' || e == '"') {
            // The length is tested first, because both digits are read directly from the line.
            name += e;
        } else if (e == 'x' && pos + 2 <= line.size() && hexDigit(line[pos]) >= 0 &&
                   hexDigit(line[pos + 1]) >= 0) {
            const auto u = static_cast<unsigned char>(hexDigit(line[pos]) * 16 + hexDigit(line[pos + 1]));
            // Only control bytes may be written in hex: \x09 gives 9, a tab, but \x41 gives 65,
            // the letter A, and is refused.
            if (!isControl(u))
                return RoiSetRefusal::BadName;
            name += static_cast<char>(u);
            pos += 2;
        } else {
            return RoiSetRefusal::BadName;
        }
    }
    // UTF-8 is checked only once the name is complete, since one character may span several of the
    // bytes gathered above.
    if (!isUtf8(name, record.name))
        return RoiSetRefusal::BadName;
    // Blanks may follow the closing quote, but nothing else.
    skipBlanks();
    return pos == line.size() ? RoiSetRefusal::None : RoiSetRefusal::TextAfterName;
}

RoiSetContent refused(RoiSetRefusal why, int line = 0)
{
    RoiSetContent c;
    c.refusal = why;
    c.line = line;
    return c;
}

/// A whole-number coordinate: truncated toward zero, never "-0".
void putWhole(QByteArray &out, double v)
{
    // The text has no decimal point, and that alone makes readNumber take the coordinate as whole.
    out += QByteArray::number(static_cast<qlonglong>(truncClamped<qint64>(v)));
}

void putReal(QByteArray &out, double v)
{
    char buffer[kShortestDecimalMax];
    // The returned pointer marks the end of the digits, so its distance from `buffer` is the
    // length to append.
    out.append(buffer, static_cast<int>(putShortestDecimal(buffer, v, '.') - buffer));
}

void putName(QByteArray &out, const QString &name)
{
    static const char hex[] = "0123456789ABCDEF";
    // The blank is required: readRecord refuses a name that touches the field before it.
    out += " \"";
    for (const char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (isControl(u)) {
            out += "\\x";
            // The high four bits come first: 0x7F gives 7 and 15, written \x7F. Bytes of 0x80 and
            // up are not control bytes and go out unchanged as UTF-8.
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

bool looksLikeRoiSet(const QByteArray &head)
{
    // This compares the start only and leaves version and records to parseRoiSet. The raw data is
    // not copied, which is fine as the constant outlives the call.
    return head.startsWith(QByteArray::fromRawData(kHeaderStart.data(), int(kHeaderStart.size())));
}

QByteArray roiSetText(const QVector<RoiRecord> &records)
{
    QByteArray text(kRoiSetHeader);
    // Lines end in LF on every platform, unlike those of the single ROI file.
    text += '\n';
    for (const RoiRecord &r : records) {
        text += recordKindName(r.kind);
        // `realCorners` counts for rectangles alone. Polygons and lines are written whole even if
        // it is set, as the reader refuses real numbers in them.
        const bool real = r.kind == RoiRecordKind::Rectangle && r.realCorners;
        for (const QPointF &p : r.points) {
            text += ' ';
            real ? putReal(text, p.x()) : putWhole(text, p.x());
            text += ',';
            real ? putReal(text, p.y()) : putWhole(text, p.y());
        }
        if (!r.name.isEmpty())
            putName(text, r.name);
        text += '\n';
    }
    return text;
}

RoiSetContent parseRoiSet(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return refused(RoiSetRefusal::Empty);
    if (bytes.size() > kRoiSetMaxBytes)
        return refused(RoiSetRefusal::TooLarge);
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    // Lines end in LF or CR LF; a CR elsewhere is no text.
    for (std::size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1))
        if (i + 1 >= text.size() || text[i + 1] != '\n') {
            int line = 1;
            for (std::size_t k = 0; k < i; ++k)
                line += text[k] == '\n';
            return refused(RoiSetRefusal::NotText, line);
        }

    TextLines lines(text);
    std::string_view line;
    lines.next(line);
    if (line != kRoiSetHeader) {
        // A version is taken only if a blank and at least one more character follow the fixed
        // start; "Tarvex ROI set 12" gives "12". Otherwise it is empty.
        const std::string_view version = line.substr(0, kHeaderStart.size()) == kHeaderStart &&
                                                 line.size() > kHeaderStart.size() + 1 &&
                                                 line[kHeaderStart.size()] == ' '
                                             ? line.substr(kHeaderStart.size() + 1)
                                             : std::string_view();
        // isDigits comes first because it refuses an empty string, which `version[0]` must not be
        // applied to. Versions such as "0" or "02" are not newer ones but make the file no set.
        const bool newer = isDigits(version) && version[0] != '0' && version != "1";
        return refused(newer ? RoiSetRefusal::NewerVersion : RoiSetRefusal::NotASet, 1);
    }

    RoiSetContent content;
    for (int number = 2; lines.next(line); ++number) {
        // A fresh record for each line, since readRecord appends points and sets `realCorners`
        // without clearing what was there.
        RoiRecord record;
        const RoiSetRefusal why = readRecord(line, record);
        if (why != RoiSetRefusal::None)
            return refused(why, number);
        content.records.append(std::move(record));
    }
    // A header with no lines after it gives a set without records, not a refusal.
    return content;
}

RoiSetContent readRoiSet(const QString &path)
{
    return parseBounded(path, kRoiSetMaxBytes, parseRoiSet, [](BoundedReadStatus why) {
        // Apart from excess size, every failure to read, such as a path that is no regular file,
        // is reported as Unreadable.
        return refused(why == BoundedReadStatus::TooLarge ? RoiSetRefusal::TooLarge
                                                          : RoiSetRefusal::Unreadable);
    });
}

SaveStatus saveRoiSet(const QString &path, const QVector<RoiRecord> &records, const DeviceWrapper &wrap)
{
    return saveBytes(path, roiSetText(records), wrap);
}

QString roiSetRefusalText(const RoiSetContent &content)
{
    // Prepared for all cases, though refusals of the whole file do not use it. The phrases lack a
    // subject, so the caller puts one, such as the file name, in front.
    const QString line = QString::number(content.line);
    switch (content.refusal) {
    case RoiSetRefusal::None:
        break;
    case RoiSetRefusal::Unreadable:
        return QStringLiteral("cannot be read");
    case RoiSetRefusal::Empty:
        return QStringLiteral("is empty");
    case RoiSetRefusal::TooLarge:
        // The size is written out here, so it must be changed together with kRoiSetMaxBytes.
        return QStringLiteral("is larger than an ROI set file may be (64 MB)");
    case RoiSetRefusal::NotASet:
        return QStringLiteral("does not begin with the line \"%1\"").arg(QLatin1String(kRoiSetHeader));
    case RoiSetRefusal::NewerVersion:
        return QStringLiteral("is an ROI set of a later version than this Tarvex reads");
    case RoiSetRefusal::NotText:
        return QStringLiteral("has a byte that is not text in line %1").arg(line);
    case RoiSetRefusal::EmptyLine:
        return QStringLiteral("has an empty line %1").arg(line);
    case RoiSetRefusal::UnknownKind:
        return QStringLiteral("has a kind other than Rectangle, Polygon and Line in line %1").arg(line);
    case RoiSetRefusal::BadPoint:
        return QStringLiteral("has a point that is not x,y in line %1").arg(line);
    case RoiSetRefusal::NotWholeNumber:
        return QStringLiteral("has a coordinate that is not a whole number of 32 bits in line %1").arg(line);
    case RoiSetRefusal::MixedNumbers:
        return QStringLiteral("has a rectangle with whole and real coordinates in line %1").arg(line);
    case RoiSetRefusal::PointCount:
        return QStringLiteral("has a shape with the wrong number of points in line %1").arg(line);
    case RoiSetRefusal::BadName:
        return QStringLiteral("has a name that is not written as a set writes names in line %1").arg(line);
    case RoiSetRefusal::TextAfterName:
        return QStringLiteral("has text after the name in line %1").arg(line);
    }
    // None and values outside the enum end here, so callers should ask for a text only after a
    // refusal.
    return QStringLiteral("is no ROI set");
}

} // namespace core
