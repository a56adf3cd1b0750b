/*
 * Turns ImageJ's binary ROI bytes into records and records back into such bytes. Decoding runs
 * from the size and magic checks through the fixed header to a shape, a name and, for imported
 * shapes, a record; reading from a path uses the same decoder. Encoding first settles whole-number
 * bounds and vertices, refuses what 16 bits cannot hold, and then appends header, vertex offsets,
 * second header and name in file order. Failures travel as refusal values inside the results.
 * Reader checks no bounds itself, so a length test has to come before the reads it covers.
 */
#include "roi/ImageJRoi.h"

#include "base/BoundedRead.h"
#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace core {

namespace {

// Offsets in the header.
constexpr int kType = 6;
constexpr int kTop = 8;
constexpr int kLeft = 10;
constexpr int kBottom = 12;
constexpr int kRight = 14;
constexpr int kCount = 16;
// The four floats follow one another from here: x1 at 18, y1 at 22, x2 at 26, y2 at 30.
constexpr int kLineX1 = 18;
constexpr int kShapeSize = 36;
constexpr int kSubtype = 48;
constexpr int kOptions = 50;
constexpr int kArcSize = 54;
constexpr int kHeader2 = 60;
constexpr int kHeaderSize = 64;
// Offsets in the second header, and its size.
constexpr int kNameOffset = 16;
constexpr int kNameLength = 20;
constexpr int kHeader2Size = 64;

// One bit of the options word, tested with a mask, so other bits may be set beside it.
constexpr int kSubPixel = 128;
constexpr int kSubtypeText = 1;
// The version ImageJ writes today.
constexpr int kVersion = 228;

/// Big-endian numbers in bytes whose length the caller has checked.
class Reader {
public:
    // Keeps a bare pointer into the array, so the QByteArray has to outlive the Reader unchanged.
    explicit Reader(const QByteArray &bytes) : b(reinterpret_cast<const unsigned char *>(bytes.constData()))
    {
    }
    // The bytes are unsigned, so no sign spreads into the upper bits: FF FE gives 65534 here and
    // -2 through s16.
    std::uint16_t u16(qint64 at) const { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }
    std::int16_t s16(qint64 at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(qint64 at) const { return std::uint32_t(u16(at)) << 16 | u16(at + 2); }
    std::int32_t s32(qint64 at) const { return static_cast<std::int32_t>(u32(at)); }
    float f32(qint64 at) const
    {
        // Assembling the bits as an integer makes the result independent of the machine's byte
        // order; memcpy then reinterprets them within the aliasing rules.
        const std::uint32_t bits = u32(at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const unsigned char *b;
};

// Appends big-endian numbers to `bytes`. The put functions instead overwrite bytes already there,
// for offsets known only once later parts are placed.
class Writer {
public:
    // The mask also serves negative numbers: u16(-2) writes FF FE, which s16 reads back as -2.
    void u8(int v) { bytes += static_cast<char>(v & 0xff); }
    void u16(int v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<int>(v >> 16));
        u16(static_cast<int>(v & 0xffff));
    }
    void f32(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void zeros(int count) { bytes.append(count, '\0'); }
    void put16(int at, int v)
    {
        bytes[at] = static_cast<char>((v >> 8) & 0xff);
        bytes[at + 1] = static_cast<char>(v & 0xff);
    }
    void put32(int at, std::uint32_t v)
    {
        put16(at, static_cast<int>(v >> 16));
        put16(at + 2, static_cast<int>(v & 0xffff));
    }
    QByteArray bytes;
};

ImageJRoi refused(ImageJRefusal why)
{
    ImageJRoi r;
    r.refusal = why;
    return r;
}

// The composite size outranks the type byte, and only type 1 looks at the subtype and the arc
// size.
ImageJShape shapeOf(int type, int subtype, int arcSize, std::int32_t shapeSize)
{
    if (shapeSize != 0)
        return ImageJShape::Composite;
    switch (type) {
    case 0:
        return ImageJShape::Polygon;
    case 1:
        if (subtype == kSubtypeText)
            return ImageJShape::Text;
        if (subtype != 0)
            return ImageJShape::Other;
        return arcSize != 0 ? ImageJShape::RoundedRectangle : ImageJShape::Rectangle;
    case 2:
        return ImageJShape::Oval;
    case 3:
        return ImageJShape::Line;
    case 4:
        return ImageJShape::Freeline;
    case 5:
        return ImageJShape::Polyline;
    case 7:
        return ImageJShape::Freehand;
    case 8:
        return ImageJShape::Traced;
    case 9:
        return ImageJShape::Angle;
    case 10:
        return ImageJShape::Point;
    default:
        return ImageJShape::Other;
    }
}

/// The name of the second header; empty when there is none or it does not lie in the file.
QString nameOf(const QByteArray &bytes, const Reader &in)
{
    const qint64 size = bytes.size();
    // Held as qint64 so that the sums below cannot overflow, even for an offset near 2^31. An
    // offset of 0 or a negative one fails the first comparison.
    const qint64 header2 = in.s32(kHeader2);
    if (header2 < kHeaderSize || header2 + kHeader2Size > size)
        return QString();
    const qint64 offset = in.s32(header2 + kNameOffset);
    const qint64 length = in.s32(header2 + kNameLength);
    // The length counts units of two bytes: a name of 5 units at offset 140 needs a file of at
    // least 150 bytes. A name that fails here is dropped, and the shape is still read.
    if (offset < kHeaderSize || length <= 0 || offset + 2 * length > size)
        return QString();
    std::vector<char16_t> units(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = in.u16(offset + 2 * static_cast<qint64>(i));
    // A surrogate without its partner is no character: it becomes the replacement character.
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The extra increment steps over a complete pair, so its low half is not examined alone in
        // the next round.
        if (QChar::isHighSurrogate(units[i]) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1]))
            ++i;
        else if (QChar::isSurrogate(units[i]))
            units[i] = QChar::ReplacementCharacter;
    }
    const QString name = QString::fromUtf16(units.data(), static_cast<int>(units.size()));
    return name;
}

/// A float coordinate truncated toward zero; false when it is not a finite number.
bool wholeOf(float f, double &out)
{
    if (!std::isfinite(f))
        return false;
    out = truncClamped<int>(f);
    return true;
}

// Works on doubles, before any cast to an integer. NaN fails both comparisons and so counts as out
// of range.
bool inInt16(double v)
{
    return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

} // namespace

// decodeImageJRoi builds records for these shapes only, and its switch takes those other than
// Rectangle and Line as polygons. A shape added here needs its own case there unless it is stored
// as a polygon is.
bool importsShape(ImageJShape shape)
{
    switch (shape) {
    case ImageJShape::Rectangle:
    case ImageJShape::Polygon:
    case ImageJShape::Freehand:
    case ImageJShape::Traced:
    case ImageJShape::Line:
        return true;
    default:
        return false;
    }
}

// With no default case, a compiler can warn when a new enumerator has no text.
const char *imageJShapeText(ImageJShape shape)
{
    switch (shape) {
    case ImageJShape::Rectangle:
        return "a rectangle";
    case ImageJShape::Polygon:
        return "a polygon";
    case ImageJShape::Freehand:
        return "a freehand shape";
    case ImageJShape::Traced:
        return "a traced shape";
    case ImageJShape::Line:
        return "a straight line";
    case ImageJShape::Oval:
        return "an oval";
    case ImageJShape::Point:
        return "a point";
    case ImageJShape::Angle:
        return "an angle";
    case ImageJShape::Composite:
        return "a composite";
    case ImageJShape::Polyline:
        return "a polyline";
    case ImageJShape::Freeline:
        return "a freeline";
    case ImageJShape::RoundedRectangle:
        return "a rounded rectangle";
    case ImageJShape::Text:
        return "a text";
    case ImageJShape::Other:
        break;
    }
    return "a shape of another type";
}

const char *imageJRefusalText(ImageJRefusal refusal)
{
    switch (refusal) {
    case ImageJRefusal::Unreadable:
        return "cannot be read";
    case ImageJRefusal::TooLarge:
        // The size is spelled out, so it has to follow kImageJRoiMaxBytes by hand.
        return "is larger than an ImageJ ROI may be (16 MB)";
    case ImageJRefusal::NotImageJ:
        return "is not an ImageJ ROI";
    case ImageJRefusal::Truncated:
        return "is shorter than its header and vertices";
    case ImageJRefusal::NoVertices:
        return "is a polygon without vertices";
    case ImageJRefusal::BadCoordinate:
        return "has a coordinate that is not a finite number";
    case ImageJRefusal::None:
        break;
    }
    return "is an ImageJ ROI";
}

// Four bytes decide, so the head of a file is enough; fewer than four give false.
bool looksLikeImageJRoi(const QByteArray &head)
{
    return head.startsWith("Iout");
}

// The result takes one of three forms: a refusal; a shape and name without a record, when the
// shape is not imported; or shape, name and record.
ImageJRoi decodeImageJRoi(const QByteArray &bytes)
{
    if (bytes.size() > kImageJRoiMaxBytes)
        return refused(ImageJRefusal::TooLarge);
    // Tested before the header length, so ten bytes that begin with "Iout" are Truncated, not
    // NotImageJ.
    if (!looksLikeImageJRoi(bytes))
        return refused(ImageJRefusal::NotImageJ);
    if (bytes.size() < kHeaderSize)
        return refused(ImageJRefusal::Truncated);
    // From here on the 64 header bytes exist, which covers the fixed offsets up to kHeader2. Reads
    // beyond them need a check of their own.
    const Reader in(bytes);
    ImageJRoi out;
    out.shape = shapeOf(static_cast<unsigned char>(bytes[kType]), in.s16(kSubtype), in.s16(kArcSize),
                        in.s32(kShapeSize));
    out.name = nameOf(bytes, in);
    if (!importsShape(out.shape))
        return out;

    RoiRecord record;
    record.name = out.name;
    // The 16-bit bounds: the sides as signed numbers, the extent as an unsigned one, so that a shape up to
    // 65535 pixels wide keeps its size.
    const int left = in.s16(kLeft);
    const int top = in.s16(kTop);
    // With left 0 and a stored right of 40000, s16 would give -25536, but the difference modulo
    // 65536 is 40000 and right becomes 40000. With left -30000 (stored as 35536) and right 30000,
    // the difference -5536 wraps to 60000, which leads back to 30000.
    const int right = left + static_cast<std::uint16_t>(in.u16(kRight) - in.u16(kLeft));
    const int bottom = top + static_cast<std::uint16_t>(in.u16(kBottom) - in.u16(kTop));
    switch (out.shape) {
    case ImageJShape::Rectangle:
        record.kind = RoiRecordKind::Rectangle;
        record.points = {QPointF(left, top), QPointF(right, bottom)};
        break;
    case ImageJShape::Line: {
        record.kind = RoiRecordKind::Line;
        double v[4];
        // These floats are absolute, so the stored bounds play no part. One bad coordinate refuses
        // the whole shape.
        for (int i = 0; i < 4; ++i)
            if (!wholeOf(in.f32(kLineX1 + 4 * i), v[i]))
                return refused(ImageJRefusal::BadCoordinate);
        record.points = {QPointF(v[0], v[1]), QPointF(v[2], v[3])};
        break;
    }
    // Polygon, Freehand and Traced arrive here; importsShape has turned away the other shapes
    // without a case.
    default: {
        record.kind = RoiRecordKind::Polygon;
        const qint64 n = in.u16(kCount);
        if (n == 0)
            return refused(ImageJRefusal::NoVertices);
        const bool subPixel = (in.u16(kOptions) & kSubPixel) != 0;
        // A vertex takes 4 bytes as two 16-bit offsets and 8 more as two floats in a sub-pixel
        // file. With n = 3 the x floats start at 76, the y floats at 88, and the file needs 100
        // bytes.
        if (kHeaderSize + n * (subPixel ? 12 : 4) > bytes.size())
            return refused(ImageJRefusal::Truncated);
        record.points.reserve(static_cast<int>(n));
        for (qint64 i = 0; i < n; ++i) {
            if (subPixel) {
                double x = 0;
                double y = 0;
                if (!wholeOf(in.f32(kHeaderSize + 4 * n + 4 * i), x) ||
                    !wholeOf(in.f32(kHeaderSize + 8 * n + 4 * i), y))
                    return refused(ImageJRefusal::BadCoordinate);
                record.points.append(QPointF(x, y));
            } else {
                // The offsets are unsigned and count from the corner of the bounds: left -5 and
                // offset 12 give x = 7.
                record.points.append(
                    QPointF(left + in.u16(kHeaderSize + 2 * i), top + in.u16(kHeaderSize + 2 * n + 2 * i)));
            }
        }
        break;
    }
    }
    out.record = std::move(record);
    return out;
}

ImageJRoi readImageJRoi(const QString &path)
{
    return parseBounded(path, kImageJRoiMaxBytes, decodeImageJRoi, [](BoundedReadStatus why) {
        return refused(why == BoundedReadStatus::TooLarge ? ImageJRefusal::TooLarge
                                                          : ImageJRefusal::Unreadable);
    });
}

ImageJEncoded encodeImageJRoi(const RoiRecord &record)
{
    ImageJEncoded out;
    // Returns a copy of `out` whose bytes are still empty, since they are set only at the very
    // end.
    auto refuse = [&out](ImageJExportRefusal why) {
        out.refusal = why;
        return out;
    };
    int type = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    QVector<QPointF> vertices;
    switch (record.kind) {
    case RoiRecordKind::Rectangle: {
        type = 1;
        // value() gives (0, 0) for a corner the record lacks, so a record without points comes to
        // an empty rectangle and is refused below.
        const QPointF a = record.points.value(0);
        const QPointF b = record.points.value(1);
        left = roundHalfEven(a.x());
        top = roundHalfEven(a.y());
        right = roundHalfEven(b.x());
        bottom = roundHalfEven(b.y());
        // Written as a negation so that NaN is refused as well. Corners at 1.5 and 2.5 both round
        // to 2 and enclose no column.
        if (!(left < right && top < bottom))
            return refuse(ImageJExportRefusal::NoPixels);
        break;
    }
    case RoiRecordKind::Polygon: {
        if (record.points.isEmpty())
            return refuse(ImageJExportRefusal::NoVertices);
        // The count field is an unsigned 16-bit number and cannot state more.
        if (record.points.size() > std::numeric_limits<std::uint16_t>::max())
            return refuse(ImageJExportRefusal::TooManyVertices);
        for (const QPointF &p : record.points)
            vertices.append(QPointF(std::trunc(p.x()), std::trunc(p.y())));
        // The bounds come from the truncated vertices, so the offsets written below are whole and
        // not negative.
        left = right = vertices[0].x();
        top = bottom = vertices[0].y();
        for (const QPointF &v : vertices) {
            left = std::min(left, v.x());
            right = std::max(right, v.x());
            top = std::min(top, v.y());
            bottom = std::max(bottom, v.y());
        }
        break;
    }
    case RoiRecordKind::Line: {
        type = 3;
        for (const QPointF &p : record.points)
            vertices.append(QPointF(std::trunc(p.x()), std::trunc(p.y())));
        if (vertices.size() != 2)
            return refuse(ImageJExportRefusal::NoVertices);
        // ImageJ's bounds of a line reach one pixel beyond its larger end.
        left = std::min(vertices[0].x(), vertices[1].x());
        top = std::min(vertices[0].y(), vertices[1].y());
        right = std::max(vertices[0].x(), vertices[1].x()) + 1;
        bottom = std::max(vertices[0].y(), vertices[1].y()) + 1;
        break;
    }
    }
    // The vertices are tested as well as the bounds, because std::min and std::max can pass over a
    // NaN. A rectangle has no vertices here and depends on its bounds. A line that reaches x =
    // 32767 is refused, as its right bound would be 32768.
    const bool inRange = std::all_of(vertices.begin(), vertices.end(),
                                     [](const QPointF &v) { return inInt16(v.x()) && inInt16(v.y()); });
    if (!inRange || !inInt16(left) || !inInt16(top) || !inInt16(right) || !inInt16(bottom))
        return refuse(ImageJExportRefusal::OutOfRange);

    Writer w;
    w.bytes.reserve(kHeaderSize + 4 * vertices.size() + kHeader2Size + 2 * record.name.size());
    w.bytes += "Iout";
    w.u16(kVersion);
    w.u8(type);
    w.u8(0);
    // The format puts top before left and bottom before right.
    w.u16(static_cast<int>(top));
    w.u16(static_cast<int>(left));
    w.u16(static_cast<int>(bottom));
    w.u16(static_cast<int>(right));
    const bool polygon = record.kind == RoiRecordKind::Polygon;
    w.u16(polygon ? vertices.size() : 0);
    if (record.kind == RoiRecordKind::Line) {
        for (const QPointF &v : vertices) {
            // A float holds whole numbers up to 2^24 exactly, so 16-bit coordinates survive the
            // cast.
            w.f32(static_cast<float>(v.x()));
            w.f32(static_cast<float>(v.y()));
        }
    } else {
        w.zeros(16);
    }
    // Fills bytes 34 to 63, so that the vertices start at 64; put32 later writes into the last
    // four.
    w.zeros(kHeaderSize - (kLineX1 + 16));
    if (polygon) {
        // The largest offset, from left -32768 to 32767, is 65535 and just fits the unsigned
        // field.
        for (const QPointF &v : vertices)
            w.u16(static_cast<int>(v.x() - left));
        for (const QPointF &v : vertices)
            w.u16(static_cast<int>(v.y() - top));
    }
    // A triangle ends at 64 + 12 = 76, so its second header starts there and its name at 140.
    const int header2 = w.bytes.size();
    w.put32(kHeader2, static_cast<std::uint32_t>(header2));
    // Appended before the name fields are set, since put32 writes into existing bytes. For an
    // empty name the length stays 0, which nameOf reads as no name.
    w.zeros(kHeader2Size);
    if (!record.name.isEmpty()) {
        w.put32(header2 + kNameOffset, static_cast<std::uint32_t>(header2 + kHeader2Size));
        w.put32(header2 + kNameLength, static_cast<std::uint32_t>(record.name.size()));
        for (const QChar c : record.name)
            w.u16(c.unicode());
    }
    out.bytes = std::move(w.bytes);
    return out;
}

// The numbers in these texts restate the limits tested in encodeImageJRoi and have to change with
// them.
const char *imageJExportRefusalText(ImageJExportRefusal refusal)
{
    switch (refusal) {
    case ImageJExportRefusal::NoPixels:
        return "holds no pixels";
    case ImageJExportRefusal::NoVertices:
        return "has no vertices";
    case ImageJExportRefusal::TooManyVertices:
        return "has more vertices than an ImageJ ROI holds (65535)";
    case ImageJExportRefusal::OutOfRange:
        return "reaches beyond the coordinates an ImageJ ROI holds (-32768 to 32767)";
    case ImageJExportRefusal::None:
        break;
    }
    return "can be exported";
}

} // namespace core
