#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace core {

/// @brief The wavelength calibration of the columns a camera file stores.
struct Calibration {
    enum class Kind {
        None,        ///< no calibration, or one that cannot be used (see `unusable`)
        Polynomial,  ///< SPE 2.x: lambda(p) = sum of c_k p^k at pixel number p = column + 1
        Wavelengths, ///< SPE 3.0: one wavelength per column
    };
    Kind kind = Kind::None;
    /// Polynomial: c_0 first, as many as the order plus one.
    std::vector<double> coefficients;
    /// Wavelengths: nm, one per column.
    std::vector<double> wavelengths;
    /// The laser line in nm, when the file gives one.
    std::optional<double> laserLine;
    /// Why a calibration the file declares is not used ("polynomial order 9 ..."); empty otherwise.
    QString unusable;
};

/// @brief Pixel number of column 0 in an SPE 2.x calibration polynomial: the acquisition program counts
/// the pixels of a row from 1.
constexpr int kFirstCalibrationPixel = 1;

/// @brief The value of the polynomial @p coefficients (c_0 first) at @p x, by Horner's rule.
double polynomialAt(const std::vector<double> &coefficients, double x);

/// @brief The wavelength of each of @p columns columns in nm; empty when @p c gives none or its list does
/// not have @p columns values.
std::vector<double> wavelengthAxis(const Calibration &c, int columns);

/// @brief The Raman shift in cm^-1 of light of @p wavelength nm excited by a laser of @p laser nm:
/// 1e7 / laser - 1e7 / wavelength.
double ramanShift(double laser, double wavelength);

/// @brief ramanShift() of every wavelength of @p wavelengths.
std::vector<double> ramanAxis(const std::vector<double> &wavelengths, double laser);

/// @brief The values a camera stored with one frame. Each is present when the file declares it.
struct FrameStamps {
    std::optional<std::int64_t> exposureStarted; ///< ticks of the ExposureStarted time stamp
    std::optional<std::int64_t> exposureEnded;   ///< ticks of the ExposureEnded time stamp
    std::optional<std::int64_t> trackingNumber;  ///< FrameTrackingNumber
    std::optional<double> gateDelay;             ///< GateTracking, component Delay
    std::optional<double> gateWidth;             ///< GateTracking, component Width
};

/// @brief What a file says about its data besides the values: the header facts, the values stored with
/// every frame and the calibration. Kept with the stack read from the file (ImageStack::metadata).
struct StackMetadata {
    QString format;      ///< "SPE"
    double version = 0;  ///< the header's file version (SPE: float at byte 1992)
    bool footer = false; ///< whether the layout came from an SPE 3.0 XML footer
    std::int64_t footerBytes = 0;
    std::int64_t fileBytes = 0;
    int columns = 0; ///< of a frame
    int rows = 0;
    std::int64_t frames = 0;      ///< frames the file holds (whether read or not)
    QString dataType;             ///< "uint16", "int32", "float32", ...
    QString pixelFormat;          ///< the footer's name for it ("MonochromeUnsigned16"); empty without footer
    std::int64_t frameBytes = 0;  ///< bytes of one frame's values
    std::int64_t frameStride = 0; ///< bytes from one frame to the next (values and stored metadata)
    int regions = 1;              ///< regions per frame
    std::optional<double> exposureSeconds;
    /// Names of the values stored with every frame, in file order ("ExposureStarted", "FrameTrackingNumber",
    /// "GateTracking Delay", ...).
    std::vector<QString> frameValues;
    std::int64_t startedResolution = 0; ///< ticks per second of ExposureStarted
    std::int64_t endedResolution = 0;   ///< ticks per second of ExposureEnded
    /// One entry per layer read, in layer order; empty when the file stores nothing with its frames or
    /// the frames were not read.
    std::vector<FrameStamps> stamps;
    Calibration calibration;

    /// Whether the file stores an exposure start time with every frame.
    bool hasTimestamps() const { return startedResolution > 0; }
};

/// @brief The time of layer @p layer in seconds from the exposure start of the first frame (layer 0):
/// (started_i - started_0) / resolution. Empty without time stamps, for a layer without stamps, or when
/// @p m is null.
std::optional<double> layerTime(const StackMetadata *m, std::size_t layer);

} // namespace core
