/*
 * Turns doubles into positional decimal text, and text into 64-bit whole numbers with a range
 * check.
 */
#include "base/Rounding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace core {

char *putShortestDecimal(char *out, double v, char point)
{
    // Leaves room for the separator and a zero after the digits.
    char *const end = std::to_chars(out, out + kShortestDecimalMax - 2, v, std::chars_format::fixed).ptr;
    if (!std::isfinite(v))
        return end; // "inf", "nan"
    char *const dot = std::find(out, end, '.');
    if (dot != end) {
        *dot = point;
        return end;
    }
    // to_chars writes a whole value without a point, so 100 arrives here as "100" and leaves as
    // "100.0".
    char *p = end;
    *p++ = point;
    *p++ = '0';
    return p;
}

std::string shortestDecimal(double v)
{
    char buffer[kShortestDecimalMax];
    return std::string(buffer, putShortestDecimal(buffer, v, '.'));
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text)
{
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    while (e > b && isSpace(text[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;
    bool negative = false;
    if (text[b] == '+' || text[b] == '-') {
        negative = text[b] == '-';
        ++b;
    }
    // A sign without digits, such as "-", is no number.
    if (b == e)
        return std::nullopt;
    // Accumulate as a negative number so that the lowest 64-bit value fits.
    std::int64_t acc = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int d = c - '0';
        // Division truncates toward zero, so this bound is the lowest acc for which acc * 10 - d
        // still fits. With d = 8 it is -922337203685477580, which reaches the lowest value
        // exactly; with d = 9 it is -922337203685477579, and that same acc is refused.
        if (acc < (lowest + d) / 10)
            return std::nullopt;
        acc = acc * 10 - d;
    }
    if (!negative) {
        // The lowest value has no positive counterpart in 64 bits, so 9223372036854775808 is
        // refused before the negation could overflow.
        if (acc == lowest)
            return std::nullopt;
        return -acc;
    }
    return acc;
}

} // namespace core
