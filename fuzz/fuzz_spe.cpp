// SPE reader through its memory entry point. The first byte chooses the input's form: the bytes of a
// whole file, or the dimensions and data type of a header that the target writes (the reader uses only
// three fields of the 4100-byte header) followed by the frame's bytes. A frame that loads is compared
// with the values as they lie in the file.

#include "FuzzChecks.h"
#include "image/read_spe2.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void put16(std::string &bytes, std::size_t at, std::uint16_t v)
{
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

template <typename T> T valueAt(const std::string &file, std::size_t k)
{
    T v;
    std::memcpy(&v, file.data() + read_spe2::kDataOffset + k * sizeof(T), sizeof(T));
    return v; // the fuzz build runs on little-endian machines
}

// The value that sample k must have become.
template <typename T> std::int64_t expected(const std::string &file, std::size_t k)
{
    const T v = valueAt<T>(file, k);
    constexpr double max = 2147483647.0;
    constexpr double min = -2147483648.0;
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(v))
            return 0;
        if (v >= max)
            return 2147483647;
        if (v <= min)
            return -2147483648LL;
        return static_cast<std::int64_t>(std::trunc(static_cast<double>(v)));
    } else {
        if (static_cast<double>(v) > max)
            return 2147483647;
        return static_cast<std::int64_t>(v);
    }
}

template <typename T> void compare(const std::string &file, const core::Layer &layer)
{
    for (std::size_t k = 0; k < layer.values.size(); ++k)
        fuzzcheck::require(layer.values[k] == expected<T>(file, k), "each value converted by the rule");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::string file;
    if (in.ConsumeBool()) {
        file = in.ConsumeRemainingBytesAsString();
    } else {
        static const std::int16_t types[] = {read_spe2::Float32, read_spe2::Int32,   read_spe2::Int16,
                                             read_spe2::UInt16,  read_spe2::Float64, read_spe2::UInt8,
                                             read_spe2::UInt32};
        // Mostly small images, so that the frame can be complete.
        const auto side = [&in] {
            return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int16_t>(-2, 64)
                                    : in.ConsumeIntegral<std::int16_t>();
        };
        const std::int16_t xdim = side();
        const std::int16_t ydim = side();
        const std::int16_t type =
            in.ConsumeBool() ? in.PickValueInArray(types) : in.ConsumeIntegral<std::int16_t>();
        file.assign(static_cast<std::size_t>(read_spe2::kDataOffset), '\0');
        put16(file, read_spe2::kXDimOffset, static_cast<std::uint16_t>(xdim));
        put16(file, read_spe2::kYDimOffset, static_cast<std::uint16_t>(ydim));
        put16(file, read_spe2::kDataTypeOffset, static_cast<std::uint16_t>(type));
        file += in.ConsumeRemainingBytesAsString();
    }

    core::SampleKind kind = core::SampleKind::Int64;
    core::Layer layer;
    try {
        layer = read_spe2::decode(file.data(), file.size(), QString(), &kind);
    } catch (const core::ReadError &) {
        return 0;
    }
    fuzzcheck::wellFormed(layer);
    // An SPE 3.0 file is laid out by its XML footer, whose promises fuzz_spe_footer checks.
    if (read_spe2::footerSpan(file.data(), file.size(), std::int64_t(file.size()), QString()).first != 0)
        return 0;
    const read_spe2::Header h = read_spe2::parseHeader(file.data(), file.size(), QString());
    fuzzcheck::require(layer.rows == h.ydim && layer.cols == h.xdim, "the layer has the header's size");
    fuzzcheck::require(static_cast<std::int64_t>(file.size()) >= read_spe2::kDataOffset + h.frameBytes(),
                       "the file holds the frame");
    fuzzcheck::require(kind == read_spe2::sampleKindOf(h.datatype), "the kind follows the data type");
    switch (h.datatype) {
    case read_spe2::Float32:
        compare<float>(file, layer);
        break;
    case read_spe2::Int32:
        compare<std::int32_t>(file, layer);
        break;
    case read_spe2::Int16:
        compare<std::int16_t>(file, layer);
        break;
    case read_spe2::UInt16:
        compare<std::uint16_t>(file, layer);
        break;
    case read_spe2::Float64:
        compare<double>(file, layer);
        break;
    case read_spe2::UInt8:
        compare<std::uint8_t>(file, layer);
        break;
    case read_spe2::UInt32:
        compare<std::uint32_t>(file, layer);
        break;
    default:
        fuzzcheck::require(false, "only known data types load");
    }
    return 0;
}
