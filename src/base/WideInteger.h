#pragma once

// Whole numbers wider than 64 bits: exact sums of 64-bit intensities, and the products, differences and
// quotients made from them.

#include <cmath>
#include <cstdint>
#include <string>

namespace core {

/// @brief Exact accumulator for sums of 64-bit intensities (no wrap-around for any realistic count).
__extension__ typedef __int128 Int128;

/// @brief Its unsigned counterpart.
__extension__ typedef unsigned __int128 U128;

/// An unsigned 256-bit number, wide enough for count x (sum of squares) of 64-bit values.
struct U256 {
    U128 lo = 0;
    U128 hi = 0;
};

/// The low 64 bits of a U128.
constexpr U128 kLow64 = ~std::uint64_t(0);

/// a x b in full.
inline U256 multiply(U128 a, U128 b)
{
    const U128 a0 = a & kLow64, a1 = a >> 64, b0 = b & kLow64, b1 = b >> 64;
    const U128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const U128 mid = (p00 >> 64) + (p01 & kLow64) + (p10 & kLow64); // below 3 x 2^64
    U256 r;
    r.lo = (p00 & kLow64) | (mid << 64);
    r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return r;
}

/// a x n; the caller knows the product fits.
inline U256 multiply(const U256 &a, std::uint64_t n)
{
    U256 r = multiply(a.lo, n);
    r.hi += a.hi * n;
    return r;
}

/// a - b for a >= b.
inline U256 subtract(const U256 &a, const U256 &b)
{
    U256 r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return r;
}

/// a as a double: each 128-bit half rounded to a double, then their sum.
inline double toDouble(const U256 &a)
{
    return std::ldexp(static_cast<double>(a.hi), 128) + static_cast<double>(a.lo);
}

/// |v|, also for the most negative Int128.
inline U128 magnitude(Int128 v)
{
    return v < 0 ? U128(0) - static_cast<U128>(v) : static_cast<U128>(v);
}

/// a / b (b != 0) within a unit or two in the last place: the whole quotient exactly, the remainder's
/// share in floating point.
inline double quotient(Int128 a, Int128 b)
{
    constexpr Int128 exactLimit = Int128(1) << 53;
    if (a <= exactLimit && a >= -exactLimit && b <= exactLimit && b >= -exactLimit)
        return static_cast<double>(static_cast<std::int64_t>(a)) /
               static_cast<double>(static_cast<std::int64_t>(b));
    const Int128 q = a / b;
    const Int128 r = a % b;
    return static_cast<double>(q) + static_cast<double>(r) / static_cast<double>(b);
}

/// The decimal digits of v, with its sign.
inline std::string wholeText(Int128 v)
{
    char buffer[48];
    char *end = buffer + sizeof buffer;
    char *p = end;
    U128 m = magnitude(v);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m != 0);
    if (v < 0)
        *--p = '-';
    return std::string(p, end);
}

} // namespace core
