#pragma once
// Small files written by the tests themselves: SPE camera files, stack files, any bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

#include <functional>
#include <vector>

namespace harness {

/// Writes `bytes` as the whole content of the file at `path`.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

/// The whole content of the file at `path`; "<missing>" when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

/// An SPE camera file: the 4100-byte header declaring `cols` x `rows` pixels of unsigned 16-bit data,
/// followed by `values` (little-endian, as many as given: fewer make a short file).
inline QByteArray speBytes(int cols, int rows, const std::vector<quint16> &values)
{
    QByteArray b(4100, '\0');
    auto put16 = [&b](int at, quint16 v) {
        b[at] = char(v & 0xff);
        b[at + 1] = char(v >> 8);
    };
    put16(42, quint16(cols));
    put16(656, quint16(rows));
    put16(108, 3); // unsigned 16-bit
    b.reserve(4100 + 2 * int(values.size()));
    for (quint16 v : values) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    }
    return b;
}

/// An SPE camera file of `cols` x `rows` values given by `value(row, col)`.
inline QByteArray speBytes(int cols, int rows, const std::function<quint16(int, int)> &value)
{
    std::vector<quint16> values;
    values.reserve(std::size_t(cols) * std::size_t(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            values.push_back(value(r, c));
    return speBytes(cols, rows, values);
}

/// A stack file text of `layers` layers of `rows` x `cols` values given by `value(layer, row, col)`.
inline QByteArray stackText(int layers, int rows, int cols,
                            const std::function<qlonglong(int, int, int)> &value)
{
    QByteArray text("stack = [");
    for (int l = 0; l < layers; ++l) {
        text += '[';
        for (int r = 0; r < rows; ++r) {
            text += '[';
            for (int c = 0; c < cols; ++c)
                text += QByteArray::number(value(l, r, c)) + (c + 1 < cols ? "," : "");
            text += r + 1 < rows ? "]," : "]";
        }
        text += l + 1 < layers ? "],\n" : "]";
    }
    return text + "]\n";
}

/// A layer as rows of columns.
using Grid = std::vector<std::vector<qint64>>;

/// A stack file text of the given layers (all of one size).
inline QByteArray stackText(const std::vector<Grid> &layers)
{
    const int rows = layers.empty() ? 0 : int(layers.front().size());
    const int cols = rows == 0 ? 0 : int(layers.front().front().size());
    return stackText(int(layers.size()), rows, cols, [&layers](int l, int r, int c) {
        return layers[std::size_t(l)][std::size_t(r)][std::size_t(c)];
    });
}

} // namespace harness
