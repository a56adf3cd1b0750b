#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/// @brief The XML footer of SPE 3.0 files: the layout of the frames, the values stored with every frame,
/// the wavelength calibration and the exposure time.
namespace read_spe2 {

/// Bytes of an XML footer that the reader reads at most.
constexpr std::int64_t kFooterLimit = std::int64_t(16) << 20;

/// @brief One value stored after the values of every frame.
struct FrameValueField {
    enum class Kind { ExposureStarted, ExposureEnded, TrackingNumber, GateDelay, GateWidth, Other };
    Kind kind = Kind::Other;
    QString name;                ///< "ExposureStarted", "FrameTrackingNumber", "GateTracking Delay", ...
    bool isFloat = false;        ///< a 64-bit floating-point value; otherwise a 64-bit signed integer
    int bytes = 8;               ///< bytes it takes (bitDepth / 8)
    std::int64_t offset = 0;     ///< bytes after the end of the frame's values
    std::int64_t resolution = 0; ///< time stamps: ticks per second
};

/// @brief What the footer says.
struct Footer {
    QString pixelFormat;         ///< "MonochromeUnsigned16", "MonochromeUnsigned32" or "MonochromeFloating32"
    std::int16_t datatype = 0;   ///< the SPE data type number of that format
    std::int64_t frameCount = 0; ///< the frame block's count; 0 when it gives none
    std::int64_t frameSize = 0;  ///< bytes of the values of one frame
    std::int64_t frameStride = 0; ///< bytes from the start of one frame to the next
    std::int64_t width = 0;       ///< of the one region
    std::int64_t height = 0;
    std::vector<FrameValueField> fields; ///< in the order they follow a frame's values
    std::int64_t fieldBytes = 0;         ///< bytes of all fields together
    std::vector<double> wavelengths;     ///< Calibrations/WavelengthMapping/Wavelength, nm
    QString wavelengthProblem;           ///< why a wavelength list present is not used; empty otherwise
    std::optional<double> exposureMs;    ///< ShutterTiming/ExposureTime
};

/// @brief The SPE data type number of the footer's pixel format @p name; none for a format not read.
std::optional<std::int16_t> dataTypeOfPixelFormat(const QString &name);

/// @brief Parses the @p size bytes of an XML footer with QtCore's XML reader. Throws core::ReadError,
/// naming @p name and the reason, for a footer that is no well-formed SpeFormat document (a cut one
/// included), gives no frame block of one region, a pixel format that is not read, or sizes that
/// contradict one another: region width x height x value bytes, frame size and stride, and the stored
/// values after each frame. A wavelength list that is not one finite number per column is kept out of
/// `wavelengths` with its reason in `wavelengthProblem`; the file still reads.
Footer parseFooter(const char *data, std::size_t size, const QString &name);

} // namespace read_spe2
