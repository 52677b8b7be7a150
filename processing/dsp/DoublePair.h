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

// Neighbouring pairs from p on as one register of any width (a pair, a quad, an octet), needing
// no more than a pair's alignment. Through references and always inlined, so that a wide register never
// passes through a call built without AVX.
template <typename V>
__attribute__ ((always_inline)) inline void loadPairs (V& v, const DoublePair* p) noexcept
{
    typedef double Pairs __attribute__ ((vector_size (sizeof (V)), aligned (16), may_alias));
    v = *reinterpret_cast<const Pairs*> (p);
}

template <typename V>
__attribute__ ((always_inline)) inline void storePairs (DoublePair* p, const V& v) noexcept
{
    typedef double Pairs __attribute__ ((vector_size (sizeof (V)), aligned (16), may_alias));
    *reinterpret_cast<Pairs*> (p) = v;
}

// On x86-64 the hot loops also exist in an AVX2 + FMA build, chosen at run time when the
// processor has it: four doubles per register (two neighbouring pairs) and fused multiply-adds.
// Elsewhere (arm64: NEON has FMA and 128-bit registers) the pair code is the only one.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define ORUVAN_WIDE_PATH 1
 #define ORUVAN_WIDE_TARGET __attribute__ ((target ("avx2,fma")))
typedef double DoubleQuad __attribute__ ((vector_size (32), aligned (16), may_alias));

// loadPairs, as a value the compiler keeps in its register for later use: it would otherwise load
// it again rather than hold the register.
template <typename V>
__attribute__ ((always_inline)) inline void loadPairsKept (V& v, const DoublePair* p) noexcept
{
    loadPairs (v, p);
    asm ("" : "+v" (v));
}

inline bool wideArithmeticAvailable() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

// Where the processor also has AVX-512, the half-band loops take eight doubles (four neighbouring
// pairs) per register, with the same arithmetic per output as the four-double build.
 #define ORUVAN_WIDEST_TARGET __attribute__ ((target ("avx512f,avx2,fma")))
typedef double DoubleOctet __attribute__ ((vector_size (64), aligned (16), may_alias));

inline bool widestArithmeticAvailable() noexcept
{
    return wideArithmeticAvailable() && __builtin_cpu_supports ("avx512f");
}
#else
 #define ORUVAN_WIDE_PATH 0
inline bool wideArithmeticAvailable() noexcept { return false; }
inline bool widestArithmeticAvailable() noexcept { return false; }
#endif

// Lane-wise choice: a where the mask lane is set, else b.
inline DoublePair select (LanePair mask, DoublePair a, DoublePair b) noexcept
{
    return (DoublePair) (((LanePair) a & mask) | ((LanePair) b & ~mask));
}

// tanh to within a few ulp. With 2x = k ln2 + r (|r| <= ln2 / 2), e^(2x) = 2^k P(r) / P(-r), where
// P/P(-r) is the [6/6] Pade form of e^r (error below 1e-18 there); writing P = E + O (even and odd
// parts), tanh x = (e^(2x) - 1) / (e^(2x) + 1) = ((2^k - 1) E + (2^k + 1) O) / ((2^k + 1) E + (2^k - 1) O),
// one division, and exactly 2 O / 2 E near 0 where k is 0. Beyond |x| = 20 tanh is +-1 in double.
// On any vector of doubles (a pair, or a quad or octet in the wide builds) with the same arithmetic
// lane by lane; in place and always inlined, so that a wide register never passes through a call
// built without AVX.
template <typename V>
__attribute__ ((always_inline)) inline void tanhInPlace (V& x) noexcept
{
    using Lanes = decltype (x < x);
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2Hi = 6.93147180369123816490e-01;   // low bits zero: k * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double roundMagic = 6755399441055744.0;      // 1.5 * 2^52: adding it rounds to an integer

    V twice = x + x;
    twice = twice < -40.0 ? V {} - 40.0 : twice;
    twice = twice > 40.0 ? V {} + 40.0 : twice;
    const V t = twice * log2e + roundMagic;
    const V k = t - roundMagic;
    const V r = (twice - k * ln2Hi) - k * ln2Lo;
    const V r2 = r * r;

    const V even = 1.0 + r2 * (5.0 / 44.0 + r2 * (1.0 / 792.0 + r2 * (1.0 / 665280.0)));
    const V odd = r * (0.5 + r2 * (1.0 / 66.0 + r2 * (1.0 / 15840.0)));

    // The low mantissa bits of t hold k; shifted into the exponent field they give 2^k.
    const V scale = (V) (((Lanes) t << 52) + (1023LL << 52));
    const V below = scale - 1.0, above = scale + 1.0;
    x = (below * even + above * odd) / (above * even + below * odd);
}

inline DoublePair tanhPair (DoublePair x) noexcept
{
    tanhInPlace (x);
    return x;
}
} // namespace oruvan
