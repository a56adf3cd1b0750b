#include "image/read_spe2.h"

#include <QtEndian>

#include <algorithm>
#include <limits>
#include <new>

namespace read_spe2 {

namespace {

[[noreturn]] void fail(const QString &fname, const char *what)
{
    throw core::ReadError(QStringLiteral("%1: %2").arg(fname, QLatin1String(what)).toStdString());
}

} // namespace

File::File(const QString &fname) : fid(fname)
{
    if (!fid.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(fname, "cannot open the file");
    fileSize = fid.size();
    load_size();
}

File::~File()
{
    close();
}

void File::close()
{
    if (fid.isOpen())
        fid.close();
}

std::int16_t File::readInt16(std::int64_t pos)
{
    uchar bytes[2];
    if (pos + 2 > fileSize || !fid.seek(pos) || fid.read(reinterpret_cast<char *>(bytes), 2) != 2)
        fail(fid.fileName(), "the file is too short for an SPE header");
    return qFromLittleEndian<qint16>(bytes);
}

void File::load_size()
{
    xdim = readInt16(kXDimOffset);
    ydim = readInt16(kYDimOffset);
    if (xdim <= 0 || ydim <= 0)
        fail(fid.fileName(), "the image dimensions are not positive");
}

core::LargeVector<std::uint16_t> File::read_at(std::int64_t pos, std::int64_t size)
{
    if (pos < 0 || size < 0)
        fail(fid.fileName(), "negative position or count");
    if (!fid.isOpen())
        fail(fid.fileName(), "the file is closed");
    // Never allocate more than the file can deliver, whatever the caller asked for.
    const std::int64_t remaining = std::max<std::int64_t>(0, fileSize - pos);
    const std::int64_t count = std::min(size, remaining / 2);
    core::LargeVector<std::uint16_t> values(static_cast<std::size_t>(count));
    if (count == 0)
        return values;
    if (!fid.seek(pos))
        fail(fid.fileName(), "cannot seek");
    const qint64 got = fid.read(reinterpret_cast<char *>(values.data()), count * 2);
    if (got < 0)
        fail(fid.fileName(), "read error");
    values.resize(static_cast<std::size_t>(got / 2));
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        for (auto &v : values)
            v = qFromLittleEndian(v);
    }
    return values;
}

core::Layer File::load_img()
{
    const std::int64_t count = xdim * ydim; // both at most 32767: no overflow
    if (fileSize - kDataOffset < count * 2)
        fail(fid.fileName(), "the file ends inside the first frame");
    const core::LargeVector<std::uint16_t> raw = read_at(kDataOffset, count);
    if (static_cast<std::int64_t>(raw.size()) != count)
        fail(fid.fileName(), "the file ends inside the first frame");
    core::Layer layer(static_cast<int>(ydim), static_cast<int>(xdim));
    std::copy(raw.begin(), raw.end(), layer.values.begin());
    return layer;
}

core::Layer load(const QString &fname)
{
    try {
        File file(fname);
        core::Layer layer = file.load_img();
        file.close();
        return layer;
    } catch (const std::bad_alloc &) {
        fail(fname, "not enough memory");
    }
}

} // namespace read_spe2
