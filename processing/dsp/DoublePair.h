#pragma once

// Two doubles processed as one (the left and right channel side by side), on the compilers'
// portable vector extension: SSE2 on x86-64, NEON on arm64. Operators work lane by lane, with the
// same IEEE arithmetic as the scalar code.

#include <cstdint>

namespace oruvan
{
typedef double DoublePair __attribute__ ((vector_size (16)));
typedef std::int64_t LanePair __attribute__ ((vector_size (16)));

inline DoublePair both (double v) noexcept { return DoublePair { v, v }; }

// On x86-64 the hot loops also exist in an AVX2 + FMA build, chosen at run time when the
// processor has it: four doubles per register (two neighbouring pairs) and fused multiply-adds.
// Elsewhere (arm64: NEON has FMA and 128-bit registers) the pair code is the only one.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define ORUVAN_WIDE_PATH 1
 #define ORUVAN_WIDE_TARGET __attribute__ ((target ("avx2,fma")))
typedef double DoubleQuad __attribute__ ((vector_size (32), aligned (16), may_alias));

inline bool wideArithmeticAvailable() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#else
 #define ORUVAN_WIDE_PATH 0
inline bool wideArithmeticAvailable() noexcept { return false; }
#endif

// Lane-wise choice: a where the mask lane is set, else b.
inline DoublePair select (LanePair mask, DoublePair a, DoublePair b) noexcept
{
    return (DoublePair) (((LanePair) a & mask) | ((LanePair) b & ~mask));
}

inline DoublePair lowerLimit (DoublePair x, double lo) noexcept { return select ((LanePair) (x < both (lo)), both (lo), x); }
inline DoublePair upperLimit (DoublePair x, double hi) noexcept { return select ((LanePair) (x > both (hi)), both (hi), x); }

// tanh to within a few ulp. With 2x = k ln2 + r (|r| <= ln2 / 2), e^(2x) = 2^k P(r) / P(-r), where
// P/P(-r) is the [6/6] Pade form of e^r (error below 1e-18 there); writing P = E + O (even and odd
// parts), tanh x = (e^(2x) - 1) / (e^(2x) + 1) = ((2^k - 1) E + (2^k + 1) O) / ((2^k + 1) E + (2^k - 1) O),
// one division, and exactly 2 O / 2 E near 0 where k is 0. Beyond |x| = 20 tanh is +-1 in double.
inline DoublePair tanhPair (DoublePair x) noexcept
{
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2Hi = 6.93147180369123816490e-01;   // low bits zero: k * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double roundMagic = 6755399441055744.0;      // 1.5 * 2^52: adding it rounds to an integer

    const DoublePair twice = upperLimit (lowerLimit (x + x, -40.0), 40.0);
    const DoublePair t = twice * both (log2e) + both (roundMagic);
    const DoublePair k = t - both (roundMagic);
    const DoublePair r = (twice - k * both (ln2Hi)) - k * both (ln2Lo);
    const DoublePair r2 = r * r;

    const DoublePair even = both (1.0) + r2 * (both (5.0 / 44.0) + r2 * (both (1.0 / 792.0) + r2 * both (1.0 / 665280.0)));
    const DoublePair odd = r * (both (0.5) + r2 * (both (1.0 / 66.0) + r2 * both (1.0 / 15840.0)));

    // The low mantissa bits of t hold k; shifted into the exponent field they give 2^k.
    const DoublePair scale = (DoublePair) (((LanePair) t << 52) + LanePair { 1023LL << 52, 1023LL << 52 });
    const DoublePair below = scale - both (1.0), above = scale + both (1.0);
    return (below * even + above * odd) / (above * even + below * odd);
}
} // namespace oruvan
