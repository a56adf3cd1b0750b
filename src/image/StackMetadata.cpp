/*
 * Derives physical axes from stored metadata: column wavelengths, Raman shifts and layer times.
 * The functions keep no state; wavelengthAxis() evaluates polynomialAt() per column, and its
 * result suits ramanAxis(). Missing calibration or stamps give an empty result.
 */
#include "image/StackMetadata.h"

namespace core {

namespace {

__extension__ typedef __int128 Ticks;

} // namespace

double polynomialAt(const std::vector<double> &coefficients, double x)
{
    double v = 0;
    // Highest coefficient first: {1, 2, 3} at x = 2 takes v through 3, 8 and 17.
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c)
        v = v * x + *c;
    return v;
}

std::vector<double> wavelengthAxis(const Calibration &c, int columns)
{
    std::vector<double> axis;
    // A negative count would become huge in the casts to size_t below.
    if (columns <= 0)
        return axis;
    switch (c.kind) {
    case Calibration::Kind::None:
        break;
    case Calibration::Kind::Polynomial:
        axis.reserve(static_cast<std::size_t>(columns));
        for (int col = 0; col < columns; ++col)
            axis.push_back(polynomialAt(c.coefficients, double(col + kFirstCalibrationPixel)));
        break;
    case Calibration::Kind::Wavelengths:
        if (c.wavelengths.size() == static_cast<std::size_t>(columns))
            axis = c.wavelengths;
        break;
    }
    return axis;
}

double ramanShift(double laser, double wavelength)
{
    // 1e7 nm make one cm: 500 and 625 nm give 20000 - 16000 = 4000; wavelengths below the laser's
    // give negative shifts.
    return 1e7 / laser - 1e7 / wavelength;
}

std::vector<double> ramanAxis(const std::vector<double> &wavelengths, double laser)
{
    std::vector<double> axis;
    axis.reserve(wavelengths.size());
    for (double w : wavelengths)
        axis.push_back(ramanShift(laser, w));
    return axis;
}

std::optional<double> layerTime(const StackMetadata *m, std::size_t layer)
{
    // The index check also ensures that front() has an element.
    if (!m || !m->hasTimestamps() || layer >= m->stamps.size())
        return std::nullopt;
    const std::optional<std::int64_t> first = m->stamps.front().exposureStarted;
    const std::optional<std::int64_t> here = m->stamps[layer].exposureStarted;
    if (!first || !here)
        return std::nullopt;
    // The difference of two 64-bit tick counts needs 65 bits; as a double it is exact below 2^53 ticks.
    const Ticks ticks = Ticks(*here) - Ticks(*first);
    // hasTimestamps() has ruled out a zero divisor.
    return static_cast<double>(ticks) / static_cast<double>(m->startedResolution);
}

} // namespace core
