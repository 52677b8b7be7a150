#include "processing/dsp/EqBand.h"
#include "processing/dsp/DoublePair.h"

// The skewed series below is written with GCC's vector shuffles.
#if ORUVAN_WIDE_PATH && ! defined(__clang__)
 #define VELTO_SKEWED_SERIES 1
 #include <immintrin.h>
#else
 #define VELTO_SKEWED_SERIES 0
#endif

namespace velto
{
const EqBand::Loops EqBand::fastestLoops = []
{
#if VELTO_SKEWED_SERIES
    __builtin_cpu_init();   // the load-time initialisers may run before the library's own detection
    return oruvan::widestArithmeticAvailable() ? Loops::widest : Loops::portable;
#else
    return Loops::portable;
#endif
}();

void EqBand::prepare (double rate, double rampSeconds) noexcept
{
    sampleRate = rate;
    const int steps = rampSteps (rampSeconds, rate);
    gain.reset (steps);
    frequency.reset (steps);
}

BiquadCoefficients EqBand::design (float gainDb, float frequencyHz) const noexcept
{
    return shape == Shape::highShelf ? BiquadCoefficients::highShelf (sampleRate, frequencyHz, q, gainDb)
                                     : BiquadCoefficients::peak (sampleRate, frequencyHz, q, gainDb);
}

void EqBand::reset (float gainDb, float frequencyHz) noexcept
{
    gain.setCurrentAndTargetValue (gainDb);
    frequency.setCurrentAndTargetValue (frequencyHz);
    coefficients.snap (design (gainDb, frequencyHz));
    for (auto& s : state)
        s.reset();
}

void EqBand::update (float gainDb, float frequencyHz) noexcept
{
    flushTinyState();
    // Most grid points find both targets as they were, which leaves the ramps alone.
    if (gainDb != gain.getTargetValue() || frequencyHz != frequency.getTargetValue())
    {
        gain.setTargetValue (gainDb);
        frequency.setTargetValue (frequencyHz);
    }
    if (! gain.isSmoothing() && ! frequency.isSmoothing())
        return;

    const float g = gain.skip (controlGrid);
    const float f = frequency.skip (controlGrid);
    coefficients.glideTo (design (g, f));
}

// The two channels side by side in one register, and the bands of a group taken sample by sample
// rather than block by block: each band's recursion then waits only on its own previous sample, so
// the processor overlaps the bands instead of running their latency chains one after the other,
// and the conversions from and to float fill the time the recursions leave free. Lane by lane
// these are the scalar section's operations in its order, so the result is the same to the bit.
// A group holds at most four bands, so that their states stay in registers; longer series pass
// the running signal from group to group in double precision.
struct EqBand::Series
{
    using Pair = oruvan::DoublePair;
    static constexpr int largestGroup = 4;

    // Where a group reads and writes: the buffer's floats (a mono buffer gives its one channel as
    // both, and its right lane is never kept) or the double-precision signal between two groups.
    struct Signal
    {
        float* left;
        float* right;
        Pair* work;
    };

    template <int G, bool Gliding, bool FromFloats, bool ToFloats>
    static void run (EqBand* const* group, const Signal& io, int len, bool stereo) noexcept
    {
        using oruvan::both;
        Pair b0[G], b1[G], b2[G], a1[G], a2[G], z1[G], z2[G];
        auto loadCoefficients = [&] (int m)
        {
            const auto& c = group[m]->coefficients.current;
            b0[m] = both (c.b0);
            b1[m] = both (c.b1);
            b2[m] = both (c.b2);
            a1[m] = both (c.a1);
            a2[m] = both (c.a2);
        };
        for (int m = 0; m < G; ++m)
        {
            loadCoefficients (m);
            const auto& s = group[m]->state;
            z1[m] = Pair { s[0].z1, stereo ? s[1].z1 : 0.0 };
            z2[m] = Pair { s[0].z2, stereo ? s[1].z2 : 0.0 };
        }

        for (int i = 0; i < len; ++i)
        {
            Pair x;
            if constexpr (FromFloats)
                x = Pair { (double) io.left[i], (double) io.right[i] };
            else
                x = io.work[i];
            for (int m = 0; m < G; ++m)
            {
                if constexpr (Gliding)
                {
                    group[m]->coefficients.step();
                    loadCoefficients (m);
                }
                const Pair y = b0[m] * x + z1[m];
                z1[m] = b1[m] * x - a1[m] * y + z2[m];
                z2[m] = b2[m] * x - a2[m] * y;
                x = y;
            }
            if constexpr (ToFloats)
            {
                io.right[i] = (float) x[1];   // first, so that a mono buffer keeps the left lane
                io.left[i] = (float) x[0];
            }
            else
            {
                io.work[i] = x;
            }
        }

        for (int m = 0; m < G; ++m)
        {
            auto& s = group[m]->state;
            s[0].z1 = z1[m][0];
            s[0].z2 = z2[m][0];
            if (stereo)
            {
                s[1].z1 = z1[m][1];
                s[1].z2 = z2[m][1];
            }
        }
    }

    template <int G, bool Gliding>
    static void run (EqBand* const* group, const Signal& io, int len, bool stereo, bool fromFloats, bool toFloats) noexcept
    {
        if (fromFloats && toFloats)
            run<G, Gliding, true, true> (group, io, len, stereo);
        else if (fromFloats)
            run<G, Gliding, true, false> (group, io, len, stereo);
        else if (toFloats)
            run<G, Gliding, false, true> (group, io, len, stereo);
        else
            run<G, Gliding, false, false> (group, io, len, stereo);
    }

    static void run (EqBand* const* group, int size, const Signal& io, int len, bool stereo, bool fromFloats, bool toFloats) noexcept
    {
        bool gliding = false;
        for (int m = 0; m < size; ++m)
            gliding = gliding || group[m]->isInterpolating();

        static_assert (largestGroup == 4, "one case per group size");
        switch (size * 2 + (gliding ? 1 : 0))
        {
            case 2: run<1, false> (group, io, len, stereo, fromFloats, toFloats); break;
            case 3: run<1, true> (group, io, len, stereo, fromFloats, toFloats); break;
            case 4: run<2, false> (group, io, len, stereo, fromFloats, toFloats); break;
            case 5: run<2, true> (group, io, len, stereo, fromFloats, toFloats); break;
            case 6: run<3, false> (group, io, len, stereo, fromFloats, toFloats); break;
            case 7: run<3, true> (group, io, len, stereo, fromFloats, toFloats); break;
            case 8: run<4, false> (group, io, len, stereo, fromFloats, toFloats); break;
            case 9: run<4, true> (group, io, len, stereo, fromFloats, toFloats); break;
            default: break;
        }

        for (int m = 0; m < size; ++m)
            group[m]->tidyState();
    }
};

#if VELTO_SKEWED_SERIES
// Eight doubles per register hold four bands of the series, both channels each, and each band runs
// one sample behind the band before it: at step t band b filters sample t - b. A band's input is
// then the previous step's output of the band before it, so one lane shift of the previous outputs
// (with the new input sample, or the previous register's last band, moved in at the bottom) feeds
// all four bands, and one register step advances four recursions at once. Three such registers
// cover ten bands, with coefficients and states held in registers throughout. Lane by lane the
// arithmetic is the pair code's, in its order, and the products are kept apart from the sums (the
// portable build has no fused multiply-add to match one), so the bits are the same.
// The first and last count - 1 steps of a call fill and drain the skew: bands whose sample lies
// outside the call leave their state alone then.
struct EqBand::Skewed
{
    using Octet = oruvan::DoubleOctet;
    static constexpr int lanes = 4;          // bands per register
    static constexpr int skewLead = lanes - 1;
    typedef long long Index __attribute__ ((vector_size (64)));
    typedef float Floats __attribute__ ((vector_size (32)));

    // A product the compiler may not fuse into the sum that takes it.
    ORUVAN_WIDEST_TARGET __attribute__ ((always_inline)) static inline __m512d product (__m512d a, __m512d b) noexcept
    {
        __m512d p = (__m512d) ((Octet) a * (Octet) b);
        asm ("" : "+v" (p));
        return p;
    }

    // The bands one lane up: lane 0 takes the top lane of below, lanes 1 to 3 take lanes 0 to 2 of above.
    ORUVAN_WIDEST_TARGET __attribute__ ((always_inline)) static inline __m512d shiftUp (__m512d above, __m512d below) noexcept
    {
        return (__m512d) __builtin_shuffle ((Octet) below, (Octet) above, Index { 6, 7, 8, 9, 10, 11, 12, 13 });
    }

    struct PairStore
    {
        double l, r;
    };

    // The registers of R groups of four bands.
    template <int R>
    struct Registers
    {
        __m512d b0[R], b1[R], b2[R], a1[R], a2[R], z1[R], z2[R], y[R], index[R];

        // One step: band b at sample t - b. The input register holds the pairs of samples t - 3 to t.
        // While filling or draining, only the bands whose sample lies in 0 to len - 1 keep their states.
        template <bool Filling>
        ORUVAN_WIDEST_TARGET __attribute__ ((always_inline)) inline void step (__m512d input, int t, int len) noexcept
        {
            __m512d x[R];
            x[0] = shiftUp (y[0], input);
            for (int r = 1; r < R; ++r)
                x[r] = shiftUp (y[r], y[r - 1]);
            for (int r = 0; r < R; ++r)
            {
                y[r] = _mm512_add_pd (product (b0[r], x[r]), z1[r]);
                const __m512d n1 = _mm512_add_pd (_mm512_sub_pd (product (b1[r], x[r]), product (a1[r], y[r])), z2[r]);
                const __m512d n2 = _mm512_sub_pd (product (b2[r], x[r]), product (a2[r], y[r]));
                if constexpr (Filling)
                {
                    const __mmask8 live = _mm512_cmp_pd_mask (index[r], _mm512_set1_pd ((double) t), _CMP_LE_OQ)
                                        & _mm512_cmp_pd_mask (index[r], _mm512_set1_pd ((double) (t - len)), _CMP_GT_OQ);
                    z1[r] = _mm512_mask_mov_pd (z1[r], live, n1);
                    z2[r] = _mm512_mask_mov_pd (z2[r], live, n2);
                }
                else
                {
                    z1[r] = n1;
                    z2[r] = n2;
                }
            }
        }
    };

    // One lane of y, chosen by the index, stored as a pair.
    ORUVAN_WIDEST_TARGET __attribute__ ((always_inline)) static inline void keep (PairStore& p, Index lane, __m512d y) noexcept
    {
        const Octet bottom = __builtin_shuffle ((Octet) y, lane);
        p = { bottom[0], bottom[1] };
    }

    // Four bands' values, left and right channel side by side as read (band, channel); zero past
    // the last band.
    template <typename Read>
    ORUVAN_WIDEST_TARGET __attribute__ ((always_inline)) static inline __m512d gather (EqBand* const* bands, int first, int count, Read read) noexcept
    {
        auto at = [&] (int k, int ch) { return first + k < count ? read (*bands[first + k], ch) : 0.0; };
        return _mm512_set_pd (at (3, 1), at (3, 0), at (2, 1), at (2, 0), at (1, 1), at (1, 0), at (0, 1), at (0, 0));
    }

    template <int R>
    ORUVAN_WIDEST_TARGET static void run (EqBand* const* bands, int count, float* left, float* right, int len, bool stereo) noexcept
    {
        Registers<R> g;
        for (int r = 0; r < R; ++r)
        {
            const int first = r * lanes;
            g.b0[r] = gather (bands, first, count, [] (const EqBand& b, int) { return b.coefficients.current.b0; });
            g.b1[r] = gather (bands, first, count, [] (const EqBand& b, int) { return b.coefficients.current.b1; });
            g.b2[r] = gather (bands, first, count, [] (const EqBand& b, int) { return b.coefficients.current.b2; });
            g.a1[r] = gather (bands, first, count, [] (const EqBand& b, int) { return b.coefficients.current.a1; });
            g.a2[r] = gather (bands, first, count, [] (const EqBand& b, int) { return b.coefficients.current.a2; });
            // A mono buffer's right lane starts from rest each call, as in the pair loops.
            g.z1[r] = gather (bands, first, count, [=] (const EqBand& b, int ch) { return ch == 0 || stereo ? b.state[ch].z1 : 0.0; });
            g.z2[r] = gather (bands, first, count, [=] (const EqBand& b, int ch) { return ch == 0 || stereo ? b.state[ch].z2 : 0.0; });
            const double f = (double) first;
            g.index[r] = _mm512_set_pd (f + 3.0, f + 3.0, f + 2.0, f + 2.0, f + 1.0, f + 1.0, f, f);
            g.y[r] = _mm512_setzero_pd();
        }

        // The input as pairs after skewLead zero pairs, so that the four pairs that end at sample t
        // load as one register, and zeros after it for the draining steps.
        constexpr int steps = controlGrid + largestSeries;
        alignas (64) PairStore in[skewLead + steps + lanes];
        const int total = len + count - 1;
        std::fill (in, in + skewLead, PairStore {});
        std::fill (in + skewLead + len, in + total + lanes, PairStore {});
        int i = 0;
        for (; i + 8 <= len; i += 8)
        {
            Floats l, r;
            __builtin_memcpy (&l, left + i, sizeof l);
            __builtin_memcpy (&r, right + i, sizeof r);
            const Octet wl = __builtin_convertvector (l, Octet), wr = __builtin_convertvector (r, Octet);
            const Octet low = __builtin_shuffle (wl, wr, Index { 0, 8, 1, 9, 2, 10, 3, 11 });
            const Octet high = __builtin_shuffle (wl, wr, Index { 4, 12, 5, 13, 6, 14, 7, 15 });
            __builtin_memcpy (&in[skewLead + i], &low, sizeof low);
            __builtin_memcpy (&in[skewLead + i + 4], &high, sizeof high);
        }
        for (; i < len; ++i)
            in[skewLead + i] = { (double) left[i], (double) right[i] };

        // The series' output, its last band's lane moved to the bottom and stored as one pair.
        const int lastLane = (count - 1) - (R - 1) * lanes;
        const Index lastToBottom { 2 * lastLane, 2 * lastLane + 1 };
        alignas (64) PairStore out[steps + lanes];

        const int steadyFrom = count - 1, steadyTo = std::max (steadyFrom, len);
        int t = 0;
        for (; t < steadyFrom; ++t)   // the last band has no sample yet
            g.template step<true> (_mm512_loadu_pd (&in[t].l), t, len);
        for (; t < steadyTo; ++t)
        {
            g.template step<false> (_mm512_loadu_pd (&in[t].l), t, len);
            keep (out[t - (count - 1)], lastToBottom, g.y[R - 1]);
        }
        for (; t < total; ++t)
        {
            g.template step<true> (_mm512_loadu_pd (&in[t].l), t, len);
            keep (out[t - (count - 1)], lastToBottom, g.y[R - 1]);
        }

        i = 0;
        for (; i + 8 <= len; i += 8)
        {
            Octet low, high;
            __builtin_memcpy (&low, &out[i], sizeof low);
            __builtin_memcpy (&high, &out[i + 4], sizeof high);
            const Floats r = __builtin_convertvector (__builtin_shuffle (low, high, Index { 1, 3, 5, 7, 9, 11, 13, 15 }), Floats);
            const Floats l = __builtin_convertvector (__builtin_shuffle (low, high, Index { 0, 2, 4, 6, 8, 10, 12, 14 }), Floats);
            __builtin_memcpy (right + i, &r, sizeof r);   // first, so that a mono buffer keeps the left lane
            __builtin_memcpy (left + i, &l, sizeof l);
        }
        for (; i < len; ++i)
        {
            right[i] = (float) out[i].r;
            left[i] = (float) out[i].l;
        }

        alignas (64) double s1[R * 8], s2[R * 8];
        for (int r = 0; r < R; ++r)
        {
            _mm512_store_pd (s1 + r * 8, g.z1[r]);
            _mm512_store_pd (s2 + r * 8, g.z2[r]);
        }
        for (int b = 0; b < count; ++b)
        {
            auto& s = bands[b]->state;
            s[0].z1 = s1[b * 2];
            s[0].z2 = s2[b * 2];
            if (stereo)
            {
                s[1].z1 = s1[b * 2 + 1];
                s[1].z2 = s2[b * 2 + 1];
            }
            bands[b]->tidyState();
        }
    }

    // Takes the call unless a band's coefficients glide (they step every sample, band by band) or the
    // series fits one register (up to four bands, which the pair loops keep).
    static bool run (EqBand* const* bands, int count, float* left, float* right, int len, bool stereo) noexcept
    {
        for (int b = 0; b < count; ++b)
            if (bands[b]->isInterpolating())
                return false;
        switch ((count + lanes - 1) / lanes)
        {
            case 2: run<2> (bands, count, left, right, len, stereo); return true;
            case 3: run<3> (bands, count, left, right, len, stereo); return true;
            case 4: run<4> (bands, count, left, right, len, stereo); return true;
            default: return false;
        }
    }
};
#endif

bool EqBand::processSeries (EqBand* bands, int count, juce::AudioBuffer<float>& buffer, Loops loops) noexcept
{
    const int numCh = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (numCh == 0 || n == 0)
        return false;

    bool any = false;
    for (int b = 0; b < count; ++b)
        any = any || ! bands[b].isTransparent();
    if (! any)
        return false;

    const bool stereo = numCh == 2;
    float* const left = buffer.getWritePointer (0);
    float* const right = stereo ? buffer.getWritePointer (1) : left;
    Series::Pair work[controlGrid];
    for (int start = 0; start < n; start += controlGrid)
    {
        const int len = std::min (controlGrid, n - start);
        EqBand* active[largestSeries];
        int numActive = 0;
        for (int b = 0; b < count; ++b)
            if (! bands[b].isTransparent())
                active[numActive++] = &bands[b];

#if VELTO_SKEWED_SERIES
        if (loops == Loops::widest && Skewed::run (active, numActive, left + start, right + start, len, stereo))
            continue;
#else
        juce::ignoreUnused (loops);
#endif

        const Series::Signal io { left + start, right + start, work };
        for (int first = 0; first < numActive; first += Series::largestGroup)
        {
            const int size = std::min (Series::largestGroup, numActive - first);
            Series::run (active + first, size, io, len, stereo, first == 0, first + size == numActive);
        }
    }
    return true;
}
} // namespace velto
