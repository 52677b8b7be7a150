#include <gtest/gtest.h>
#include <cstring>
#include "processing/dsp/DoublePair.h"
#include "processing/dsp/EqBand.h"
#include "tests/support/Audio.h"

using velto::EqBand;
using namespace velto::test;

namespace
{
struct SeriesCase
{
    const char* name;
    int bands;
    int channels;
    bool retarget;   // new gains and frequencies partway, so the coefficients glide for a while
    bool spike;      // an infinite sample partway, which the bands must recover from
};

struct SeriesRun
{
    juce::AudioBuffer<float> output;
    std::vector<double> states;   // every band's, both channels, at the end of every grid period
};

// Runs a series of bands over a voice-like signal the way the chain drives a stage: update() at
// every 32-sample grid point, then sub-blocks of the given sizes (cycled) that add up to the grid
// period. Some bands are flat, so the series skips them, and the flat set changes with retarget.
SeriesRun runSeries (const SeriesCase& c, EqBand::Loops loops, const std::vector<int>& blocks)
{
    constexpr double rate = 48000.0;
    constexpr int periods = 90;
    constexpr int n = periods * velto::controlGrid;
    EqBand bands[EqBand::largestSeries];
    auto gainOf = [&] (int j, bool later)
    {
        const bool flat = later ? j % 7 == 5 : j % 5 == 3;
        return flat ? 0.0f : (j % 2 == 0 ? 6.0f : -4.5f) + (later ? 0.37f : -0.21f) * (float) j;
    };
    auto frequencyOf = [&] (int j, bool later) { return (later ? 140.0f : 90.0f) * std::pow (1.45f, (float) j); };
    for (int j = 0; j < c.bands; ++j)
    {
        bands[j] = EqBand (EqBand::Shape::peak, 1.8);
        bands[j].prepare (rate, 0.01);
        bands[j].reset (gainOf (j, false), frequencyOf (j, false));
    }

    auto noise = whiteNoise (n, 0.3f, 7);
    auto tone = sine (220.0, rate, n, 0.5f);
    juce::AudioBuffer<float> buffer (c.channels, n);
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, tone[(size_t) i] + (ch == 0 ? 1.0f : -0.5f) * noise[(size_t) ((i * (ch + 1)) % n)]);
    if (c.spike)
        buffer.setSample (0, n / 3, std::numeric_limits<float>::infinity());

    std::vector<double> states;
    size_t b = 0;
    for (int period = 0; period < periods; ++period)
    {
        const bool later = c.retarget && period >= periods / 3;
        for (int j = 0; j < c.bands; ++j)
            bands[j].update (gainOf (j, later), frequencyOf (j, later));
        for (int done = 0; done < velto::controlGrid;)
        {
            const int len = std::min (blocks[b++ % blocks.size()], velto::controlGrid - done);
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), c.channels, period * velto::controlGrid + done, len);
            EqBand::processSeries (bands, c.bands, part, loops);
            done += len;
        }
        for (int j = 0; j < c.bands; ++j)
            for (int ch = 0; ch < c.channels; ++ch)
                states.insert (states.end(), { bands[j].getState (ch).z1, bands[j].getState (ch).z2 });
    }
    return { buffer, states };
}

template <typename T>
bool sameBits (T a, T b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

// The AVX-512 series (four bands per register, each a sample behind the one before) gives the
// portable loops' output to the bit, whatever the number of bands, channels and host block sizes,
// through gliding coefficients, bands switching in and out, and a non-finite input.
TEST (EqBandSeries, WidestLoopsMatchPortableBitForBit)
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    ASSERT_EQ (EqBand::fastestLoops == EqBand::Loops::widest, oruvan::widestArithmeticAvailable());
#endif
    if (EqBand::fastestLoops != EqBand::Loops::widest)
        GTEST_SKIP() << "no AVX-512 series loops in this build or on this processor";

    const SeriesCase cases[] = {
        { "ten bands, stereo", 10, 2, false, false },    { "ten bands, mono", 10, 1, false, false },
        { "ten bands, retargeted", 10, 2, true, false }, { "five bands", 5, 2, true, false },
        { "sixteen bands", 16, 2, true, false },         { "eight bands, mono, retargeted", 8, 1, true, false },
        { "ten bands, infinite sample", 10, 2, false, true },
    };
    const std::vector<std::vector<int>> splits { { 32 }, { 1, 7, 24 }, { 5, 3, 13, 11 }, { 31, 1 } };
    for (const auto& c : cases)
        for (const auto& blocks : splits)
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks from " + juce::String (blocks.front()));
            const auto portable = runSeries (c, EqBand::Loops::portable, blocks);
            const auto widest = runSeries (c, EqBand::Loops::widest, blocks);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < portable.output.getNumSamples(); ++i)
                    ASSERT_TRUE (sameBits (portable.output.getSample (ch, i), widest.output.getSample (ch, i)))
                        << "channel " << ch << ", sample " << i << ": " << portable.output.getSample (ch, i) << " against "
                        << widest.output.getSample (ch, i);
            // The double-precision states show what a float output would round away.
            ASSERT_EQ (portable.states.size(), widest.states.size());
            for (size_t k = 0; k < portable.states.size(); ++k)
                ASSERT_TRUE (sameBits (portable.states[k], widest.states[k])) << "state value " << k;
        }
}
