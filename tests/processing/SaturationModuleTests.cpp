/*
 * Tests the saturation stage, a SaturationModule that reads drive, tone and mix through atomics
 * the test owns. Rig prepares a stage for a rate and channel count, and StageRunner feeds it host
 * blocks, with a callback that moves parameters by position. The tests check the fixed 97-sample
 * latency, the exact delay while idle (no drive or no mix), the timing of wake-up and of the 30 ms
 * mix glide, and level compensation. They also check the ±3 dB tone shelves, the static curve of
 * shape, aliasing, block-size and channel independence, and recovery from bad samples without
 * subnormals or allocation.
 */
#include <gtest/gtest.h>
#include "processing/SaturationModule.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

using namespace velto::test;
using oruvan::DoublePair;

namespace
{
// The same 97 samples at every rate tested.
constexpr int latency = 97;

struct Rig
{
    // Defaults are no drive, flat tone and fully wet. These are declared before the stage, which
    // takes their addresses.
    std::atomic<float> drive { 0.0f }, tone { 0.0f }, mix { 100.0f };
    SaturationModule stage { &drive, &tone, &mix };
    StageRunner runner { stage };

    Rig (double rate, int channels, float driveValue, float toneValue = 0.0f, float mixValue = 100.0f)
    {
        drive = driveValue;
        tone = toneValue;
        mix = mixValue;
        stage.prepare (stageSpec (rate, channels));
    }
};

// Independent noise per channel (seeds 1 and 2), so any leak between channels would show.
juce::AudioBuffer<float> stereoNoise (int n, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (2, n);
    const auto l = whiteNoise (n, amplitude, 1), r = whiteNoise (n, amplitude, 2);
    b.copyFrom (0, 0, l.data(), n);
    b.copyFrom (1, 0, r.data(), n);
    return b;
}

// Bit-exact check over [from, to): each output sample equals the input from latency samples
// earlier, and is an exact zero before the first delayed sample.
void expectDelayedCopy (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int from, int to)
{
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            ASSERT_EQ (out.getSample (ch, i), i >= latency ? in.getSample (ch, i - latency) : 0.0f) << "ch " << ch << " i " << i;
}

// Level of the fully wet stage at one frequency relative to the input, in dB.
double gainAt (double rate, float drive, float tone, double frequency, float amplitude)
{
    // A 0.4 s render, fully wet, with the tone's amplitude read from the last 0.1 s only.
    Rig rig (rate, 1, drive, tone);
    const int n = (int) (0.4 * rate);
    auto buffer = toBuffer (sine (frequency, rate, n, amplitude), 1);
    rig.runner.run (buffer);
    const int tail = (int) (0.1 * rate);
    return 20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (0) + n - tail, tail, frequency, rate) / amplitude);
}
} // namespace

TEST (SaturationModule, ReportsAndKeeps97SamplesOfLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float drive : { 30.0f, 100.0f })
        {
            Rig rig (rate, 2, drive);
            EXPECT_EQ (rig.stage.getLatencySamples(), latency);
            // An impulse at 300 must peak at 397 on both channels, with 19-sample host blocks.
            auto buffer = toBuffer (impulse (1024, 300, 0.1f), 2);
            rig.runner.run (buffer, 19);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (peakIndex (buffer.getReadPointer (ch), 1024), 300 + latency) << rate << " Hz, drive " << drive;
        }
}

TEST (SaturationModule, NoDriveOrNoMixIsAnExactDelay)
{
    struct Case { float drive, mix; };
    // No drive, no mix, or neither: the stage must report idle and pass an exact delayed copy at
    // every block size.
    for (auto c : { Case { 0.0f, 100.0f }, { 60.0f, 0.0f }, { 0.0f, 0.0f } })
        for (int block : { 1, 7, 32, 100 })
        {
            Rig rig (48000.0, 2, c.drive, 0.0f, c.mix);
            const auto input = stereoNoise (2000);
            auto buffer = input;
            rig.runner.run (buffer, block);
            EXPECT_TRUE (rig.stage.isIdle());
            expectDelayedCopy (buffer, input, 0, 2000);
        }

    // Drive taken to 0 while running: the mix glides out over 30 ms, then the stage only delays.
    Rig rig (48000.0, 2, 50.0f);
    const auto input = stereoNoise (9600);
    auto buffer = input;
    rig.runner.run (buffer, 64, [&] (int pos) { if (pos == 2400) rig.drive = 0.0f; });
    EXPECT_TRUE (rig.stage.isIdle());
    // An exact copy again from 2400 + 1440 (30 ms at 48 kHz) plus one 64-sample host block.
    expectDelayedCopy (buffer, input, 2400 + 1440 + 64, 9600);
}

TEST (SaturationModule, WakeUpHoldsTheWetSignalOutThenRampsItIn)
{
    const double rate = 48000.0;
    const int wake = 4800, n = 24000;
    const auto input = toBuffer (sine (440.0, rate, n, 0.5f), 2);

    // Fully driven but dry (mix 0) until the callback raises the mix at 4800.
    Rig rig (rate, 2, 100.0f, 0.0f, 0.0f);
    auto buffer = input;
    rig.runner.run (buffer, 32, [&] (int pos) { if (pos == wake) rig.mix = 100.0f; });

    // Wet from the start, as the target after the ramp.
    Rig wetAllAlong (rate, 2, 100.0f);
    auto reference = input;
    wetAllAlong.runner.run (reference);

    // The dry signal alone for 2 x 97 samples after the wake-up...
    expectDelayedCopy (buffer, input, 0, wake + 2 * latency);
    // ...then the wet signal glides in over 30 ms...
    auto deviation = [&] (int from, int len)
    {
        double sum = 0.0;
        for (int i = from; i < from + len; ++i)
        {
            // RMS difference from the delayed dry input, which measures how much wet signal the
            // output holds.
            const double d = buffer.getSample (0, i) - input.getSample (0, i - latency);
            sum += d * d;
        }
        return std::sqrt (sum / len);
    };
    // The wet signal starts entering 2 × 97 samples after the wake-up.
    const int rampStart = wake + 2 * latency;
    EXPECT_GT (deviation (rampStart, 1), 0.0);
    double previous = 0.0;
    // Six 240-sample windows cover the 1440-sample glide, and each must deviate more than the one
    // before. After a further 9600 samples (200 ms), the output must match the wet-all-along stage
    // to within 1e-3.
    for (int k = 0; k < 6; ++k)
    {
        const double now = deviation (rampStart + k * 240, 240);
        EXPECT_GT (now, previous) << k;
        previous = now;
    }
    // ...and then it is what a stage wet all along gives, once the DC blocker has settled.
    for (int i = rampStart + 1440 + 9600; i < n; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), reference.getSample (0, i), 1e-3) << i;
}

TEST (SaturationModule, LevelCompensationHoldsASineAtAnyDrive)
{
    const double rate = 48000.0;
    // RMS of a 0.65 sine: 0.65/√2 ≈ 0.46, about -6.74 dB.
    const double sineRmsDb = 20.0 * std::log10 (0.65 / std::sqrt (2.0));
    for (float drive : { 0.0f, 1.0f, 25.0f, 50.0f, 75.0f, 100.0f })
        for (double f : { 200.0, 1000.0 })
        {
            Rig rig (rate, 2, drive);
            const int n = 24000;
            auto buffer = toBuffer (sine (f, rate, n, 0.65f), 2);
            rig.runner.run (buffer);
            // Checked on the second half only (12000 samples), to within 0.1 dB at every drive,
            // including 0.
            EXPECT_NEAR (rmsDb (buffer.getReadPointer (0) + 12000, 12000), sineRmsDb, 0.1) << drive << "% " << f << " Hz";
        }
}

TEST (SaturationModule, ToneShelvesTiltByThreeDecibels)
{
    // Small signals keep the shaper linear; the tone's effect is the gain relative to tone 0.
    const double rate = 48000.0;
    struct Case { float tone; double frequency; double expectedDb; };
    for (auto c : { Case { 100.0f, 40.0, -3.0 }, { 100.0f, 20000.0, 3.0 }, { -100.0f, 40.0, 3.0 }, { -100.0f, 20000.0, -3.0 },
                    { 50.0f, 40.0, -1.5 }, { 50.0f, 20000.0, 1.5 }, { 100.0f, 1775.0, 0.0 } })
    {
        // An amplitude of 0.01 keeps the shaper near linear, and subtracting the tone-0 result at
        // the same drive leaves only the shelves. Tone ±100 gives ±3 dB at 40 Hz and 20 kHz in
        // opposite directions, 50 gives half of that, and 1775 Hz stays at 0 dB.
        const double tilted = gainAt (rate, 40.0f, c.tone, c.frequency, 0.01f);
        const double flat = gainAt (rate, 40.0f, 0.0f, c.frequency, 0.01f);
        EXPECT_NEAR (tilted - flat, c.expectedDb, 0.1) << c.tone << " at " << c.frequency << " Hz";
    }
}

TEST (SaturationModule, ShaperCurveFloorAndCeiling)
{
    // The static curve: the first lane of shape applied to a pair holding u in both lanes.
    auto curve = [] (double u) { return SaturationModule::shape (oruvan::both (u))[0]; };
    // Every input below -6.25 must give this floor. An input of +40 gives the scale factor itself,
    // since tanh(40) rounds to 1 in double.
    const double floorValue = std::tanh (-3.125) * 1.007140357312014;
    for (double u : { -6.2500001, -7.0, -100.0, -1e30 })
        EXPECT_NEAR (curve (u), floorValue, 1e-15) << u;
    EXPECT_NEAR (curve (40.0), 1.007140357312014, 1e-15);
    EXPECT_EQ (curve (0.0), 0.0);
    // Monotonic, and steeper for positive than for negative swings (the even harmonics).
    for (double u = -6.25; u < 4.0; u += 0.01)
        ASSERT_GT (curve (u + 0.01), curve (u)) << u;
    // curve(1) exceeds -curve(-1), so a positive swing comes out larger than an equal negative
    // one.
    EXPECT_GT (curve (1.0), -curve (-1.0));
}

TEST (SaturationModule, PairTanhMatchesTheLibrary)
{
    // Worst error over about 68,000 points in ±25, with the second lane at -0.37x so the two lanes
    // take different values.
    double worst = 0.0;
    for (double x = -25.0; x <= 25.0; x += 0.000731)
    {
        const auto t = oruvan::tanhPair (DoublePair { x, -x * 0.37 });
        worst = std::max ({ worst, std::abs (t[0] - std::tanh (x)), std::abs (t[1] - std::tanh (-x * 0.37)) });
    }
    EXPECT_LT (worst, 5e-16);
}

// Aliasing of a 0 dBFS 5 kHz sine at full drive at 48 kHz: a harmonic above 24 kHz that gets
// through folds back to a whole kHz that is not a multiple of 5. Only the 25 kHz harmonic comes
// close, because it sits in the first stage's transition band (24 to 26 kHz) and folds to 23 kHz.
TEST (SaturationModule, AliasingOfAFullDriveSineStaysLow)
{
    const double rate = 48000.0;
    // 9600 samples are 200 ms, so every whole-kHz tone spans whole cycles of the measured span.
    const int n = 48000, span = 9600;   // whole periods of 1 kHz in the measured span
    const auto input = sine (5000.0, rate, n, 1.0f);

    struct Aliases { double at23k, worstBelow; };
    auto aliasesDb = [&] (const float* y)
    {
        // Levels are relative to the 5 kHz fundamental. Multiples of 5 kHz are skipped because the
        // harmonics below 24 kHz fall on them.
        const double fundamental = toneAmplitude (y, span, 5000.0, rate);
        auto db = [&] (int k) { return 20.0 * std::log10 (toneAmplitude (y, span, 1000.0 * k, rate) / fundamental); };
        Aliases a { db (23), -400.0 };
        for (int k = 1; k < 23; ++k)
            if (k % 5 != 0)
                a.worstBelow = std::max (a.worstBelow, db (k));
        return a;
    };

    Rig rig (rate, 1, 100.0f);
    auto buffer = toBuffer (input, 1);
    rig.runner.run (buffer);
    const auto oversampled = aliasesDb (buffer.getReadPointer (0) + n - span);

    // The same curve at the base rate, for comparison.
    std::vector<float> plain ((size_t) n);
    // The same input gain and drive gain applied at 48 kHz through the curve alone, with no
    // oversampling, tone or mix.
    const double g = SaturationModule::shaperInputGain * SaturationModule::driveGain (100.0);
    for (int i = 0; i < n; ++i)
        plain[(size_t) i] = (float) SaturationModule::shape (oruvan::both (input[(size_t) i] * g))[0];
    const auto direct = aliasesDb (plain.data() + n - span);

    std::cout << "[ info ] aliases relative to the fundamental: 4x: " << oversampled.at23k << " dB at 23 kHz, "
              << oversampled.worstBelow << " dB at most below it; without oversampling: " << direct.at23k << " dB, "
              << direct.worstBelow << " dB\n";
    // The direct result above -30 dB shows that this signal aliases strongly without oversampling,
    // which gives the two bounds above their meaning.
    EXPECT_LT (oversampled.at23k, -44.0);
    EXPECT_LT (oversampled.worstBelow, -110.0);
    EXPECT_GT (direct.worstBelow, -30.0);
}

// Waking at the grid point where the tone starts to glide: the shelves restart on the design for
// the tone reached, with no glide left over that would push them past it.
TEST (SaturationModule, WakeUpWhileTheToneMovesRestartsTheShelvesWhole)
{
    // Drive 50 but dry, so the first update leaves the stage idle.
    Rig rig (48000.0, 2, 50.0f, 0.0f, 0.0f);
    rig.stage.update();
    ASSERT_TRUE (rig.stage.isIdle());
    // Tone and mix change together, so the wake-up lands at the grid point where the tone would
    // start to glide.
    rig.tone = 100.0f;
    rig.mix = 100.0f;
    rig.stage.update();
    EXPECT_FALSE (rig.stage.isIdle());

    auto buffer = stereoNoise (32);
    for (int i = 0; i < 32; ++i)
    {
        // Processes one sample at a time through a buffer that refers to the same memory at offset
        // i, covering one 32-sample grid period.
        juce::AudioBuffer<float> one (buffer.getArrayOfWritePointers(), 2, i, 1);
        rig.stage.process (one);
        for (const auto* shelf : { &rig.stage.getLowShelf(), &rig.stage.getHighShelf() })
        {
            // current must equal target on every sample, so the shelves run on the reached design
            // with no interpolation from the idle one.
            ASSERT_NE (shelf->target.b0, 1.0);   // designed for the tone reached, not the identity
            ASSERT_EQ (shelf->current.b0, shelf->target.b0) << i;
            ASSERT_EQ (shelf->current.b1, shelf->target.b1) << i;
            ASSERT_EQ (shelf->current.a1, shelf->target.a1) << i;
            ASSERT_EQ (shelf->current.a2, shelf->target.a2) << i;
        }
    }
    EXPECT_TRUE (allFinite (buffer));
}

TEST (SaturationModule, HostBlockSizesDoNotChangeTheOutput)
{
    auto render = [] (int block)
    {
        // All three parameters are off their defaults; drive and tone move at 1600 and the mix at
        // 3200.
        Rig rig (48000.0, 2, 70.0f, 40.0f, 80.0f);
        auto buffer = stereoNoise (6000);
        rig.runner.run (buffer, block, [&] (int pos)
        {
            if (pos == 1600) { rig.drive = 20.0f; rig.tone = -60.0f; }
            if (pos == 3200) rig.mix = 30.0f;
        });
        return buffer;
    };
    const auto reference = render (32);
    for (int block : { 1, 7, 31, 100 })
    {
        const auto out = render (block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << block << " " << i;
    }
}

TEST (SaturationModule, MonoMatchesTheLeftOfStereo)
{
    // The mono stage gets the left channel of the stereo input; bit-equal output shows that no
    // processing couples the channels.
    const auto input = stereoNoise (3000);
    Rig stereo (44100.0, 2, 80.0f, 30.0f, 70.0f);
    auto both = input;
    stereo.runner.run (both);
    Rig mono (44100.0, 1, 80.0f, 30.0f, 70.0f);
    juce::AudioBuffer<float> left (1, 3000);
    left.copyFrom (0, 0, input, 0, 0, 3000);
    mono.runner.run (left);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (left.getSample (0, i), both.getSample (0, i)) << i;
}

TEST (SaturationModule, StaysBounded)
{
    std::atomic<float> drive { 50.0f }, tone { 0.0f }, mix { 100.0f };
    SaturationModule stage (&drive, &tone, &mix);
    // The shared bounds helper sweeps each parameter over its full range.
    expectStageStaysBounded (stage, { { &drive, 0.0f, 100.0f }, { &tone, -100.0f, 100.0f }, { &mix, 0.0f, 100.0f } });
}

// Non-finite samples count as silence on both paths; loud ones leave nothing behind.
TEST (SaturationModule, BadSamplesLeaveNoTrace)
{
    for (float mix : { 0.0f, 60.0f, 100.0f })
    {
        // Full drive and half tone at three mixes: dry only, blended and wet only.
        Rig rig (48000.0, 2, 100.0f, 50.0f, mix);
        auto clean = stereoNoise (4800);
        auto spoiled = clean;
        // 100 bad samples alternating between channels: NaN where i is a multiple of 3, +inf
        // elsewhere.
        for (int i = 1000; i < 1100; ++i)
            spoiled.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
        // The reference gets zeros in the same slots, so bad samples must act exactly as silence.
        for (int i = 1000; i < 1100; ++i)
            clean.setSample (i % 2, i, 0.0f);
        Rig reference (48000.0, 2, 100.0f, 50.0f, mix);
        rig.runner.run (spoiled);
        reference.runner.run (clean);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4800; ++i)
                ASSERT_EQ (spoiled.getSample (ch, i), clean.getSample (ch, i)) << mix << " " << i;
    }
}

// After loud input at full drive, a long silence decays to exact zeros, never through subnormals.
TEST (SaturationModule, SilenceDecaysToZero)
{
    for (double rate : { 44100.0, 192000.0 })
    {
        // 100 ms of full-scale noise, then 1.5 s of silence, at the strongest settings.
        Rig rig (rate, 2, 100.0f, 100.0f, 100.0f);
        auto loud = stereoNoise ((int) (0.1 * rate), 1.0f);
        rig.runner.run (loud);
        juce::AudioBuffer<float> silence (2, (int) (1.5 * rate));
        silence.clear();
        rig.runner.run (silence);
        EXPECT_FALSE (hasSubnormals (silence)) << rate;
        EXPECT_EQ (silence.getSample (0, silence.getNumSamples() - 1), 0.0f) << rate;
        EXPECT_EQ (silence.getSample (1, silence.getNumSamples() - 1), 0.0f) << rate;
    }
}

TEST (SaturationModule, ProcessingAllocatesNothing)
{
    // The stage starts idle. The callback wakes it at 960 with new drive and tone and sends it
    // back to dry at 3200, so both transitions fall inside the counted run.
    Rig rig (48000.0, 2, 10.0f, 0.0f, 0.0f);
    auto buffer = stereoNoise (4800);
    ScopedAllocationCount allocations;
    rig.runner.run (buffer, 32, [&] (int pos)
    {
        if (pos == 960) { rig.mix = 100.0f; rig.drive = 90.0f; rig.tone = 50.0f; }
        if (pos == 3200) rig.mix = 0.0f;
    });
    EXPECT_EQ (allocations.count(), 0);
}

