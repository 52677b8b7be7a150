#include "processing/dsp/EqBand.h"
#include "processing/dsp/DoublePair.h"

namespace velto
{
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

bool EqBand::processSeries (EqBand* bands, int count, juce::AudioBuffer<float>& buffer) noexcept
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
