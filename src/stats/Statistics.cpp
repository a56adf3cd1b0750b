#include "stats/Statistics.h"

#include <cmath>

namespace core {

namespace {

constexpr UInt128 kLow64 = ~std::uint64_t(0);

int bitLength(UInt128 v)
{
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    if (hi != 0)
        return 128 - __builtin_clzll(hi);
    const auto lo = static_cast<std::uint64_t>(v);
    return lo != 0 ? 64 - __builtin_clzll(lo) : 0;
}

int bitLength(const UInt256 &v)
{
    return v.hi != 0 ? 128 + bitLength(v.hi) : bitLength(v.lo);
}

UInt256 shiftedLeft(const UInt256 &v, int s) // 0 <= s < 256; bits beyond 256 are lost
{
    if (s == 0)
        return v;
    if (s >= 128)
        return UInt256{0, v.lo << (s - 128)};
    return UInt256{v.lo << s, (v.hi << s) | (v.lo >> (128 - s))};
}

UInt256 shiftedRight(const UInt256 &v, int s) // 0 <= s < 256
{
    if (s == 0)
        return v;
    if (s >= 128)
        return UInt256{v.hi >> (s - 128), 0};
    return UInt256{(v.lo >> s) | (v.hi << (128 - s)), v.hi >> s};
}

bool operator==(const UInt256 &a, const UInt256 &b)
{
    return a.lo == b.lo && a.hi == b.hi;
}

/// a = quotient x b + remainder, for b != 0.
struct Division {
    UInt256 quotient;
    UInt128 remainder = 0;
};

Division divide(const UInt256 &a, UInt128 b)
{
    Division d;
    if (a.hi == 0) {
        d.quotient.lo = a.lo / b;
        d.remainder = a.lo % b;
        return d;
    }
    if (b <= kLow64) {
        // Schoolbook division by one 64-bit digit: every partial dividend stays below b x 2^64.
        const std::uint64_t digits[4] = {
            static_cast<std::uint64_t>(a.hi >> 64), static_cast<std::uint64_t>(a.hi),
            static_cast<std::uint64_t>(a.lo >> 64), static_cast<std::uint64_t>(a.lo)};
        UInt128 q[4];
        UInt128 r = 0;
        for (int k = 0; k < 4; ++k) {
            const UInt128 part = (r << 64) | digits[k];
            q[k] = part / b;
            r = part % b;
        }
        d.quotient.hi = (q[0] << 64) | q[1];
        d.quotient.lo = (q[2] << 64) | q[3];
        d.remainder = r;
        return d;
    }
    // One bit at a time; a carry out of the remainder's top bit means it exceeds b.
    UInt128 r = 0;
    for (int i = bitLength(a) - 1; i >= 0; --i) {
        const bool carry = (r >> 127) != 0;
        const UInt128 word = i >= 128 ? a.hi : a.lo;
        r = (r << 1) | ((word >> (i % 128)) & 1);
        if (carry || r >= b) {
            r -= b;
            UInt128 &q = i >= 128 ? d.quotient.hi : d.quotient.lo;
            q |= UInt128(1) << (i % 128);
        }
    }
    d.remainder = r;
    return d;
}

/// floor(sqrt(x)) for x < 2^114.
std::uint64_t wholeSquareRoot(UInt128 x)
{
    auto t = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
    while (UInt128(t) * t > x)
        --t;
    while (UInt128(t + 1) * (t + 1) <= x)
        ++t;
    return t;
}

/// (m + f) x 2^exponent rounded to a double, halves to even, where m has at least 55 bits and 0 <= f < 1
/// is known only as zero or not (`inexact`).
double roundedToDouble(UInt128 m, bool inexact, int exponent)
{
    const int drop = bitLength(m) - 53;
    const UInt128 rest = m & ((UInt128(1) << drop) - 1);
    const UInt128 half = UInt128(1) << (drop - 1);
    auto kept = static_cast<std::uint64_t>(m >> drop);
    if (rest > half || (rest == half && (inexact || (kept & 1) != 0)))
        ++kept; // 2^53 at most, still exact in a double
    return std::ldexp(static_cast<double>(kept), drop + exponent);
}

} // namespace

UInt256 multiply(UInt128 a, UInt128 b)
{
    const UInt128 a0 = a & kLow64, a1 = a >> 64, b0 = b & kLow64, b1 = b >> 64;
    const UInt128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const UInt128 mid = (p00 >> 64) + (p01 & kLow64) + (p10 & kLow64); // below 3 x 2^64
    UInt256 r;
    r.lo = (p00 & kLow64) | (mid << 64);
    r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return r;
}

UInt256 multiply(const UInt256 &a, std::uint64_t n)
{
    UInt256 r = multiply(a.lo, n);
    r.hi += a.hi * n;
    return r;
}

UInt256 subtract(const UInt256 &a, const UInt256 &b)
{
    UInt256 r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return r;
}

double roundedQuotient(Int128 a, Int128 b)
{
    if (a == 0)
        return 0; // never -0
    // Up to 2^53 both convert to double without loss, and one IEEE division rounds the exact quotient.
    constexpr Int128 exactLimit = Int128(1) << 53;
    if (a <= exactLimit && a >= -exactLimit && b <= exactLimit && b >= -exactLimit)
        return static_cast<double>(static_cast<std::int64_t>(a)) /
               static_cast<double>(static_cast<std::int64_t>(b));
    const UInt128 divisor = magnitude(b);
    const UInt128 dividend = magnitude(a);
    // The whole quotient, then further binary digits until it holds 55 or more: q x 2^exponent is the
    // exact quotient truncated, r != 0 tells whether anything was cut off. The remainder stays below the
    // divisor, so doubling it never leaves 128 bits.
    UInt128 q = dividend / divisor;
    UInt128 r = dividend % divisor;
    int exponent = 0;
    while (q < (UInt128(1) << 54)) {
        r <<= 1;
        q <<= 1;
        if (r >= divisor) {
            r -= divisor;
            q |= 1;
        }
        --exponent;
    }
    const double m = roundedToDouble(q, r != 0, exponent);
    return (a < 0) != (b < 0) ? -m : m;
}

double roundedSqrtOfQuotient(const UInt256 &a, UInt128 b)
{
    if (a.lo == 0 && a.hi == 0)
        return 0;
    // t = floor(sqrt(a x 4^k / b)), with k chosen so that t has 55 to 57 bits, and whether the root is
    // exact; sqrt(a / b) = (t + f) x 2^-k. floor(sqrt(x)) = floor(sqrt(floor(x))), so the whole quotient
    // serves, and floor(floor(a / b) / 4^j) = floor(a / (b x 4^j)) for k = -j.
    constexpr int kWant = 111; // bits of a x 4^k / b
    int k = 0;
    UInt128 x = 0;
    bool inexact = false;
    const int excess = bitLength(a) - bitLength(b) - kWant;
    if (excess >= 0) {
        const Division d = divide(a, b);
        const int bits = bitLength(d.quotient);
        const int j = bits > kWant + 1 ? (bits - kWant) / 2 : 0; // x keeps 111 or 112 bits
        k = -j;
        const UInt256 kept = shiftedRight(d.quotient, 2 * j);
        x = kept.lo;
        inexact = d.remainder != 0 || !(shiftedLeft(kept, 2 * j) == d.quotient);
    } else {
        k = (1 - excess) / 2;
        const Division d = divide(shiftedLeft(a, 2 * k), b);
        x = d.quotient.lo; // below 2^113
        inexact = d.remainder != 0;
    }
    const std::uint64_t t = wholeSquareRoot(x);
    inexact = inexact || UInt128(t) * t != x;
    return roundedToDouble(t, inexact, -k);
}

std::optional<Stats> StatsSum::result() const
{
    if (m_count == 0)
        return std::nullopt;
    Stats s;
    s.min = m_min;
    s.max = m_max;
    s.sum = m_sum;
    s.count = m_count;
    s.average = exactAverage(m_sum, m_count);
    return s;
}

std::optional<Stats> summarize(const std::vector<std::int64_t> &values)
{
    StatsSum sum;
    for (const std::int64_t v : values)
        sum.add(v);
    return sum.result();
}

} // namespace core
