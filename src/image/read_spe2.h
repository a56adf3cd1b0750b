#pragma once

#include "image/ImageStack.h"
#include "image/SpeFooter.h"
#include "image/StackMetadata.h"

#include <QFile>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

/// @brief Reader of SPE camera files: the two dimensions and the pixel data type from the 4100-byte
/// header, and the first frame behind it. SPE 3.0 files take the layout of their frames from the XML
/// footer (SpeFooter.h) instead, and may store values such as time stamps after every frame.
namespace read_spe2 {

/// Byte offsets inside an SPE file.
constexpr std::int64_t kExposureOffset = 10; ///< float: exposure time in seconds
constexpr std::int64_t kXDimOffset = 42;
constexpr std::int64_t kDataTypeOffset = 108;
constexpr std::int64_t kYDimOffset = 656;
constexpr std::int64_t kFooterOffsetOffset = 678; ///< uint64: where the XML footer starts (SPE 3.0)
constexpr std::int64_t kFrameCountOffset = 1446;
constexpr std::int64_t kRegionCountOffset = 1510;  ///< int16: regions of the legacy layout
constexpr std::int64_t kVersionOffset = 1992;      ///< float: the file header version
constexpr std::int64_t kCalibValidOffset = 3098;   ///< char: the x calibration is valid
constexpr std::int64_t kPolynomOrderOffset = 3101; ///< char: order of the calibration polynomial
constexpr std::int64_t kPolynomCoeffOffset = 3263; ///< 6 doubles: its coefficients, c_0 first
constexpr std::int64_t kLaserLineOffset = 3311;    ///< double: the laser line in nm
constexpr std::int64_t kDataOffset = 4100;

/// @brief Pixel data types an SPE header declares at byte 108 (all stored little-endian).
enum DataType : std::int16_t {
    Float32 = 0,
    Int32 = 1,
    Int16 = 2,
    UInt16 = 3,
    Float64 = 5,
    UInt8 = 6,
    UInt32 = 8,
};

/// @brief Bytes per value of the data type number @p type; 0 for a number that names no known type.
int valueBytes(std::int16_t type);

/// @brief The type the values of data type @p type are held as: UInt8, Int16 and UInt16 data as they are
/// stored, every other type as Int32 (core::toInt32Range).
core::ValueType valueTypeOf(std::int16_t type);

/// @brief Element type of the layer read from values of data type @p type: UInt16 where every value
/// fits unsigned 16 bits (uint8 and uint16 data), Int32 for the others.
core::SampleKind sampleKindOf(std::int16_t type);

/// @brief The header fields the reader uses.
struct Header {
    std::int64_t xdim = 0;
    std::int64_t ydim = 0;
    std::int16_t datatype = UInt16;

    /// @brief Bytes of the first frame: xdim * ydim values of the data type.
    std::int64_t frameBytes() const { return xdim * ydim * valueBytes(datatype); }
};

/// @brief Where the frames lie and what they are: from the XML footer in an SPE 3.0 file, from the header
/// otherwise.
struct Layout {
    Header header;                ///< the size and data type of a frame
    std::int64_t stride = 0;      ///< bytes from the start of one frame to the next
    std::int64_t frames = 0;      ///< the declared frame count (an SPE 2.x header's may be 0 or less)
    std::optional<Footer> footer; ///< SPE 3.0 only
    std::int64_t footerOffset = 0;
    std::int64_t footerBytes = 0;
};

/// @brief The byte range of the XML footer of the file whose first @p size bytes (at least the header's)
/// are @p data and whose length is @p fileSize: {offset, bytes} when the header version is 3.0 or more and
/// the footer offset is set, {0, 0} otherwise. Throws core::ReadError (naming @p name) when the footer
/// would start inside the header or beyond the file's end, or has more than kFooterLimit bytes.
std::pair<std::int64_t, std::int64_t> footerSpan(const char *data, std::size_t size, std::int64_t fileSize,
                                                 const QString &name);

/// @brief The layout of the frames of the file whose header is the first @p size bytes @p data, whose
/// length is @p fileSize, and whose XML footer, where footerSpan() gives one, is @p footer (@p footerSize
/// bytes). With a footer the header's dimensions and data type are not read (they may be 0), and the
/// declared frames must lie between the header and the footer. Throws core::ReadError (naming @p name).
Layout layoutOf(const char *data, std::size_t size, std::int64_t fileSize, const char *footer,
                std::size_t footerSize, const QString &name);

/// @brief The header facts and calibration of the file described by @p layout and its header @p data
/// (@p size bytes, fewer than 4100 allowed); the frame stamps are left empty.
core::StackMetadata describe(const char *data, std::size_t size, std::int64_t fileSize, const Layout &layout);

/// @brief The values @p footer declares, taken from the bytes stored after one frame's values.
core::FrameStamps stampsOf(const Footer &footer, const unsigned char *fields);

/// @brief Reads the header from the first @p size bytes of an SPE file: the dimensions as unsigned 16-bit
/// numbers (1 to 65535), the data type as a signed one. Throws core::ReadError (naming @p name) when the
/// bytes end before the fields, a dimension is zero, or the data type number is unknown.
Header parseHeader(const char *data, std::size_t size, const QString &name);

/// @brief The first frame of the SPE file whose bytes (at least the header and the first frame; the
/// whole file for SPE 3.0) are @p data: ydim rows of xdim values, each the 32-bit signed intensity
/// core::toInt32Range gives it, held as valueTypeOf() the data type (unsigned 16-bit data 2 bytes a value,
/// from 0 to 65535). @p kind, when given, receives sampleKindOf() the data type, @p metadata the file's
/// facts with the first frame's stamps. Throws core::ReadError (naming @p name) on any failure; a frame
/// that the bytes do not hold ("the file is too short", with the sizes), or whose layer this machine's
/// memory could not hold ("the image is too large"), is refused before anything of its size is allocated.
core::Layer decode(const char *data, std::size_t size, const QString &name = QString(),
                   core::SampleKind *kind = nullptr, core::StackMetadata *metadata = nullptr);

/// @brief The number of frames the header of an SPE file declares (signed 32-bit at byte 1446), read from
/// the first @p size bytes. Throws core::ReadError (naming @p name) when the bytes end before the field or
/// the count is zero or negative.
std::int64_t frameCount(const char *data, std::size_t size, const QString &name);

/// @brief Every frame of the SPE file whose bytes are @p data, as many as frameCount() (SPE 3.0: the
/// layout) gives, each as decode() gives the first one. Throws core::ReadError when the bytes end before
/// the last frame; nothing of the frames' size is allocated before that check.
std::vector<core::Layer> decodeAll(const char *data, std::size_t size, const QString &name = QString(),
                                   core::SampleKind *kind = nullptr, core::StackMetadata *metadata = nullptr);

/// @brief One SPE file opened for reading; the file is closed by close() or at destruction.
class File {
public:
    /// @brief Opens @p fname for binary reading and reads the header, and the XML footer of an SPE 3.0
    /// file. Throws core::ReadError.
    explicit File(const QString &fname);
    ~File();

    File(const File &) = delete;
    File &operator=(const File &) = delete;

    /// @brief Sets xdim (unsigned 16-bit at byte 42), ydim (unsigned 16-bit at byte 656) and datatype
    /// (signed 16-bit at byte 108), or in an SPE 3.0 file the region's size and the pixel format from the
    /// XML footer. Throws core::ReadError as parseHeader() and layoutOf() do.
    void load_size();

    /// @brief Reads up to @p size values of type T (little-endian in the file) from byte offset @p pos.
    /// Near the end of the file only the whole values that remain are returned (possibly none); nothing
    /// larger than what remains of the file is allocated.
    template <typename T> std::vector<T> read_at(std::int64_t pos, std::int64_t size);

    /// @brief The first frame, as decode() gives it. The file's length is checked against the frame in
    /// its own data type before the frame is read.
    core::Layer load_img(core::SampleKind *kind = nullptr);

    /// @brief Every frame the header declares, as decodeAll() gives them.
    std::vector<core::Layer> load_all(core::SampleKind *kind = nullptr);

    /// @brief The file's facts (describe()), with the stamps of the frames the last load read.
    core::StackMetadata metadata() const;

    void close();

    /// @brief Size of the open file in bytes.
    std::int64_t size() const { return fileSize; }

    QFile fid;
    std::int64_t xdim = 0;
    std::int64_t ydim = 0;
    std::int16_t datatype = UInt16;

private:
    /// Number of whole values of @p valueSize bytes that the file holds from @p pos, at most @p size.
    std::int64_t available(std::int64_t pos, std::int64_t size, std::int64_t valueSize);
    /// Reads @p bytes bytes from @p pos into @p out; returns the count read.
    std::int64_t readBytes(std::int64_t pos, void *out, std::int64_t bytes);
    // Reads the frame at byte @p pos into @p layer (sized to the frame, held as valueTypeOf() the data
    // type), and the @p fieldBytes bytes stored after its values into @p fields; false when the file ends
    // first.
    bool readFrame(const Header &h, std::int64_t pos, core::Layer &layer, unsigned char *fields = nullptr,
                   std::size_t fieldBytes = 0);
    // Reads frame @p f of the layout into @p layer and appends its stamps.
    bool readFrameAt(std::int64_t f, core::Layer &layer);

    std::int64_t fileSize = 0;
    std::vector<char> header; ///< the header bytes load_size() read
    Layout layout;
    std::vector<core::FrameStamps> stamps; ///< of the frames the last load read
};

template <typename T> std::vector<T> File::read_at(std::int64_t pos, std::int64_t size)
{
    static_assert(std::is_arithmetic_v<T>, "values are numbers");
    std::vector<T> values(static_cast<std::size_t>(available(pos, size, sizeof(T))));
    if (values.empty())
        return values;
    const std::int64_t got =
        readBytes(pos, values.data(), static_cast<std::int64_t>(values.size() * sizeof(T)));
    values.resize(static_cast<std::size_t>(got) / sizeof(T));
    if constexpr (sizeof(T) > 1) {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            for (T &v : values) {
                auto *b = reinterpret_cast<unsigned char *>(&v);
                std::reverse(b, b + sizeof(T));
            }
        }
    }
    return values;
}

/// @brief Reads the first frame of the SPE file @p fname (rows = ydim, cols = xdim, original pixels).
/// The caller owns the result; @p kind, when given, receives the element type the values fit, and
/// @p metadata the file's facts with the frame's stamps. Throws core::ReadError on any failure; the file
/// is always closed.
core::Layer load(const QString &fname, core::SampleKind *kind = nullptr,
                 std::shared_ptr<const core::StackMetadata> *metadata = nullptr);

/// @brief Reads every frame of the SPE file @p fname, in file order; as load() otherwise.
std::vector<core::Layer> loadAll(const QString &fname, core::SampleKind *kind = nullptr,
                                 std::shared_ptr<const core::StackMetadata> *metadata = nullptr);

/// @brief The facts of the SPE file @p fname from its header and XML footer alone, without its frames.
/// Throws core::ReadError as load() does for a header or footer it refuses.
core::StackMetadata readInfo(const QString &fname);

} // namespace read_spe2
