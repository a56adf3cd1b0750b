#include "stats/ExportFile.h"

#include "base/CsvField.h"
#include "base/Rounding.h"
#include "stats/Statistics.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace core {

namespace {

// Room for the longest positional text of any double (about 310 digits, sign, point, CRLF).
constexpr std::size_t kDoubleTextMax = kShortestDecimalMax;

/// Writes the shortest positional text of v that reads back as v, with a comma and at least one
/// fractional digit. Returns the end of the text.
char *putDecimal(char *out, double v)
{
    return putShortestDecimal(out, v, ',');
}

// Rounding to 3 decimals computes K = nearbyint(v * 1000) and then K / 1000. Where |K| < 2^52 the text
// can be written straight from the digits of K:
// - K is exact and K / 1000 is a correctly rounded IEEE quotient, so the decimal K / 1000 (at most 3
//   fractional digits) reads back as that double r.
// - |r| < 2^43, so half a unit in the last place of r is at most 2^-11 < 0.001: the interval of decimals
//   that read back as r holds no other multiple of 0.001.
// - A shorter text has fewer significant digits, hence no more than 3 fractional digits, i.e. it is a
//   multiple of 0.001 too, and so cannot read back as r unless it is K / 1000 itself.
// Hence the digits of K with trailing zeros removed are exactly the shortest round-trip text of r. The
// unit tests compare this path with std::to_chars over many values and around both limits.
constexpr double kDirectLimit = 4503599627370496.0; // 2^52

/// Writes the export's decimal text of v rounded to 3 decimals (roundDecimalsNoDrift(v, 3)).
char *putDecimal3(char *out, double v)
{
    constexpr double coarse = 8796093022208.0; // 2^43: from here on rounding to 3 decimals keeps v
    if (!(std::fabs(v) < coarse))
        return putDecimal(out, v);
    const double k = std::nearbyint(v * 1000.0); // as roundDecimals(v, 3) does before dividing
    if (!(std::fabs(k) < kDirectLimit))
        return putDecimal(out, k / 1000.0);
    char *p = out;
    if (std::signbit(k))
        *p++ = '-'; // also for -0: "-0,0" is the shortest text that reads back as -0.0
    const std::uint64_t m = static_cast<std::uint64_t>(std::fabs(k));
    p = std::to_chars(p, p + 20, m / 1000).ptr;
    *p++ = ',';
    const unsigned f = static_cast<unsigned>(m % 1000);
    const unsigned d1 = f / 100;
    const unsigned d2 = (f / 10) % 10;
    const unsigned d3 = f % 10;
    *p++ = static_cast<char>('0' + d1);
    if (d2 != 0 || d3 != 0)
        *p++ = static_cast<char>('0' + d2);
    if (d3 != 0)
        *p++ = static_cast<char>('0' + d3);
    return p;
}

char *putInt(char *out, std::int64_t v)
{
    return std::to_chars(out, out + 20, v).ptr;
}
char *putUInt(char *out, std::uint64_t v)
{
    return std::to_chars(out, out + 20, v).ptr;
}

char *putLiteral(char *out, std::string_view s)
{
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

/// The background text as a field: 8-bit local encoding, quoted where the delimiter, a quote or a line
/// break would otherwise break the line apart.
QByteArray backgroundField(const QString &text)
{
    return QByteArray::fromStdString(csvField(text.toLocal8Bit().toStdString(), ';'));
}

std::optional<std::int64_t> backgroundNumber(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseWholeNumber(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

bool anyNonZero(const std::vector<std::vector<std::int64_t>> &pixels)
{
    for (const auto &layer : pixels)
        for (const std::int64_t v : layer)
            if (v != 0)
                return true;
    return false;
}

/// A fixed chunk that lines are formatted into and that is handed to the output when full.
class ChunkWriter {
public:
    static constexpr std::size_t kSize = 1 << 16;
    // Longest pixel line: three 64-bit numbers, a contrast text, separators and CRLF.
    static constexpr std::size_t kLineMax = 3 * 20 + kDoubleTextMax + 8;
    // The first three lines of a layer block, up to the background text.
    static constexpr std::size_t kHeadMax = 1024;

    explicit ChunkWriter(QByteArray *bytes) : m_bytes(bytes) {}
    explicit ChunkWriter(QIODevice *device) : m_device(device) {}

    bool ok() const { return m_ok; }

    /// Room for at least n bytes (n <= kSize); write there and hand the end to commit().
    char *room(std::size_t n)
    {
        if (kSize - m_used < n)
            flush();
        return m_buf.get() + m_used;
    }
    void commit(char *end) { m_used = static_cast<std::size_t>(end - m_buf.get()); }

    void put(const char *data, std::size_t n)
    {
        if (n > kSize / 2) {
            flush();
            deliver(data, n);
            return;
        }
        char *p = room(n);
        std::memcpy(p, data, n);
        commit(p + n);
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void putBytes(const QByteArray &b) { put(b.constData(), static_cast<std::size_t>(b.size())); }

    void flush()
    {
        deliver(m_buf.get(), m_used);
        m_used = 0;
    }

private:
    void deliver(const char *data, std::size_t n)
    {
        if (!m_ok || n == 0)
            return;
        if (m_bytes) {
            constexpr std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int>::max()) - 64;
            if (static_cast<std::size_t>(m_bytes->size()) + n > limit) {
                m_ok = false;
                return;
            }
            m_bytes->append(data, static_cast<int>(n));
            return;
        }
        while (n > 0) {
            const qint64 written = m_device->write(data, static_cast<qint64>(n));
            if (written <= 0) {
                m_ok = false;
                return;
            }
            data += written;
            n -= static_cast<std::size_t>(written);
        }
    }

    std::unique_ptr<char[]> m_buf{new char[kSize]};
    std::size_t m_used = 0;
    QByteArray *m_bytes = nullptr;
    QIODevice *m_device = nullptr;
    bool m_ok = true;
};

constexpr std::string_view kCrlf = "\r\n";

void writeLayer(ChunkWriter &w, int roiIndex, std::size_t layer, const std::vector<std::int64_t> &values,
                std::int64_t background, const QByteArray &bgField)
{
    char *p = w.room(ChunkWriter::kHeadMax);
    p = putLiteral(p, "Layer ");
    p = putUInt(p, layer + 1);
    p = putLiteral(p, kCrlf);
    p = putLiteral(p, "ROI;Min. Intensity;Avg. Intensity;Max. Intensity;global Bg\r\n");
    p = putInt(p, roiIndex);
    *p++ = ';';
    if (const std::optional<Stats> s = summarize(values)) {
        p = putInt(p, s->min);
        *p++ = ';';
        p = putDecimal3(p, s->average);
        *p++ = ';';
        p = putInt(p, s->max);
        *p++ = ';';
    } else {
        p = putLiteral(p, ";;;");
    }
    w.commit(p);
    w.putBytes(bgField);
    w.put("\r\nSingle Pixels:\r\nID;Intensity;Contrast;Delta\r\n");

    // The background as a double is exact up to 2^53, which covers every realistic level; beyond that
    // the division is done on the nearest double, as any floating-point quotient would be.
    const double bg = static_cast<double>(background);
    std::int64_t position = 0;
    for (const std::int64_t v : values) {
        p = w.room(ChunkWriter::kLineMax);
        p = putInt(p, position++);
        *p++ = ';';
        if (v == 0) {
            p = putLiteral(p, "0;100;");
            w.commit(p);
            w.putBytes(bgField);
            p = w.room(2);
        } else {
            p = putInt(p, v);
            *p++ = ';';
            p = putDecimal3(p, bg / static_cast<double>(v));
            *p++ = ';';
            p = putUInt(p, absDifference(v, background));
        }
        p = putLiteral(p, kCrlf);
        w.commit(p);
    }
}

/// Writes every layer; the background must have been checked by the caller.
void writeAll(ChunkWriter &w, int roiIndex, const std::vector<std::vector<std::int64_t>> &pixels,
              const QString &backgroundText)
{
    const QByteArray bgField = backgroundField(backgroundText);
    // Only pixel values other than 0 use the number; without one any value will do.
    const std::int64_t background = backgroundNumber(backgroundText).value_or(0);
    for (std::size_t layer = 0; layer < pixels.size() && w.ok(); ++layer)
        writeLayer(w, roiIndex, layer, pixels[layer], background, bgField);
    w.flush();
}

} // namespace

QByteArray decimalText(double v)
{
    char buf[kDoubleTextMax + 4];
    return QByteArray(buf, static_cast<int>(putDecimal(buf, v) - buf));
}

QByteArray decimalText3(double v)
{
    char buf[kDoubleTextMax + 4];
    return QByteArray(buf, static_cast<int>(putDecimal3(buf, v) - buf));
}

bool backgroundSufficient(const std::vector<std::vector<std::int64_t>> &pixels, const QString &backgroundText)
{
    return backgroundNumber(backgroundText).has_value() || !anyNonZero(pixels);
}

std::optional<QByteArray> exportStatistics(int roiIndex, const std::vector<std::vector<std::int64_t>> &pixels,
                                           const QString &backgroundText, ExportStatus *status)
{
    auto report = [status](ExportStatus s) {
        if (status)
            *status = s;
    };
    if (!backgroundSufficient(pixels, backgroundText)) {
        report(ExportStatus::BackgroundNotWholeNumber);
        return std::nullopt;
    }

    // Reserve roughly what the lines take (a 16-bit pixel line is about 20 bytes) so that the array
    // seldom has to grow; the estimate is capped where a QByteArray ends.
    double estimate = 0;
    for (const auto &layer : pixels)
        estimate += 160.0 + 2.0 * backgroundText.size() +
                    static_cast<double>(layer.size()) *
                        (6.0 + std::log10(static_cast<double>(layer.size()) + 1.0) + 16.0);
    QByteArray bytes;
    bytes.reserve(
        static_cast<int>(std::min(estimate, static_cast<double>(std::numeric_limits<int>::max() / 2))));

    ChunkWriter w(&bytes);
    writeAll(w, roiIndex, pixels, backgroundText);
    if (!w.ok()) {
        report(ExportStatus::TooLarge);
        return std::nullopt;
    }
    report(ExportStatus::Ok);
    return bytes;
}

ExportStatus writeStatistics(QIODevice &device, int roiIndex,
                             const std::vector<std::vector<std::int64_t>> &pixels,
                             const QString &backgroundText)
{
    if (!backgroundSufficient(pixels, backgroundText))
        return ExportStatus::BackgroundNotWholeNumber;
    ChunkWriter w(&device);
    writeAll(w, roiIndex, pixels, backgroundText);
    return w.ok() ? ExportStatus::Ok : ExportStatus::WriteFailed;
}

ExportStatus writeStatisticsFile(const QString &fileName, int roiIndex,
                                 const std::vector<std::vector<std::int64_t>> &pixels,
                                 const QString &backgroundText, const DeviceWrapper &wrap)
{
    if (!backgroundSufficient(pixels, backgroundText))
        return ExportStatus::BackgroundNotWholeNumber;
    const SaveStatus s = saveFile(
        fileName,
        [&](QIODevice &device) {
            return writeStatistics(device, roiIndex, pixels, backgroundText) == ExportStatus::Ok;
        },
        wrap);
    switch (s) {
    case SaveStatus::Ok:
        return ExportStatus::Ok;
    case SaveStatus::OpenFailed:
        return ExportStatus::OpenFailed;
    case SaveStatus::WriteFailed:
        break;
    }
    return ExportStatus::WriteFailed;
}

} // namespace core
