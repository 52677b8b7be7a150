/*
 * Tests the high-pass stage on its own and inside the full processor. The steady-state gain is
 * compared with an analog Butterworth magnitude: order 2 when slope is 0 and order 4 when slope is
 * 1. Other tests check that stereo channels match, that slope and cutoff changes glide without a
 * step, that reset applies the current settings, that output stays bounded, that silence decays to
 * exact zero, and that the bypass parameter works. Each test builds the stage through LowCut,
 * which owns the two atomics the stage reads by pointer. StageRunner's callback writes those
 * atomics at chosen sample positions while blocks run.
 */
#include <gtest/gtest.h>
#include "processing/HighPassModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

using namespace velto::test;

namespace
{
// The atomics are declared before the stage, so they already exist when the stage is constructed
// with their addresses.
struct LowCut
{
    // Tests write these directly, even mid-run, to change the stage's settings.
    std::atomic<float> cutoffHz { 100.0f }, slope { 0.0f };
    HighPassModule stage { &cutoffHz, &slope };

    // The settings are stored before prepare, so the stage is prepared with the requested cutoff
    // and slope already in place.
    LowCut (double rate, float cutoff, bool steep, int channels = 1)
    {
        cutoffHz = cutoff;
        slope = steep ? 1.0f : 0.0f;
        stage.prepare (stageSpec (rate, channels));
    }
};

// Magnitude of an analog Butterworth high-pass of the given order at f / fc.
double butterworthHighPassDb (double ratio, int order)
{
    // The squared magnitude is p / (1 + p) with p = ratio^(2·order). At half the cutoff with order
    // 2, p = 0.0625, giving 10·log10(0.0588) ≈ -12.3 dB. At ratio 1 every order gives -3.01 dB.
    const double p = std::pow (ratio, 2.0 * order);
    return 10.0 * std::log10 (p / (1.0 + p));
}

// The first vector is taken by value, so appending to it leaves the caller's vector untouched.
std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Amplitude in dB of one tone over consecutive windows of `window` samples.
std::vector<double> levelTrack (const float* x, int n, int window, double frequency, double rate)
{
    std::vector<double> levels;
    // Windows do not overlap, and a trailing partial window is dropped. The levels are absolute,
    // so a 0.5-amplitude input reads about -6.02 dB before filtering.
    for (int start = 0; start + window <= n; start += window)
        levels.push_back (20.0 * std::log10 (toneAmplitude (x + start, window, frequency, rate)));
    return levels;
}
} // namespace

TEST (HighPass, ResponseAroundTheCutoff)
{
    struct Case { double rate; float cutoff; bool steep; double frequency; double expectedDb; };
    const Case cases[] = {
        { 48000.0, 100.0f, false, 100.0, butterworthHighPassDb (1.0, 2) },    // -3.01
        { 48000.0, 100.0f, false, 50.0, butterworthHighPassDb (0.5, 2) },     // -12.3
        { 48000.0, 100.0f, false, 25.0, butterworthHighPassDb (0.25, 2) },    // -24.1
        { 48000.0, 100.0f, false, 200.0, butterworthHighPassDb (2.0, 2) },    // -0.26
        { 48000.0, 100.0f, true, 100.0, butterworthHighPassDb (1.0, 4) },     // -3.01
        { 48000.0, 100.0f, true, 50.0, butterworthHighPassDb (0.5, 4) },      // -24.1
        { 48000.0, 100.0f, true, 25.0, butterworthHighPassDb (0.25, 4) },     // -48.2
        { 48000.0, 100.0f, true, 200.0, butterworthHighPassDb (2.0, 4) },     // -0.02
        { 44100.0, 400.0f, true, 400.0, butterworthHighPassDb (1.0, 4) },
        { 44100.0, 400.0f, true, 200.0, butterworthHighPassDb (0.5, 4) },
        { 192000.0, 20.0f, false, 20.0, butterworthHighPassDb (1.0, 2) },
        { 192000.0, 20.0f, false, 10.0, butterworthHighPassDb (0.5, 2) },
        { 96000.0, 400.0f, false, 4000.0, butterworthHighPassDb (10.0, 2) },  // passband
        // A cutoff past 0.45 of the rate is tuned at 0.45 of the rate: -3 dB at 21.6 kHz.
        { 48000.0, 30000.0f, false, 21600.0, butterworthHighPassDb (1.0, 2) },
        { 48000.0, 30000.0f, true, 21600.0, butterworthHighPassDb (1.0, 4) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, cutoff " << c.cutoff << (c.steep ? ", 24" : ", 12")
                                         << " dB/oct, at " << c.frequency << " Hz");
        LowCut hpf (c.rate, c.cutoff, c.steep, 2);
        // Each case must land within 0.03 dB of the analog curve.
        EXPECT_NEAR (measureGainDb (hpf.stage, c.frequency, c.rate, 2, 0.1f, 2.0), c.expectedDb, 0.03);
    }
}

TEST (HighPass, StereoChannelsAreFilteredAlike)
{
    LowCut hpf (48000.0, 200.0f, true, 2);
    auto buffer = toBuffer (whiteNoise (4800, 0.5f), 2);
    // A block size of 13 does not divide 4800, so the last block is short. Exact equality below
    // means both channels see identical arithmetic.
    StageRunner { hpf.stage }.run (buffer, 13);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
}

TEST (HighPass, SlopeSwitchCrossfadesOver30msWithoutAStep)
{
    // At half the cutoff the two slopes differ by 12 dB and are nearly opposite in phase: a hard
    // switch would jump by a large part of the signal.
    const double rate = 48000.0;
    const double f = 200.0;   // 240 samples per cycle
    LowCut hpf (rate, 400.0f, false);
    // The signal lasts 72000 samples, 1.5 s, with a switch at 0.5 s and a switch back at 1 s. With
    // 240-sample windows these fall at windows 100 and 200.
    const int switchAt = 24000, switchBackAt = 48000;
    auto buffer = toBuffer (sine (f, rate, 72000, 0.5f), 1);
    const float inputStep = largestStep (buffer.getReadPointer (0), buffer.getNumSamples());

    StageRunner { hpf.stage }.run (buffer, 32, [&] (int pos)
    {
        if (pos == switchAt)
            hpf.slope = 1.0f;
        if (pos == switchBackAt)
            hpf.slope = 0.0f;
    });

    const auto* y = buffer.getReadPointer (0);
    const auto track = levelTrack (y, buffer.getNumSamples(), 240, f, rate);
    // Filter loss plus the input's -6.02 dB gives about -18.3 dB here and about -30.1 dB for db24.
    const double db12 = butterworthHighPassDb (0.5, 2) + 20.0 * std::log10 (0.5);
    const double db24 = butterworthHighPassDb (0.5, 4) + 20.0 * std::log10 (0.5);
    // 30 ms at 48 kHz is 1440 samples, which is six windows, hence the checks at w0 + 6 and w1 +
    // 6.
    const int w0 = switchAt / 240, w1 = switchBackAt / 240;

    EXPECT_NEAR (track[(size_t) w0 - 1], db12, 0.05);
    // Mixed while the crossfade runs (windows 1 and 2 of the six it spans), done after 30 ms.
    for (int w : { w0 + 1, w0 + 2 })
    {
        // Mid-crossfade the level must stay at least 1 dB away from both settled levels.
        EXPECT_LT (track[(size_t) w], db12 - 1.0);
        EXPECT_GT (track[(size_t) w], db24 + 1.0);
    }
    EXPECT_NEAR (track[(size_t) w0 + 6], db24, 0.05);
    EXPECT_NEAR (track[(size_t) w1 - 1], db24, 0.05);
    EXPECT_NEAR (track[(size_t) w1 + 6], db12, 0.05);

    // No step beyond what the filtered sine itself has.
    const float steadyStep = largestStep (y + switchAt - 4800, 4800);
    // The check runs from one cycle before the switch to the end, so it covers both crossfades.
    EXPECT_LT (largestStep (y + switchAt - 240, buffer.getNumSamples() - switchAt + 240), steadyStep * 1.1f);
    EXPECT_LT (steadyStep, inputStep);
}

TEST (HighPass, CutoffGlidesWithoutAStep)
{
    const double rate = 96000.0;
    const double f = 150.0;   // 640 samples per cycle
    LowCut hpf (rate, 20.0f, true);
    auto buffer = toBuffer (sine (f, rate, 96000, 0.5f), 1);
    const float inputStep = largestStep (buffer.getReadPointer (0), buffer.getNumSamples());
    StageRunner { hpf.stage }.run (buffer, 17, [&] (int pos)
    {
        // The change comes at sample 32000, the start of window 50. Window 48 below is still fully
        // at the 20 Hz cutoff.
        if (pos == 32000)
            hpf.cutoffHz = 400.0f;
    });

    const auto* y = buffer.getReadPointer (0);
    // The first 16000 samples are skipped as start-up. At 150 Hz a 20 Hz fourth-order cutoff loses
    // almost nothing, so this step must be within 1 % of the input's.
    const float steadyStep = largestStep (y + 16000, 16000);
    EXPECT_NEAR (steadyStep, inputStep, inputStep * 0.01f);
    // This span runs to the end of the buffer, covering the glide and the settled 400 Hz response.
    EXPECT_LT (largestStep (y + 16000, 80000), steadyStep * 1.05f);
    const auto track = levelTrack (y, buffer.getNumSamples(), 640, f, rate);
    EXPECT_NEAR (track[48], 20.0 * std::log10 (0.5), 0.01);
    // 30 ms = 2880 samples: from the sixth window on the new cutoff holds.
    EXPECT_NEAR (track[50 + 6], butterworthHighPassDb (f / 400.0, 4) + 20.0 * std::log10 (0.5), 0.05);
}

TEST (HighPass, ResetTakesTheCurrentSettingsAtOnce)
{
    // A stage moved to new settings and reset sounds exactly like one prepared with them.
    LowCut moved (48000.0, 100.0f, false, 2);
    auto warmUp = toBuffer (whiteNoise (3000, 0.5f), 2);
    // Noise fills the filter state before the settings change, so reset has history to discard.
    StageRunner { moved.stage }.run (warmUp);
    moved.cutoffHz = 300.0f;
    moved.slope = 1.0f;
    moved.stage.reset();

    LowCut fresh (48000.0, 300.0f, true, 2);

    auto a = toBuffer (impulse (4800, 3), 2);
    auto b = a;
    StageRunner { moved.stage }.run (a, 32);
    StageRunner { fresh.stage }.run (b, 32);
    // Only channel 0 is compared, and sample-exact equality is required.
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;
}

TEST (HighPass, StaysFiniteAtEveryRateAndBlockSize)
{
    std::atomic<float> cutoffHz { 100.0f }, slope { 0.0f };
    HighPassModule stage (&cutoffHz, &slope);
    // The ranges given are the cutoff's 20–400 Hz and the slope's 0–1.
    expectStageStaysBounded (stage, { { &cutoffHz, 20.0f, 400.0f }, { &slope, 0.0f, 1.0f } });
}

TEST (HighPass, LongSilenceDecaysToExactZero)
{
    // The lowest, steepest setting rings longest; its tail must not linger in the subnormal range.
    LowCut hpf (48000.0, 20.0f, true, 2);
    // This is 0.1 s of full-scale noise followed by 4 s of zeros on both channels.
    auto buffer = toBuffer (concat (whiteNoise (4800, 1.0f), std::vector<float> (4 * 48000, 0.0f)), 2);
    StageRunner { hpf.stage }.run (buffer);
    EXPECT_FALSE (hasSubnormals (buffer));
    // The final 0.1 s of channel 0 must be exactly zero, not merely small.
    EXPECT_EQ (peakAbs (buffer.getReadPointer (0) + buffer.getNumSamples() - 4800, 4800), 0.0f);
}

TEST (HighPass, RunsInTheChainAtPositionOne)
{
    const double rate = 48000.0;
    auto processor = makeProcessor (2, rate);
    setParam (*processor, "hpf_freq", 400.0f);
    setParam (*processor, "hpf_slope", 1.0f);
    processor->reset();

    auto measure = [&]
    {
        auto buffer = toBuffer (sine (100.0, rate, 48000, 0.5f), 2);
        // Mixed block sizes exercise the processor's handling of uneven host blocks.
        processInBlocks (*processor, buffer, { 512, 37, 128 });
        // Only the second half-second of channel 1 is measured, relative to the 0.5 input
        // amplitude.
        return 20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (1) + 24000, 24000, 100.0, rate) / 0.5);
    };
    // 100 Hz is a quarter of 400 Hz, so the fourth-order curve gives about -48.2 dB.
    EXPECT_NEAR (measure(), butterworthHighPassDb (0.25, 4), 0.05);

    // With the stage bypassed, the same processor must pass the 100 Hz tone at 0 dB.
    setParam (*processor, "bypass_hpf", 1.0f);
    EXPECT_NEAR (measure(), 0.0, 0.01);
}
