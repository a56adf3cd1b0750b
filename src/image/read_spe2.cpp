#include "image/read_spe2.h"

#include "image/ReaderMemory.h"
#include "image/SampleConversion.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace read_spe2 {

namespace {

[[noreturn]] void fail(const QString &fname, const QString &what)
{
    throw core::ReadError(QStringLiteral("%1: %2").arg(fname, what).toStdString());
}

[[noreturn]] void fail(const QString &fname, const char *what)
{
    fail(fname, QLatin1String(what));
}

std::int16_t int16At(const char *data, std::int64_t pos)
{
    return qFromLittleEndian<qint16>(data + pos);
}

// Refuses, before anything of their size is allocated, `frames` frames that the `held` bytes after the
// header do not hold, or whose layers this machine could not hold.
void requireFrames(const Header &h, std::int64_t held, std::int64_t frames, const QString &name)
{
    const QString pixels = QStringLiteral("%1 x %2 pixels").arg(h.xdim).arg(h.ydim);
    // Divided rather than multiplied: frames x frame bytes may exceed 64 bits.
    if (std::max<std::int64_t>(0, held) / h.frameBytes() < frames) {
        const QString declared = frames == 1 ? QStringLiteral("%1 of %2 bytes (%3 bytes)")
                                                   .arg(pixels)
                                                   .arg(valueBytes(h.datatype))
                                                   .arg(h.frameBytes())
                                             : QStringLiteral("%1 frames of %2 of %3 bytes (%4 bytes each)")
                                                   .arg(frames)
                                                   .arg(pixels)
                                                   .arg(valueBytes(h.datatype))
                                                   .arg(h.frameBytes());
        fail(name,
             QStringLiteral("the file is too short: its header declares %1, and it holds %2 bytes after "
                            "the header")
                 .arg(declared)
                 .arg(std::max<std::int64_t>(0, held)));
    }
    // Every value is held in 4 bytes.
    const std::uint64_t perFrame =
        static_cast<std::uint64_t>(h.xdim) * static_cast<std::uint64_t>(h.ydim) * 4;
    if (static_cast<std::uint64_t>(frames) > core::machineMemoryBytes() / perFrame)
        fail(name, frames == 1
                       ? QStringLiteral("the image is too large: %1 need more memory than this machine has")
                             .arg(pixels)
                       : QStringLiteral("the image is too large: %1 frames of %2 need more memory than "
                                        "this machine has")
                             .arg(frames)
                             .arg(pixels));
}

// Value k of a frame of little-endian T at @p at.
template <typename T> T valueAt(const unsigned char *at, std::size_t k)
{
    T v;
    std::memcpy(&v, at + k * sizeof(T), sizeof(T));
    if constexpr (sizeof(T) > 1) {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            auto *b = reinterpret_cast<unsigned char *>(&v);
            std::reverse(b, b + sizeof(T));
        }
    }
    return v;
}

// Converts @p count values of type T at @p from into @p to.
template <typename T> void convert(const unsigned char *from, std::size_t count, std::int32_t *to)
{
    for (std::size_t k = 0; k < count; ++k)
        to[k] = static_cast<std::int32_t>(core::toInt32Range(valueAt<T>(from, k)));
}

} // namespace

int valueBytes(std::int16_t type)
{
    switch (type) {
    case UInt8:
        return 1;
    case Int16:
    case UInt16:
        return 2;
    case Float32:
    case Int32:
    case UInt32:
        return 4;
    case Float64:
        return 8;
    default:
        return 0;
    }
}

core::SampleKind sampleKindOf(std::int16_t type)
{
    return type == UInt16 || type == UInt8 ? core::SampleKind::UInt16 : core::SampleKind::Int32;
}

Header parseHeader(const char *data, std::size_t size, const QString &name)
{
    if (static_cast<std::int64_t>(size) < kYDimOffset + 2)
        fail(name, "the file is too short for an SPE header");
    Header h;
    // Both dimensions are unsigned: up to 65535 columns and rows.
    h.xdim = qFromLittleEndian<quint16>(data + kXDimOffset);
    h.ydim = qFromLittleEndian<quint16>(data + kYDimOffset);
    h.datatype = int16At(data, kDataTypeOffset);
    if (h.xdim == 0 || h.ydim == 0)
        fail(name, QStringLiteral("the header declares an image of %1 x %2 pixels").arg(h.xdim).arg(h.ydim));
    if (valueBytes(h.datatype) == 0)
        fail(name, "unknown pixel data type");
    return h;
}

namespace {

// Converts @p count values of the header's data type at @p from into @p to.
void convertValues(const Header &h, const unsigned char *from, std::size_t count, std::int32_t *to)
{
    switch (h.datatype) {
    case Float32:
        convert<float>(from, count, to);
        break;
    case Int32:
        convert<std::int32_t>(from, count, to);
        break;
    case Int16:
        convert<std::int16_t>(from, count, to);
        break;
    case UInt16:
        convert<std::uint16_t>(from, count, to);
        break;
    case Float64:
        convert<double>(from, count, to);
        break;
    case UInt8:
        convert<std::uint8_t>(from, count, to);
        break;
    default:
        convert<std::uint32_t>(from, count, to);
        break;
    }
}

// Converts the frame at @p frame, of the header's data type, into @p out.
void convertFrame(const Header &h, const unsigned char *frame, core::LayerValues &out)
{
    convertValues(h, frame, out.size(), out.narrowData());
}

} // namespace

core::Layer decode(const char *data, std::size_t size, const QString &name, core::SampleKind *kind)
{
    try {
        const Header h = parseHeader(data, size, name);
        // Both dimensions are at most 65535, so the frame has fewer than 2^35 bytes: no overflow.
        requireFrames(h, static_cast<std::int64_t>(size) - kDataOffset, 1, name);
        core::Layer layer = core::Layer::forOverwrite(static_cast<int>(h.ydim), static_cast<int>(h.xdim));
        convertFrame(h, reinterpret_cast<const unsigned char *>(data) + kDataOffset, layer.values);
        if (kind)
            *kind = sampleKindOf(h.datatype);
        return layer;
    } catch (const std::bad_alloc &) {
        fail(name, "not enough memory");
    } catch (const std::length_error &) {
        fail(name, "the image is too large");
    }
}

std::int64_t frameCount(const char *data, std::size_t size, const QString &name)
{
    if (static_cast<std::int64_t>(size) < kFrameCountOffset + 4)
        fail(name, "the file is too short for an SPE header");
    const std::int64_t frames = qFromLittleEndian<qint32>(data + kFrameCountOffset);
    if (frames <= 0)
        fail(name, "the frame count is not positive");
    return frames;
}

std::vector<core::Layer> decodeAll(const char *data, std::size_t size, const QString &name,
                                   core::SampleKind *kind)
{
    try {
        const Header h = parseHeader(data, size, name);
        const std::int64_t frames = frameCount(data, size, name);
        requireFrames(h, static_cast<std::int64_t>(size) - kDataOffset, frames, name);
        std::vector<core::Layer> layers;
        layers.reserve(static_cast<std::size_t>(frames));
        const auto *at = reinterpret_cast<const unsigned char *>(data) + kDataOffset;
        for (std::int64_t f = 0; f < frames; ++f) {
            layers.push_back(core::Layer::forOverwrite(static_cast<int>(h.ydim), static_cast<int>(h.xdim)));
            convertFrame(h, at + f * h.frameBytes(), layers.back().values);
        }
        if (kind)
            *kind = sampleKindOf(h.datatype);
        return layers;
    } catch (const std::bad_alloc &) {
        fail(name, "not enough memory");
    } catch (const std::length_error &) {
        fail(name, "the image is too large");
    }
}

File::File(const QString &fname) : fid(fname)
{
    if (!fid.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(fname, core::cannotOpen(fid));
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

std::int64_t File::available(std::int64_t pos, std::int64_t size, std::int64_t valueSize)
{
    if (pos < 0 || size < 0)
        fail(fid.fileName(), "negative position or count");
    if (!fid.isOpen())
        fail(fid.fileName(), "the file is closed");
    return std::min(size, std::max<std::int64_t>(0, fileSize - pos) / valueSize);
}

std::int64_t File::readBytes(std::int64_t pos, void *out, std::int64_t bytes)
{
    if (!fid.seek(pos))
        fail(fid.fileName(), "cannot seek");
    std::int64_t got = 0;
    while (got < bytes) {
        const qint64 n = fid.read(static_cast<char *>(out) + got, bytes - got);
        if (n < 0)
            fail(fid.fileName(), "read error");
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

void File::load_size()
{
    header = read_at<char>(0, kDataOffset);
    const Header h = parseHeader(header.data(), header.size(), fid.fileName());
    xdim = h.xdim;
    ydim = h.ydim;
    datatype = h.datatype;
}

bool File::readFrame(const Header &h, std::int64_t pos, core::Layer &layer)
{
    const std::size_t bytes = static_cast<std::size_t>(valueBytes(h.datatype));
    const std::size_t count = layer.values.size();
    std::int32_t *out = layer.values.narrowData();
    if (h.datatype == Int32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // The file holds the values as they are kept: straight into the layer.
        const auto want = static_cast<std::int64_t>(count * sizeof(std::int32_t));
        return readBytes(pos, out, want) == want;
    }
    // Pieces small enough to stay in the cache, each converted into its place in the layer.
    constexpr std::size_t kPieceBytes = 256 * 1024;
    thread_local std::vector<unsigned char> piece(kPieceBytes);
    const std::size_t perPiece = kPieceBytes / bytes;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(perPiece, count - done);
        const auto want = static_cast<std::int64_t>(n * bytes);
        if (readBytes(pos + static_cast<std::int64_t>(done * bytes), piece.data(), want) != want)
            return false;
        convertValues(h, piece.data(), n, out + done);
        done += n;
    }
    return true;
}

core::Layer File::load_img(core::SampleKind *kind)
{
    const Header h{xdim, ydim, datatype};
    requireFrames(h, fileSize - kDataOffset, 1, fid.fileName());
    try {
        // One pass from the file into the layer's values, without a copy of the file in memory.
        core::Layer layer = core::Layer::forOverwrite(static_cast<int>(h.ydim), static_cast<int>(h.xdim));
        if (!readFrame(h, kDataOffset, layer))
            fail(fid.fileName(), "the file ends inside the first frame");
        if (kind)
            *kind = sampleKindOf(h.datatype);
        return layer;
    } catch (const std::bad_alloc &) {
        fail(fid.fileName(), "not enough memory");
    }
}

std::vector<core::Layer> File::load_all(core::SampleKind *kind)
{
    const Header h{xdim, ydim, datatype};
    const std::int64_t frames = frameCount(header.data(), header.size(), fid.fileName());
    requireFrames(h, fileSize - kDataOffset, frames, fid.fileName());
    try {
        std::vector<core::Layer> layers;
        layers.reserve(static_cast<std::size_t>(frames));
        core::LayerArena arena(static_cast<std::size_t>(h.xdim) * static_cast<std::size_t>(h.ydim));
        for (std::int64_t f = 0; f < frames; ++f) {
            layers.push_back(
                core::Layer::forOverwrite(static_cast<int>(h.ydim), static_cast<int>(h.xdim), &arena));
            if (!readFrame(h, kDataOffset + f * h.frameBytes(), layers.back()))
                fail(fid.fileName(), "the file ends before the last frame its header declares");
        }
        if (kind)
            *kind = sampleKindOf(h.datatype);
        return layers;
    } catch (const std::bad_alloc &) {
        fail(fid.fileName(), "not enough memory");
    }
}

core::Layer load(const QString &fname, core::SampleKind *kind)
{
    File file(fname);
    core::Layer layer = file.load_img(kind);
    file.close();
    return layer;
}

std::vector<core::Layer> loadAll(const QString &fname, core::SampleKind *kind)
{
    File file(fname);
    std::vector<core::Layer> layers = file.load_all(kind);
    file.close();
    return layers;
}

} // namespace read_spe2
