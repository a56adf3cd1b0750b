#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

/// @brief Rounds to the nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double roundHalfEven(double v)
{
    return std::nearbyint(v);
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

/// @brief Scene coordinate to a stored whole original coordinate: scene * (1 / ratio), truncated toward zero.
inline int sceneToOriginalTrunc(double scene, int ratio)
{
    return static_cast<int>(std::trunc(scene * (1.0 / ratio)));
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
