#pragma once
// Test files the benchmarks write once per run into a temporary folder.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace benchfiles {

/// Where the test file `name` goes: a new temporary folder, or the folder TARVEX_BENCH_FILES names, where
/// the files an earlier run wrote are used again (the big stacks take a while to write).
inline QString benchFile(const QString &name)
{
    static QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("TARVEX_BENCH_FILES");
    return kept.isEmpty() ? dir.filePath(name) : kept + QLatin1Char('/') + name;
}

/// A stack file of `layers` layers of side x side random values up to 5 digits (about 1 MB per layer of
/// 512 x 512).
inline QString stackFile(int layers, int side = 512)
{
    const QString path = benchFile(QStringLiteral("stack%1x%2.py").arg(layers).arg(side));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The texts of all values, made once: writing gigabytes value by value would take minutes.
    static const std::array<QByteArray, 65536> numbers = [] {
        std::array<QByteArray, 65536> out;
        for (int v = 0; v < 65536; ++v)
            out[std::size_t(v)] = QByteArray::number(v);
        return out;
    }();
    QRandomGenerator rng(7);
    QByteArray text = "stack = [\n";
    for (int l = 0; l < layers; ++l) {
        text += " [";
        for (int r = 0; r < side; ++r) {
            text += '[';
            for (int c = 0; c < side; ++c) {
                text += numbers[rng.bounded(65536u)];
                if (c + 1 < side)
                    text += ", ";
            }
            text += "],\n";
        }
        text += " ],\n";
        f.write(text);
        text.clear();
    }
    f.write("]\n");
    return path;
}

/// The 4,100-byte header of a single-frame SPE file of side x side unsigned 16-bit values, followed by
/// room for `dataBytes` bytes of zeros.
inline QByteArray speHeader(int side, int dataBytes = 0)
{
    QByteArray b(4100 + dataBytes, '\0');
    b[42] = char(side & 0xff);
    b[43] = char(side >> 8);
    b[656] = char(side & 0xff);
    b[657] = char(side >> 8);
    b[108] = 3; // data type: unsigned 16-bit
    return b;
}

/// The intensity at (x, y) of a camera frame of Gaussian spots on noise around 100: one spot in the middle
/// of each cell of `cell` x `cell` pixels, of width `sigma` to `sigma` + 4 by the cell.
inline std::int64_t spotIntensity(int x, int y, int cell, double sigma, QRandomGenerator &rng)
{
    const int cx = (x / cell) * cell + cell / 2;
    const int cy = (y / cell) * cell + cell / 2;
    const double s = sigma + ((x / cell) * 7 + (y / cell) * 3) % 5;
    const double r2 = double(x - cx) * (x - cx) + double(y - cy) * (y - cy);
    return 100 + rng.bounded(20) + std::llround(900.0 * std::exp(-r2 / (2 * s * s)));
}

/// A single-frame SPE file of side x side unsigned 16-bit random values.
inline QString speFile(int side)
{
    const QString path = benchFile(QStringLiteral("big%1.spe").arg(side));
    if (QFile::exists(path))
        return path;
    QByteArray b = speHeader(side);
    QRandomGenerator rng(3);
    b.reserve(4100 + 2 * side * side);
    for (int i = 0; i < side * side; ++i) {
        const quint16 v = quint16(rng.bounded(65536));
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(b);
    return path;
}

/// A single-frame SPE file of side x side unsigned 16-bit values as a camera sees a sample: noise around 100
/// and 1,024 Gaussian spots, one in each cell of a 32 x 32 grid.
inline QString speSpotsFile(int side)
{
    const QString path = benchFile(QStringLiteral("spots%1.spe").arg(side));
    if (QFile::exists(path))
        return path;
    QByteArray b = speHeader(side, 2 * side * side);
    QRandomGenerator rng(4);
    const int cell = std::max(1, side / 32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto v = quint16(spotIntensity(x, y, cell, 2.0, rng));
            const int at = 4100 + 2 * (y * side + x);
            b[at] = char(v & 0xff);
            b[at + 1] = char(v >> 8);
        }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(b);
    return path;
}

/// A multi-page TIFF file of `layers` pages of side x side unsigned 16-bit random values, uncompressed, one
/// strip per page, as cameras write their stacks.
inline QString tiffStack(int layers, int side = 512)
{
    const QString path = benchFile(QStringLiteral("stack%1x%2.tif").arg(layers).arg(side));
    if (QFile::exists(path))
        return path;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), layers > 2000 ? "w8" : "w");
    if (!tif)
        return QString();
    QRandomGenerator rng(5);
    std::vector<quint16> page(std::size_t(side) * std::size_t(side));
    for (int l = 0; l < layers; ++l) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(side));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(side));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(side));
        for (quint16 &v : page)
            v = quint16(rng.bounded(65536));
        const tmsize_t bytes = tmsize_t(page.size() * sizeof(quint16));
        if (TIFFWriteEncodedStrip(tif, 0, page.data(), bytes) != bytes || !TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            QFile::remove(path);
            return QString();
        }
    }
    TIFFClose(tif);
    return path;
}

} // namespace benchfiles
