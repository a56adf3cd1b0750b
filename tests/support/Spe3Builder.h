#pragma once
// SPE 3.0 files written by the tests and benchmarks themselves: the 4100-byte header, the frames with the
// values stored after each one, and the XML footer that describes them.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace harness {

/// Writes @p v little-endian into @p bytes at byte @p at (which must lie inside).
template <typename T> void putLE(QByteArray &bytes, int at, T v)
{
    char b[sizeof v];
    qToLittleEndian(v, b);
    bytes.replace(at, int(sizeof v), b, int(sizeof v));
}

struct Spe3Builder {
    int width = 4;
    int height = 4;
    int frames = 3;
    QString pixelFormat = QStringLiteral("MonochromeUnsigned16");
    /// Values stored after each frame, 8 bytes each: 1 ExposureStarted, 2 and ExposureEnded, 3 and
    /// FrameTrackingNumber.
    int stampFields = 0;
    std::int64_t resolution = 1000000; ///< ticks per second of the time stamps
    /// Whether the header's legacy fields (xdim, ydim, data type, frame count) are filled in; the footer
    /// alone describes the frames either way.
    bool legacyFields = true;
    QByteArray frameAttributes; ///< further attributes of the frame block (empty: count, size, stride)
    QByteArray extraRegions;    ///< further Region elements in the frame block
    QByteArray calibrations;    ///< the footer's Calibrations element, if any
    /// The value of pixel k of frame f, written in the pixel format.
    std::function<double(int, int)> value = [](int f, int k) { return (f + 1) * 100 + k; };
    /// The ExposureStarted ticks of frame f; ExposureEnded is 100 ms later.
    std::function<std::int64_t(int)> started = [](int f) { return 5000000000LL + f * 250000LL; };

    int valueBytes() const { return pixelFormat == QLatin1String("MonochromeUnsigned16") ? 2 : 4; }
    std::int64_t frameSize() const { return std::int64_t(width) * height * valueBytes(); }
    std::int64_t stride() const { return frameSize() + 8 * stampFields; }

    /// The SPE data type number of the pixel format (3 uint16, 8 uint32, 0 float32).
    std::int16_t dataType() const
    {
        if (pixelFormat == QLatin1String("MonochromeUnsigned16"))
            return 3;
        return pixelFormat == QLatin1String("MonochromeUnsigned32") ? 8 : 0;
    }

    QByteArray footerXml() const
    {
        QByteArray x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<SpeFormat version=\"3.0\" xmlns=\"http://example.org/spe/format\">\n"
                       "  <DataFormat>\n";
        const QByteArray format = pixelFormat.toLatin1();
        const QByteArray attributes = frameAttributes.isEmpty()
                                          ? "count=\"" + QByteArray::number(frames) + "\" size=\"" +
                                                QByteArray::number(qint64(frameSize())) + "\" stride=\"" +
                                                QByteArray::number(qint64(stride())) + "\""
                                          : frameAttributes;
        x += "    <DataBlock type=\"Frame\" pixelFormat=\"" + format + "\" " + attributes + ">\n";
        x += "      <DataBlock type=\"Region\" count=\"1\" pixelFormat=\"" + format + "\" size=\"" +
             QByteArray::number(qint64(frameSize())) + "\" stride=\"" +
             QByteArray::number(qint64(frameSize())) + "\" width=\"" + QByteArray::number(width) +
             "\" height=\"" + QByteArray::number(height) + "\" calibrations=\"1\"/>\n";
        x += extraRegions;
        x += "    </DataBlock>\n  </DataFormat>\n";
        if (stampFields > 0) {
            const QByteArray res = QByteArray::number(qint64(resolution));
            x += "  <MetaFormat>\n    <MetaBlock id=\"1\">\n";
            x += "      <TimeStamp event=\"ExposureStarted\" type=\"Int64\" bitDepth=\"64\" resolution=\"" +
                 res + "\"/>\n";
            if (stampFields > 1)
                x += "      <TimeStamp event=\"ExposureEnded\" type=\"Int64\" bitDepth=\"64\" resolution=\"" +
                     res + "\"/>\n";
            if (stampFields > 2)
                x += "      <FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>\n";
            x += "    </MetaBlock>\n  </MetaFormat>\n";
        }
        x += calibrations;
        x += "</SpeFormat>\n";
        return x;
    }

    /// The header of a file whose footer starts at @p footerOffset.
    QByteArray header(std::uint64_t footerOffset) const
    {
        QByteArray h(4100, '\0');
        const auto put = [&h](int at, auto v) { putLE(h, at, v); };
        put(10, 0.25f); // exposure time in seconds
        if (legacyFields) {
            put(42, qint16(width));
            put(108, dataType());
            put(656, qint16(height));
            put(1446, qint32(frames));
        }
        put(678, quint64(footerOffset));
        put(1992, 3.0f);
        return h;
    }

    /// Frame f with the values stored after it.
    QByteArray frame(int f) const
    {
        QByteArray b;
        b.reserve(int(stride()));
        const auto append = [&b](auto v) {
            char bytes[sizeof v];
            qToLittleEndian(v, bytes);
            b.append(bytes, int(sizeof v));
        };
        for (int k = 0; k < width * height; ++k) {
            const double v = value(f, k);
            if (pixelFormat == QLatin1String("MonochromeUnsigned16"))
                append(quint16(v));
            else if (pixelFormat == QLatin1String("MonochromeUnsigned32"))
                append(quint32(v));
            else {
                quint32 bits;
                const float fv = float(v);
                std::memcpy(&bits, &fv, sizeof bits);
                append(bits);
            }
        }
        if (stampFields > 0)
            append(qint64(started(f)));
        if (stampFields > 1)
            append(qint64(started(f) + resolution / 10));
        if (stampFields > 2)
            append(qint64(f + 1));
        return b;
    }

    /// The whole file with @p footer as its XML footer.
    QByteArray bytes(const QByteArray &footer) const
    {
        QByteArray data;
        for (int f = 0; f < frames; ++f)
            data += frame(f);
        return header(quint64(4100 + data.size())) + data + footer;
    }
    QByteArray bytes() const { return bytes(footerXml()); }
};

} // namespace harness
