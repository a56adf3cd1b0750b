// The XML footer of SPE 3.0 files (read_spe2::parseFooter): the input is the footer's text. A footer that
// is read keeps its promises: one region of a pixel format that is read, sizes that agree with one
// another, the stored values laid out one after the other in the bytes behind each frame, and a wavelength
// list of one finite number per column or none. When its frames are small, the target then builds the
// whole file around it, and the reader must give every frame with its stamps.

#include "FuzzChecks.h"
#include "image/read_spe2.h"

#include <QtEndian>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

void checkPromises(const read_spe2::Footer &f)
{
    using fuzzcheck::require;
    require(read_spe2::dataTypeOfPixelFormat(f.pixelFormat) == f.datatype,
            "the data type is the pixel format's");
    require(f.width >= 1 && f.height >= 1 && f.width <= std::numeric_limits<int>::max() &&
                f.height <= std::numeric_limits<int>::max(),
            "the region has a size a layer can hold");
    require(f.frameSize / f.width / f.height == read_spe2::valueBytes(f.datatype) &&
                f.frameSize % (f.width * f.height) == 0,
            "the frame holds width x height values");
    require(f.frameStride >= f.frameSize, "the stride holds the frame");
    std::int64_t offset = 0;
    for (const read_spe2::FrameValueField &field : f.fields) {
        require(field.bytes >= 1 && field.bytes <= 8, "a stored value takes 1 to 8 bytes");
        require(field.offset == offset, "the stored values follow one another");
        require(field.kind == read_spe2::FrameValueField::Kind::Other || field.bytes == 8,
                "the values read are 8 bytes wide");
        offset += field.bytes;
    }
    require(offset == f.fieldBytes, "the stored values take fieldBytes");
    require(f.fields.empty() || f.frameStride - f.frameSize == f.fieldBytes,
            "the stride leaves exactly the stored values after the frame");
    require(f.wavelengths.empty() || f.wavelengths.size() == static_cast<std::size_t>(f.width),
            "one wavelength per column");
    for (double w : f.wavelengths)
        require(std::isfinite(w), "wavelengths are finite");
    require(!f.exposureMs || (std::isfinite(*f.exposureMs) && *f.exposureMs >= 0), "the exposure is a time");
}

// The file of `frames` frames of zeros that the footer describes, the footer at its end.
std::string fileAround(const std::string &footer, std::int64_t frames, std::int64_t stride)
{
    std::string file(static_cast<std::size_t>(read_spe2::kDataOffset + frames * stride), '\0');
    qToLittleEndian(3.0f, &file[read_spe2::kVersionOffset]);
    qToLittleEndian(static_cast<quint64>(file.size()), &file[read_spe2::kFooterOffsetOffset]);
    qToLittleEndian(static_cast<qint32>(frames), &file[read_spe2::kFrameCountOffset]);
    return file + footer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string footer(reinterpret_cast<const char *>(data), size);
    read_spe2::Footer f;
    try {
        f = read_spe2::parseFooter(footer.data(), footer.size(), QString());
    } catch (const core::ReadError &) {
        return 0;
    }
    checkPromises(f);

    const std::int64_t frames = f.frameCount > 0 ? f.frameCount : 1;
    if (f.frameStride > (std::int64_t(1) << 20) || frames > 64 ||
        frames * f.frameStride > (std::int64_t(1) << 20))
        return 0;
    const std::string file = fileAround(footer, frames, f.frameStride);
    core::StackMetadata m;
    std::vector<core::Layer> layers;
    try {
        layers = read_spe2::decodeAll(file.data(), file.size(), QString(), nullptr, &m);
    } catch (const core::ReadError &) {
        fuzzcheck::require(false, "the file around a footer that is read loads");
    }
    fuzzcheck::require(static_cast<std::int64_t>(layers.size()) == frames, "every frame is read");
    for (const core::Layer &layer : layers) {
        fuzzcheck::wellFormed(layer);
        fuzzcheck::require(layer.rows == f.height && layer.cols == f.width,
                           "the layer has the region's size");
    }
    fuzzcheck::require(m.stamps.size() == (f.fields.empty() ? 0 : layers.size()), "stamps for every frame");
    return 0;
}
