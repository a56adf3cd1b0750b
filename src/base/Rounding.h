#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace core {

/// @brief Rounds to the nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double roundHalfEven(double v)
{
    return std::nearbyint(v);
}

/// @brief num / den rounded to the nearest whole number, a half going to the even neighbour, computed
/// exactly in whole numbers (den > 0; num of either sign): 5 / 2 -> 2, 7 / 2 -> 4, -5 / 2 -> -2.
inline std::int64_t divideHalfEven(std::int64_t num, std::int64_t den)
{
    std::int64_t q = num / den;
    std::int64_t rem = num % den;
    if (rem < 0) {
        rem += den;
        --q;
    }
    const std::int64_t twice = 2 * rem;
    if (twice > den || (twice == den && (q % 2) != 0))
        ++q;
    return q;
}

/// @brief Rounds to n decimals: v * 10^n to the nearest whole number (halves to even), divided by 10^n.
inline double roundDecimals(double v, int n)
{
    const double f = std::pow(10.0, n);
    return std::nearbyint(v * f) / f;
}

/// @brief Scene coordinate to original coordinate: scene * (1 / ratio), rounded to one decimal.
inline double sceneToOriginal(double scene, int ratio)
{
    return roundDecimals(scene * (1.0 / ratio), 1);
}

/// @brief v truncated toward zero to a whole number of type T; NaN gives 0, and values beyond the range of
/// T its nearest limit, so that the conversion is always defined.
template <typename T> T truncClamped(double v)
{
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>, "a signed whole-number type");
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    // -min is a power of two, held exactly; every whole double below it fits T.
    constexpr double limit = -static_cast<double>(std::numeric_limits<T>::min());
    if (t >= limit)
        return std::numeric_limits<T>::max();
    if (t < -limit)
        return std::numeric_limits<T>::min();
    return static_cast<T>(t);
}

/// @brief Scene coordinate to a stored whole original coordinate: scene * (1 / ratio), truncated toward zero.
inline int sceneToOriginalTrunc(double scene, int ratio)
{
    return truncClamped<int>(scene * (1.0 / ratio));
}

/// @brief Room for the longest text putShortestDecimal writes (about 310 digits, sign and point).
inline constexpr std::size_t kShortestDecimalMax = 400;

/// @brief Writes the shortest decimal text that reads back as v, in positional notation (never an
/// exponent), with `point` as the decimal separator and at least one digit after it (with '.': 0.0, 1.5,
/// 2.25, 100.0, -0.5). Returns the end of the text; `out` must hold kShortestDecimalMax characters.
char *putShortestDecimal(char *out, double v, char point);

/// @brief putShortestDecimal as a string, with a decimal point: 0.0, 1.5, 2.25, 100.0.
std::string shortestDecimal(double v);

/// @brief Reads a whole number: decimal digits with an optional sign, surrounding white space ignored.
/// Returns nothing for any other text or a value beyond 64 bits.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

} // namespace core
