#pragma once

// 4-times oversampling by two cascaded 2-times half-band stages, for a waveshaper run between the
// up- and the down-sampling. Both channels travel together, one in each lane of a DoublePair, so
// a stereo signal costs what a mono one does.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <juce_core/juce_core.h>
#include "processing/dsp/DoublePair.h"

namespace oruvan
{
namespace oversampling
{
// The Kaiser window's shape factor: about 130 dB of stop-band rejection.
constexpr double kaiserBeta = 13.14686;

// Modified Bessel function of the first kind, order 0, by its power series to full double
// precision: the framework's polynomial approximation (good to about 1e-7) would move the
// filter taps and so the sound.
double besselI0 (double x) noexcept;

// Taps of a Kaiser-windowed half-band low-pass of length 2N + 1 at its odd offsets f = 2i - N
// (i = 0..N), scaled so that they sum to 1. The centre tap is 0.5 and every other even-offset tap
// is 0, so none of those is stored or multiplied.
template <int N>
struct HalfBandCoefficients
{
    static_assert (N % 2 == 1, "the half-length of a half-band filter is odd");
    static constexpr int numTaps = N + 1;
    static constexpr int numFolded = (N + 1) / 2;

    double taps[numTaps];
    // The taps are symmetric (c_i = c_(N-i)): the first half, in both lanes, for the folded sums.
    DoublePair folded[numFolded];

    // Built on first use, once per process; safe to share between instances and threads.
    static const HalfBandCoefficients& get()
    {
        static const HalfBandCoefficients table;
        return table;
    }

private:
    HalfBandCoefficients() noexcept
    {
        constexpr double pi = juce::MathConstants<double>::pi;
        const double norm = besselI0 (kaiserBeta);
        double sum = 0.0;
        for (int i = 0; i <= N; ++i)
        {
            const double f = 2 * i - N;
            const double ratio = f / (N + 1);
            const double sinc = std::sin (f * pi * 0.5) / (f * pi);
            taps[i] = sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - ratio * ratio)) / norm;
            sum += taps[i];
        }
        for (auto& c : taps)
            c /= sum;
        for (int i = 0; i < numFolded; ++i)
            folded[i] = both (taps[i]);
    }
};

// One 2-times half-band stage of half-length N (a 2N + 1 tap filter) in polyphase form, for input
// blocks of at most MaxIn samples: up() doubles the rate, down() halves it. Each direction delays
// the signal by N samples of the higher rate.
template <int N, int MaxIn>
class Stage
{
public:
    static constexpr int half = (N + 1) / 2;

    void reset() noexcept
    {
        std::fill (std::begin (upHistory), std::end (upHistory), DoublePair {});
        std::fill (std::begin (evenHistory), std::end (evenHistory), DoublePair {});
        std::fill (std::begin (oddHistory), std::end (oddHistory), DoublePair {});
    }

    // count samples in, 2 * count out: every other output is an input sample (N - 1)/2 samples
    // old, the ones between are interpolated halfway by the filter's odd taps.
    template <int Lanes>
    void up (const DoublePair* input, DoublePair* output, int count) noexcept
    {
        std::copy (input, input + count, upHistory + N);
        DoublePair interpolated[MaxIn];
        oddTaps<Lanes> (upHistory, interpolated, count);
        for (int n = 0; n < count; ++n)
        {
            output[2 * n] = interpolated[n];
            output[2 * n + 1] = upHistory[n + half];
        }
        std::copy (upHistory + count, upHistory + count + N, upHistory);
    }

    // 2 * count samples in, count out: the odd taps run on the even input samples, the centre tap
    // (0.5) on the odd ones.
    template <int Lanes>
    void down (const DoublePair* input, DoublePair* output, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            evenHistory[N + j] = input[2 * j];
            oddHistory[half + j] = input[2 * j + 1];
        }
        DoublePair filtered[MaxIn];
        oddTaps<Lanes> (evenHistory, filtered, count);
        for (int j = 0; j < count; ++j)
            output[j] = both (0.5) * (filtered[j] + oddHistory[j]);
        std::copy (evenHistory + count, evenHistory + count + N, evenHistory);
        std::copy (oddHistory + count, oddHistory + count + half, oddHistory);
    }

    void up (const DoublePair* input, DoublePair* output, int count) noexcept { up<2> (input, output, count); }
    void down (const DoublePair* input, DoublePair* output, int count) noexcept { down<2> (input, output, count); }

private:
    static_assert (MaxIn % 8 == 0, "a block's extra outputs need spare slots");

    // out[j] = sum over i = 0..N of c_i x[j + i], for j < count.
    // Lanes: doubles per register, 2 (portable), 4 (AVX2 + FMA) or 8 (AVX-512).
    template <int Lanes>
    static void oddTaps (const DoublePair* x, DoublePair* out, int count) noexcept
    {
#if ORUVAN_WIDE_PATH
        if constexpr (Lanes == 8)
        {
            oddTapsWidest (x, out, count);
            return;
        }
        if constexpr (Lanes == 4)
        {
            oddTapsWide (x, out, count);
            return;
        }
#endif
        const DoublePair* c = HalfBandCoefficients<N>::get().folded;
        int j = 0;
        for (; j + 2 <= count; j += 2)
            foldedSums (c, x + j, out[j], out[j + 1]);
        if (j < count)
            out[j] = foldedSum (c, x + j);
    }

    // One output: the symmetric halves added first, even and odd i in separate partial sums so
    // that the additions do not wait on each other.
    static DoublePair foldedSum (const DoublePair* c, const DoublePair* x) noexcept
    {
        DoublePair even {}, odd {};
        int i = 0;
        for (; i + 2 <= half; i += 2)
        {
            even += c[i] * (x[i] + x[N - i]);
            odd += c[i + 1] * (x[i + 1] + x[N - i - 1]);
        }
        if (i < half)
            even += c[i] * (x[i] + x[N - i]);
        return even + odd;
    }

    // The same at x and at x + 1, each output loading only half of its samples: a sample's
    // neighbour is the other output's sample. The sums run in foldedSum's order, so an output
    // does not depend on whether it was computed alone or in a pair (or on the block size).
    static void foldedSums (const DoublePair* c, const DoublePair* x, DoublePair& first, DoublePair& second) noexcept
    {
        DoublePair firstEven {}, firstOdd {}, secondEven {}, secondOdd {};
        DoublePair low = x[0], high = x[N + 1];
        int i = 0;
        for (; i + 2 <= half; i += 2)
        {
            const DoublePair low1 = x[i + 1], high0 = x[N - i];
            firstEven += c[i] * (low + high0);
            secondEven += c[i] * (low1 + high);
            const DoublePair low2 = x[i + 2], high1 = x[N - i - 1];
            firstOdd += c[i + 1] * (low1 + high1);
            secondOdd += c[i + 1] * (low2 + high0);
            low = low2;
            high = high1;
        }
        if (i < half)
        {
            const DoublePair low1 = x[i + 1], high0 = x[N - i];
            firstEven += c[i] * (low + high0);
            secondEven += c[i] * (low1 + high);
        }
        first = firstEven + firstOdd;
        second = secondEven + secondOdd;
    }

#if ORUVAN_WIDE_PATH
    // Neighbouring outputs side by side in a register (two in a quad, four in an octet) and two
    // registers per pass: their samples lie side by side too, so one load serves several outputs.
    // Each output sums its taps into four partial sums (tap i into sum i mod 4) in the same order
    // whatever the block size and the register width, so both builds give the same bits. A count
    // that is not a multiple of the outputs per pass computes a few more into the spare slots
    // (from stale but finite history samples).
    template <typename V>
    __attribute__ ((always_inline)) static void oddTapsOn (const DoublePair* x, DoublePair* out, int count, const V*) noexcept
    {
        constexpr int pairs = (int) (sizeof (V) / sizeof (DoublePair));
        const double* c = HalfBandCoefficients<N>::get().taps;
        for (int j = 0; j < count; j += 2 * pairs)
        {
            const DoublePair* p = x + j;
            V first[4] {}, second[4] {};
            // The second register's samples are the first one's `pairs` taps on: low[i % pairs]
            // holds the samples at p + i, high[i % pairs] those at p + N - i + pairs, each loaded once.
            V low[pairs], high[pairs];
            for (int k = 0; k < pairs; ++k)
            {
                loadPairsKept (low[k], p + k);
                loadPairsKept (high[k], p + N - k + pairs);
            }
#pragma GCC unroll 64
            for (int i = 0; i < half; ++i)
            {
                const V tap = c[i] - V {};
                V highNow;
                loadPairsKept (highNow, p + N - i);
                first[i % 4] += tap * (low[i % pairs] + highNow);
                loadPairsKept (low[i % pairs], p + i + pairs);
                second[i % 4] += tap * (low[i % pairs] + high[i % pairs]);
                high[i % pairs] = highNow;
            }
            storePairs (out + j, (first[0] + first[1]) + (first[2] + first[3]));
            storePairs (out + j + pairs, (second[0] + second[1]) + (second[2] + second[3]));
        }
    }

    ORUVAN_WIDE_TARGET static void oddTapsWide (const DoublePair* x, DoublePair* out, int count) noexcept
    {
        oddTapsOn (x, out, count, static_cast<const DoubleQuad*> (nullptr));
    }

    ORUVAN_WIDEST_TARGET static void oddTapsWidest (const DoublePair* x, DoublePair* out, int count) noexcept
    {
        oddTapsOn (x, out, count, static_cast<const DoubleOctet*> (nullptr));
    }
#endif

    DoublePair upHistory[N + MaxIn] {};
    DoublePair evenHistory[N + MaxIn] {};
    DoublePair oddHistory[half + MaxIn] {};
};
} // namespace oversampling

// Base rate -> 2x (stage A, 179 taps) -> 4x (stage B, 31 taps) -> shaper -> 2x -> one sample of
// delay at 2x -> base rate. The delays add up to 89 + 15/2 + 1/2 = 97 base-rate samples; the extra
// sample at 2x makes that a whole number, so a dry path can be aligned exactly.
class Oversampler
{
public:
    static constexpr int maxBlock = 32;
    static constexpr int numStages = 2;
    static constexpr int latencySamples = 97;

    // Which build of the loops runs: the portable one on pairs, or on x86-64 the AVX2 + FMA one on
    // quads or the AVX-512 one on eight doubles (the last two give the same bits).
    enum class Loops { portable, wide, widest };

    // Builds the tap tables (once per process) so that the audio thread never does, and picks the
    // widest loops the processor has, up to most.
    void prepare (Loops most = Loops::widest) noexcept;
    void reset() noexcept;
    Loops getLoops() const noexcept { return loops; }

    // Runs n <= 32 base-rate samples in place; shaper (DoublePair* x, int count) transforms the
    // 4n oversampled samples, where samples 4i to 4i + 3 belong to base-rate sample i. In the wide
    // builds a shaper that also takes (DoubleQuad* x, int count) gets them as 2n quads instead (two
    // neighbouring samples each, quads 2i and 2i + 1 for base-rate sample i), and in the widest one
    // a shaper that takes (DoubleOctet* x, int count) gets them as n octets (one per sample).
    template <typename Shaper>
    void process (DoublePair* block, int n, Shaper&& shaper) noexcept
    {
#if ORUVAN_WIDE_PATH
        if (loops == Loops::widest)
        {
            processWidest (block, n, shaper);
            return;
        }
        if (loops == Loops::wide)
        {
            processWide (block, n, shaper);
            return;
        }
#endif
        run<2> (block, n, shaper);
    }

private:
    template <int Lanes, typename Shaper>
    __attribute__ ((always_inline)) void run (DoublePair* block, int n, Shaper& shaper) noexcept
    {
        stageA.template up<Lanes> (block, twice, n);
        stageB.template up<Lanes> (twice, fourTimes, 2 * n);
        shapeAtFourTimes<Lanes> (shaper, n);
        stageB.template down<Lanes> (fourTimes, twice, 2 * n);
        for (int j = 0; j < 2 * n; ++j)
            std::swap (previous, twice[j]);
        stageA.template down<Lanes> (twice, block, n);
    }

#if ORUVAN_WIDE_PATH
    template <typename Shaper>
    static constexpr auto takesQuads (int) -> decltype (std::declval<Shaper&>() (static_cast<DoubleQuad*> (nullptr), 0), true) { return true; }
    template <typename Shaper>
    static constexpr bool takesQuads (...) { return false; }
    template <typename Shaper>
    static constexpr auto takesOctets (int) -> decltype (std::declval<Shaper&>() (static_cast<DoubleOctet*> (nullptr), 0), true) { return true; }
    template <typename Shaper>
    static constexpr bool takesOctets (...) { return false; }
#endif

    template <int Lanes, typename Shaper>
    __attribute__ ((always_inline)) void shapeAtFourTimes (Shaper& shaper, int n) noexcept
    {
#if ORUVAN_WIDE_PATH
        if constexpr (Lanes == 8 && takesOctets<Shaper> (0))
        {
            shaper (reinterpret_cast<DoubleOctet*> (fourTimes), n);
            return;
        }
        if constexpr (Lanes > 2 && takesQuads<Shaper> (0))
        {
            shaper (reinterpret_cast<DoubleQuad*> (fourTimes), 2 * n);
            return;
        }
#endif
        shaper (fourTimes, 4 * n);
    }

#if ORUVAN_WIDE_PATH
    // The shaper is inlined here and so is built with FMA too.
    template <typename Shaper>
    ORUVAN_WIDE_TARGET void processWide (DoublePair* block, int n, Shaper& shaper) noexcept
    {
        run<4> (block, n, shaper);
    }

    template <typename Shaper>
    ORUVAN_WIDEST_TARGET void processWidest (DoublePair* block, int n, Shaper& shaper) noexcept
    {
        run<8> (block, n, shaper);
    }
#endif

    oversampling::Stage<89, maxBlock> stageA;
    oversampling::Stage<15, 2 * maxBlock> stageB;
    DoublePair twice[2 * maxBlock] {};
    DoublePair fourTimes[4 * maxBlock] {};
    DoublePair previous {};
    Loops loops = Loops::portable;
};
} // namespace oruvan
