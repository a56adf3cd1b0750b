/*
 * Turns the XML footer of an SPE file into a Footer in two stages. parseFooter first walks the
 * document once, keeping the path of open element names, and copies attributes and texts into the
 * Footer and a temporary Gathered as the elements go by. Once the whole document has proved
 * well-formed, checkSizes compares the gathered sizes with one another, derives the frame layout
 * and reads the wavelength list. Faults in the layout end the parse through fail, which throws,
 * while a bad wavelength list or exposure time only leaves that value out.
 */
#include "image/SpeFooter.h"

#include "image/read_spe2.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace read_spe2 {

namespace {

// Width and height are each held to the int range, yet their product with four-byte values can
// come near 2^64, beyond a signed 64-bit number. The product is therefore formed in 128 bits and
// compared with kLargestSize before it is narrowed.
__extension__ typedef __int128 Int128;

// Sizes beyond this are refused before any arithmetic with them.
constexpr std::int64_t kLargestSize = std::int64_t(1) << 62;

// Being noreturn, it lets the checks below use a value right after testing it, as checkSizes does
// with *type.
[[noreturn]] void fail(const QString &fname, const QString &what)
{
    throw core::ReadError(QStringLiteral("%1: %2").arg(fname, what).toStdString());
}

// The whole number of attribute @p key: none when absent; refused unless it is a whole number from 1 to
// kLargestSize (from 0 with @p zeroAllowed).
std::optional<std::int64_t> count(const QXmlStreamAttributes &attributes, const char *key,
                                  const QString &element, const QString &fname, bool zeroAllowed = false)
{
    const QLatin1String name(key);
    // An absent attribute and an unusable one differ: the first gives none and lets the caller
    // choose a default, while one present but empty fails the conversion below and throws.
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    const QStringRef text = attributes.value(name);
    bool ok = false;
    // Blanks around the number are accepted. Digits beyond the 64-bit range clear ok, so they are
    // refused and do not wrap.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < (zeroAllowed ? 0 : 1) || v > kLargestSize)
        fail(fname, QStringLiteral("the XML footer's %1 has %2=\"%3\", not a %4 whole number")
                        .arg(element, name, text.left(40),
                             zeroAllowed ? QStringLiteral("non-negative") : QStringLiteral("positive")));
    return v;
}

// A stored value declared as a child of a meta block: its kind, name, type and width.
FrameValueField fieldOf(const QXmlStreamReader &xml, const QString &fname)
{
    const QXmlStreamAttributes a = xml.attributes();
    const QString element = xml.name().toString();
    FrameValueField f;
    f.name = element;
    // A field without a bitDepth counts as 64 bits wide. A depth of 0 is already refused by count,
    // so after the next check the width lies between 1 and 8 bytes: 16 gives 2, while 12 and 128
    // throw.
    const std::int64_t bits = count(a, "bitDepth", element, fname).value_or(64);
    if (bits % 8 != 0 || bits > 64)
        fail(fname, QStringLiteral("the XML footer's stored value %1 has a bit depth of %2, not 8 to 64 in "
                                   "whole bytes")
                        .arg(element)
                        .arg(bits));
    f.bytes = static_cast<int>(bits / 8);
    const QStringRef type = a.value(QLatin1String("type"));
    // A field gets a kind of its own only when it is 8 bytes wide and its type is the expected one
    // or not given. Otherwise it stays Other, but its bytes still count in the layout of the
    // fields.
    const bool int64 = f.bytes == 8 && (type.isEmpty() || type == QLatin1String("Int64"));
    const bool double64 = f.bytes == 8 && (type.isEmpty() || type == QLatin1String("Double"));
    if (element == QLatin1String("TimeStamp")) {
        const QString event = a.value(QLatin1String("event")).toString();
        f.name = event.isEmpty() ? element : event;
        if (int64 && event == QLatin1String("ExposureStarted"))
            f.kind = FrameValueField::Kind::ExposureStarted;
        else if (int64 && event == QLatin1String("ExposureEnded"))
            f.kind = FrameValueField::Kind::ExposureEnded;
        // The resolution is read for recognised time stamps only, so an odd one on another stamp
        // does not refuse the file. 0 means that none was given.
        if (f.kind != FrameValueField::Kind::Other)
            f.resolution = count(a, "resolution", element, fname).value_or(0);
    } else if (element == QLatin1String("FrameTrackingNumber")) {
        if (int64)
            f.kind = FrameValueField::Kind::TrackingNumber;
    } else if (element == QLatin1String("GateTracking")) {
        const QString component = a.value(QLatin1String("component")).toString();
        // Trimming drops the blank that is left at the end when there is no component.
        f.name = QStringLiteral("%1 %2").arg(element, component).trimmed();
        if (double64 && component == QLatin1String("Delay"))
            f.kind = FrameValueField::Kind::GateDelay;
        else if (double64 && component == QLatin1String("Width"))
            f.kind = FrameValueField::Kind::GateWidth;
    }
    f.isFloat = f.kind == FrameValueField::Kind::GateDelay || f.kind == FrameValueField::Kind::GateWidth;
    return f;
}

// The numbers of a wavelength list, separated by commas or white space; the reason when one is not a
// finite number.
std::vector<double> wavelengthList(const QString &text, QString &problem)
{
    // Runs of separators count as one, so "400.5,, 401" gives two values and a comma at the end
    // adds none.
    std::vector<double> values;
    const auto separator = [](QChar c) { return c == QLatin1Char(',') || c.isSpace(); };
    for (int i = 0; i < text.size();) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && !separator(text[end]))
            ++end;
        bool ok = false;
        const double v = text.midRef(i, end - i).toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            problem = QStringLiteral("wavelength %1 of the list, \"%2\", is not a number")
                          .arg(values.size() + 1)
                          .arg(text.mid(i, std::min(end - i, 40)));
            // The values read so far are dropped too, so a list with a problem is never handed on
            // in part.
            return {};
        }
        values.push_back(v);
        i = end;
    }
    return values;
}

// What the walk through the document gathers before the sizes are checked.
struct Gathered {
    int frameBlocks = 0;
    // These stay empty when the footer does not give them; checkSizes compares only the sizes that
    // are present.
    std::optional<std::int64_t> frameSize, frameStride, regionSize;
    QString regionFormat;
    std::int64_t regions = 0;
    QString wavelengthText;
    // Tells an empty wavelength element, reported as 0 wavelengths, from a footer without one,
    // which is no problem at all.
    bool wavelengthsSeen = false;
};

// Expects the walk to be finished, with all fields and their fieldBytes in place. The steps build
// on one another: the format gives the value width, that gives the frame size, and the stride is
// checked against it.
void checkSizes(Footer &f, const Gathered &g, const QString &fname)
{
    if (g.frameBlocks == 0)
        fail(fname, QStringLiteral("the XML footer declares no frame block"));
    if (g.frameBlocks > 1)
        fail(fname, QStringLiteral("the XML footer declares %1 frame blocks").arg(g.frameBlocks));
    if (g.regions == 0)
        fail(fname, QStringLiteral("the XML footer declares no region in a frame"));
    if (g.regions > 1)
        fail(fname, QStringLiteral("the frames hold %1 regions; only files of one region per frame are read")
                        .arg(g.regions));
    // The frame block's format comes first and the region's fills in when it is missing. Two
    // formats that are both given must agree.
    if (f.pixelFormat.isEmpty())
        f.pixelFormat = g.regionFormat;
    if (f.pixelFormat.isEmpty())
        fail(fname, QStringLiteral("the XML footer gives no pixel format"));
    if (!g.regionFormat.isEmpty() && g.regionFormat != f.pixelFormat)
        fail(fname, QStringLiteral("the XML footer's frame is %1 and its region %2")
                        .arg(f.pixelFormat, g.regionFormat));
    const std::optional<std::int16_t> type = dataTypeOfPixelFormat(f.pixelFormat);
    if (!type)
        fail(fname,
             QStringLiteral("the pixel format %1 is not read (MonochromeUnsigned16, MonochromeUnsigned32 "
                            "and MonochromeFloating32 are)")
                 .arg(f.pixelFormat.left(60)));
    f.datatype = *type;
    if (f.width <= 0 || f.height <= 0)
        fail(fname, QStringLiteral("the XML footer's region gives no width and height"));
    if (f.width > std::numeric_limits<int>::max() || f.height > std::numeric_limits<int>::max())
        fail(fname,
             QStringLiteral("the XML footer's region of %1 x %2 is too large").arg(f.width).arg(f.height));
    // For example, 1024 x 256 values of MonochromeUnsigned16 need 1024 * 256 * 2 = 524288 bytes.
    const Int128 need = Int128(f.width) * f.height * valueBytes(f.datatype);
    if (need > kLargestSize)
        fail(fname,
             QStringLiteral("the XML footer's region of %1 x %2 is too large").arg(f.width).arg(f.height));
    const auto needBytes = static_cast<std::int64_t>(need);
    const QString region = QStringLiteral("region of %1 x %2 %3 values takes %4 bytes")
                               .arg(f.width)
                               .arg(f.height)
                               .arg(f.pixelFormat)
                               .arg(needBytes);
    if (g.regionSize && *g.regionSize != needBytes)
        fail(fname, QStringLiteral("the XML footer's %1, its size says %2").arg(region).arg(*g.regionSize));
    if (g.frameSize && *g.frameSize != needBytes)
        fail(fname,
             QStringLiteral("the XML footer's %1, the frame's size says %2").arg(region).arg(*g.frameSize));
    f.frameSize = needBytes;
    // Without a stride the frames are taken to follow one another directly.
    f.frameStride = g.frameStride.value_or(needBytes);
    if (f.frameStride < f.frameSize)
        fail(fname, QStringLiteral("the XML footer's frame stride %1 is smaller than its size %2")
                        .arg(f.frameStride)
                        .arg(f.frameSize));
    // With 524288 bytes of values and two 8-byte fields the stride must be 524304. Fields declared
    // without a stride are refused, since the default leaves no room for them. When no fields are
    // declared, extra bytes in the stride are accepted.
    if (!f.fields.empty() && f.frameStride - f.frameSize != f.fieldBytes)
        fail(fname,
             QStringLiteral("the XML footer's frame stride %1 leaves %2 bytes after the values, but the "
                            "values stored with each frame take %3")
                 .arg(f.frameStride)
                 .arg(f.frameStride - f.frameSize)
                 .arg(f.fieldBytes));
    if (g.wavelengthsSeen) {
        f.wavelengths = wavelengthList(g.wavelengthText, f.wavelengthProblem);
        // The count is compared only when the list itself was readable, so the first reason found
        // is the one kept.
        if (f.wavelengthProblem.isEmpty() && f.wavelengths.size() != static_cast<std::size_t>(f.width)) {
            f.wavelengthProblem =
                QStringLiteral("%1 wavelengths for %2 columns").arg(f.wavelengths.size()).arg(f.width);
            f.wavelengths.clear();
        }
    }
}

} // namespace

std::optional<std::int16_t> dataTypeOfPixelFormat(const QString &name)
{
    // The names are compared exactly, upper and lower case included.
    if (name == QLatin1String("MonochromeUnsigned16"))
        return std::int16_t(UInt16);
    if (name == QLatin1String("MonochromeUnsigned32"))
        return std::int16_t(UInt32);
    if (name == QLatin1String("MonochromeFloating32"))
        return std::int16_t(Float32);
    return std::nullopt;
}

Footer parseFooter(const char *data, std::size_t size, const QString &name)
{
    // Comes before the narrowing to int below, which the limit keeps within range.
    if (static_cast<std::int64_t>(size) > kFooterLimit)
        fail(name, QStringLiteral("the XML footer has %1 bytes, more than the %2 MB read")
                       .arg(static_cast<qint64>(size))
                       .arg(kFooterLimit >> 20));
    // The bytes are not copied, so data must stay valid until the parse ends. The strings kept in
    // the Footer are copies of their own.
    const QByteArray bytes = QByteArray::fromRawData(data, static_cast<int>(size));
    QXmlStreamReader xml(bytes);
    Footer f;
    Gathered g;
    // The local names of the open elements, from the root (namespaces are not looked at).
    std::vector<QString> path;
    // Matches the whole path from the root, so the same element name at another depth does not
    // count. A null entry stands for any name.
    const auto under = [&path](std::initializer_list<const char *> names) {
        if (path.size() != names.size())
            return false;
        std::size_t k = 0;
        for (const char *n : names) {
            if (n && path[k] != QLatin1String(n))
                return false;
            ++k;
        }
        return true;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Each start element pushes one name and its end takes it off again. Branches that
            // read an element's text pass its end tag themselves and must pop as well.
            path.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        path.push_back(xml.name().toString());
        if (path.size() == 1 && path.front() != QLatin1String("SpeFormat"))
            fail(name, QStringLiteral("the XML footer is no SpeFormat document"));
        const QXmlStreamAttributes a = xml.attributes();
        const QStringRef type = a.value(QLatin1String("type"));
        if (under({"SpeFormat", "DataFormat", "DataBlock"}) && type == QLatin1String("Frame")) {
            // A further frame block overwrites the values of the one before, which does no harm
            // because checkSizes refuses more than one.
            ++g.frameBlocks;
            f.pixelFormat = a.value(QLatin1String("pixelFormat")).toString();
            f.frameCount = count(a, "count", QStringLiteral("frame block"), name).value_or(0);
            g.frameSize = count(a, "size", QStringLiteral("frame block"), name);
            g.frameStride = count(a, "stride", QStringLiteral("frame block"), name);
        } else if (under({"SpeFormat", "DataFormat", "DataBlock", "DataBlock"}) &&
                   type == QLatin1String("Region")) {
            // Adds the declared count, so one block with count="2" is refused just like two
            // blocks.
            g.regions += count(a, "count", QStringLiteral("region"), name).value_or(1);
            g.regionFormat = a.value(QLatin1String("pixelFormat")).toString();
            g.regionSize = count(a, "size", QStringLiteral("region"), name);
            f.width = count(a, "width", QStringLiteral("region"), name).value_or(0);
            f.height = count(a, "height", QStringLiteral("region"), name).value_or(0);
        } else if (under({"SpeFormat", "MetaFormat", nullptr, nullptr})) {
            // Two open names in this path are free, so every element exactly two levels below
            // MetaFormat is taken as a stored field.
            FrameValueField field = fieldOf(xml, name);
            for (const FrameValueField &before : f.fields)
                if (before.kind == field.kind)
                    field.kind = FrameValueField::Kind::Other; // a second one of a kind is skipped
            // The offset is the running sum before this field is added: three 8-byte fields lie at
            // 0, 8 and 16. A second field of a kind must stay in the list, or the offsets after it
            // would be wrong.
            field.offset = f.fieldBytes;
            f.fieldBytes += field.bytes;
            f.fields.push_back(field);
        } else if (under({"SpeFormat", "Calibrations", "WavelengthMapping", "Wavelength"})) {
            g.wavelengthText = xml.readElementText(QXmlStreamReader::SkipChildElements);
            g.wavelengthsSeen = true;
            // readElementText has consumed the end tag, so the loop will not see it; without this
            // pop, later paths would be one name too long.
            path.pop_back();
        } else if (!f.exposureMs && path.size() >= 2 && path.back() == QLatin1String("ExposureTime") &&
                   path[path.size() - 2] == QLatin1String("ShutterTiming")) {
            bool ok = false;
            const double ms =
                xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toDouble(&ok);
            // The first usable exposure time wins. A negative or unreadable one is passed over,
            // and a later element may still supply the value.
            if (ok && std::isfinite(ms) && ms >= 0)
                f.exposureMs = ms;
            path.pop_back();
        }
    }
    // Tested before checkSizes, so a footer that breaks off is reported as cut short and not as
    // lacking a region or a size.
    if (xml.hasError())
        fail(name, QStringLiteral("the XML footer is cut short or not well-formed: %1 (line %2, column %3)")
                       .arg(xml.errorString())
                       .arg(xml.lineNumber())
                       .arg(xml.columnNumber()));
    checkSizes(f, g, name);
    return f;
}

} // namespace read_spe2
