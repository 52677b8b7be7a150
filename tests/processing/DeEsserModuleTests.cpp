#include <gtest/gtest.h>
#include "processing/DeEsserModule.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

using namespace velto::test;

namespace
{
struct DeEsser
{
    std::atomic<float> freq { 6500.0f }, amount { 0.0f }, listen { 0.0f };
    DeEsserModule stage { &freq, &amount, &listen };

    DeEsser (float frequency, float amountPercent, bool listenOn = false)
        : freq (frequency), amount (amountPercent), listen (listenOn ? 1.0f : 0.0f)
    {
    }

    juce::AudioBuffer<float> render (juce::AudioBuffer<float> buffer, double rate,
                                     const std::function<void (int)>& beforeUpdate = {})
    {
        stage.prepare (stageSpec (rate, buffer.getNumChannels()));
        StageRunner { stage }.run (buffer, 32, beforeUpdate);
        return buffer;
    }
};

void addTone (juce::AudioBuffer<float>& b, int channel, double frequency, double rate, float amplitude, int from, int to, double phase = 0.0)
{
    for (int i = from; i < to; ++i)
        b.addSample (channel, i, amplitude * (float) std::sin (2.0 * pi * frequency * i / rate + phase));
}

// A steady low tone with a sibilant burst over part of it, the same in both channels.
juce::AudioBuffer<float> voiceWithBurst (double rate, double lowHz, float lowAmp, double burstHz, float burstAmp, int burstFrom, int burstTo, int n)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        addTone (b, ch, lowHz, rate, lowAmp, 0, n);
        addTone (b, ch, burstHz, rate, burstAmp, burstFrom, burstTo);
    }
    return b;
}

// A 20 ms raised-cosine fade-in: a tone that starts abruptly is broadband at its onset.
void fadeIn (juce::AudioBuffer<float>& b, double rate)
{
    const int len = (int) (0.02 * rate);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < std::min (len, b.getNumSamples()); ++i)
            b.setSample (ch, i, b.getSample (ch, i) * (float) (0.5 - 0.5 * std::cos (pi * i / len)));
}

double toneDb (const juce::AudioBuffer<float>& b, int from, int length, double frequency, double rate)
{
    return 20.0 * std::log10 (toneAmplitude (b.getReadPointer (0) + from, length, frequency, rate));
}
} // namespace

// A burst at 6.5 kHz is reduced by the full 12 dB, and the shelf halves that at its own frequency;
// a 1.9 kHz tone under it keeps its level to within 0.2 dB.
TEST (DeEsser, ReductionStaysInTheHighBand)
{
    const double rate = 48000.0;
    const int n = (int) (0.6 * rate);
    auto in = voiceWithBurst (rate, 1900.0, 0.05f, 6500.0, 0.3f, (int) (0.2 * rate), n, n);
    fadeIn (in, rate);
    DeEsser ds (6500.0f, 100.0f);
    const auto out = ds.render (in, rate);

    // 0.14 s holds whole cycles of both tones, so neither leaks into the other's measurement.
    const int from = (int) (0.3 * rate), length = (int) (0.14 * rate);
    EXPECT_NEAR (ds.stage.reductionDb.load(), 12.0f, 1e-3f);
    EXPECT_LE (std::abs (toneDb (out, from, length, 1900.0, rate) - toneDb (in, from, length, 1900.0, rate)), 0.2);
    EXPECT_NEAR (toneDb (out, from, length, 6500.0, rate) - toneDb (in, from, length, 6500.0, rate), -6.0, 0.1);

    // Before the burst the steady low tone moves nothing at all.
    for (int i = 0; i < (int) (0.2 * rate); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
}

// Steady tones well below the frequency never push the side-chain share over the threshold, even
// at full amount: the output is the input, sample for sample.
TEST (DeEsser, LowTonesTriggerNothing)
{
    const double rate = 48000.0;
    for (double hz : { 150.0, 1000.0, 2000.0, 3000.0 })
    {
        DeEsser ds (6500.0f, 100.0f);
        auto in = toBuffer (sine (hz, rate, (int) (0.3 * rate), 0.9f), 2);
        fadeIn (in, rate);
        const auto out = ds.render (in, rate);
        EXPECT_EQ (ds.stage.reductionDb.load(), 0.0f) << hz;
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (1, i), in.getSample (1, i)) << hz << " Hz, sample " << i;
    }
}

// A tone far above the frequency puts nearly all the energy in the side chain (0 dB share). The
// amount sets the threshold (-4 - 12 h dB) and the ratio (2 + 4 h), and the reduction is 1.6 times
// the ratio's, at most 12 dB. A sine left and a cosine right keep the summed energy steady.
TEST (DeEsser, ReductionFollowsTheAmount)
{
    struct Case { float amount; double reductionDb; };
    const Case cases[] = {
        { 10.0f, 4.8533 },    // 5.2 dB over, 2.4:1
        { 25.0f, 7.4667 },    // 7 dB over, 3:1
        { 40.0f, 10.1689 },   // 8.8 dB over, 3.6:1
        { 100.0f, 12.0 },     // 16 dB over, 6:1, held at 12
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        const int n = (int) (0.3 * rate);
        juce::AudioBuffer<float> in (2, n);
        in.clear();
        addTone (in, 0, 15000.0, rate, 0.25f, 0, n);
        addTone (in, 1, 15000.0, rate, 0.25f, 0, n, pi / 2.0);
        DeEsser ds (3000.0f, c.amount);
        const auto out = ds.render (in, rate);
        EXPECT_NEAR (ds.stage.reductionDb.load(), c.reductionDb, 0.03) << c.amount;
        const int tail = (int) (0.1 * rate);
        EXPECT_NEAR (toneDb (out, n - tail, tail, 15000.0, rate) - toneDb (in, n - tail, tail, 15000.0, rate), -c.reductionDb, 0.3) << c.amount;
    }
}

// The side chain and the shelf move with the frequency: a 5 kHz burst is caught with the
// frequency at 4 kHz and left alone at 10 kHz.
TEST (DeEsser, FrequencyPlacesTheBand)
{
    const double rate = 44100.0;
    const int n = (int) (0.3 * rate);
    const auto in = voiceWithBurst (rate, 300.0, 0.05f, 5000.0, 0.3f, (int) (0.1 * rate), n, n);
    DeEsser low (4000.0f, 80.0f), high (10000.0f, 80.0f);
    low.render (in, rate);
    high.render (in, rate);
    EXPECT_GT (low.stage.reductionDb.load(), 6.0f);
    EXPECT_EQ (high.stage.reductionDb.load(), 0.0f);

    // Tuning above 0.45 of the rate is held there.
    DeEsser beyond (30000.0f, 100.0f), atLimit (21600.0f, 100.0f);
    const auto hiss = toBuffer (whiteNoise (4096, 0.5f, 7), 2);
    const auto a = beyond.render (hiss, 48000.0), b = atLimit.render (hiss, 48000.0);
    for (int i = 0; i < hiss.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

// Listen swaps the output for what the shelf takes away: silence while nothing is reduced, and
// during a burst the removed part, which added to the de-essed output gives back the input.
// Switching it on crossfades over 20 ms; the meter keeps reporting.
TEST (DeEsser, ListenOutputsTheRemovedPart)
{
    const double rate = 48000.0;
    const int n = (int) (0.5 * rate), burstFrom = (int) (0.2 * rate);
    auto in = voiceWithBurst (rate, 900.0, 0.1f, 7500.0, 0.3f, burstFrom, n, n);
    fadeIn (in, rate);

    DeEsser normal (6500.0f, 70.0f), listening (6500.0f, 70.0f, true);
    const auto deEssed = normal.render (in, rate);
    const auto removed = listening.render (in, rate);

    for (int i = 0; i < burstFrom; ++i)
        ASSERT_EQ (removed.getSample (0, i), 0.0f) << i;
    EXPECT_LT (rmsDb (removed.getReadPointer (0) + n - 4800, 4800), rmsDb (in.getReadPointer (0) + n - 4800, 4800) - 3.0);
    EXPECT_GT (rmsDb (removed.getReadPointer (0) + n - 4800, 4800), -40.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (removed.getSample (ch, i) + deEssed.getSample (ch, i), in.getSample (ch, i), 1e-6f) << i;
    EXPECT_EQ (normal.stage.reductionDb.load(), listening.stage.reductionDb.load());

    // Switched on in mid-burst: 20 ms later the output is exactly the listen output.
    DeEsser switched (6500.0f, 70.0f);
    const int switchAt = (int) (0.3 * rate);
    const auto out = switched.render (in, rate, [&] (int pos) { if (pos >= switchAt) switched.listen = 1.0f; });
    const int rampEnd = switchAt + (int) (0.02 * rate);
    EXPECT_EQ (out.getSample (0, switchAt - 1), deEssed.getSample (0, switchAt - 1));
    EXPECT_NE (out.getSample (0, rampEnd - 480), removed.getSample (0, rampEnd - 480));
    EXPECT_NE (out.getSample (0, rampEnd - 480), deEssed.getSample (0, rampEnd - 480));
    for (int i = rampEnd; i < n; ++i)
        ASSERT_EQ (out.getSample (0, i), removed.getSample (0, i)) << i;
}

// Amount 0 or silence leave the signal exactly as it was.
TEST (DeEsser, AmountZeroAndSilenceAreUntouched)
{
    const double rate = 96000.0;
    const int n = (int) (0.2 * rate);
    const auto in = voiceWithBurst (rate, 200.0, 0.1f, 8000.0, 0.5f, 0, n, n);
    DeEsser off (6500.0f, 0.0f);
    const auto out = off.render (in, rate);
    EXPECT_EQ (off.stage.reductionDb.load(), 0.0f);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;

    juce::AudioBuffer<float> silence (2, n);
    silence.clear();
    DeEsser full (6500.0f, 100.0f);
    const auto quiet = full.render (silence, rate);
    EXPECT_EQ (full.stage.reductionDb.load(), 0.0f);
    EXPECT_EQ (peakAbs (quiet.getReadPointer (0), n), 0.0f);
    EXPECT_EQ (peakAbs (quiet.getReadPointer (1), n), 0.0f);
}

// The meter publishes only complete 10 ms windows: 0 after 479 samples of a burst at 48 kHz, the
// window's reduction on the 480th.
TEST (DeEsser, MeterWindows)
{
    const double rate = 48000.0;
    DeEsser ds (6500.0f, 100.0f);
    ds.stage.prepare (stageSpec (rate, 1));
    EXPECT_EQ (ds.stage.reductionDb.load(), 0.0f);
    auto burst = toBuffer (sine (9000.0, rate, 480, 0.5f), 1);
    StageRunner runner { ds.stage };
    juce::AudioBuffer<float> first (burst.getArrayOfWritePointers(), 1, 0, 479);
    runner.run (first);
    EXPECT_EQ (ds.stage.reductionDb.load(), 0.0f);
    juce::AudioBuffer<float> last (burst.getArrayOfWritePointers(), 1, 479, 1);
    runner.run (last);
    EXPECT_GT (ds.stage.reductionDb.load(), 6.0f);
    ds.stage.reset();
    EXPECT_EQ (ds.stage.reductionDb.load(), 0.0f);
}

// Sub-blocks of any size between grid points give the same output as whole periods while the
// frequency, amount and listen switch move.
TEST (DeEsser, SubBlocksMatchWholePeriods)
{
    auto renderWith = [] (int hostBlock)
    {
        DeEsser ds (5000.0f, 30.0f);
        ds.stage.prepare (stageSpec (44100.0, 2));
        auto buffer = toBuffer (whiteNoise (9000, 0.6f, 5), 2);
        StageRunner runner { ds.stage };
        runner.run (buffer, hostBlock, [&] (int pos)
        {
            ds.freq = pos < 3000 ? 5000.0f : 9000.0f;
            ds.amount = pos < 2000 ? 30.0f : 100.0f;
            ds.listen = pos >= 6000 ? 1.0f : 0.0f;
        });
        return buffer;
    };
    const auto reference = renderWith (32);
    for (int block : { 1, 31, 100 })
    {
        const auto out = renderWith (block);
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (1, i), reference.getSample (1, i)) << "block " << block << " sample " << i;
    }
}

TEST (DeEsser, StaysBounded)
{
    DeEsser ds (6500.0f, 50.0f);
    expectStageStaysBounded (ds.stage, { { &ds.freq, 3000.0f, 12000.0f }, { &ds.amount, 0.0f, 100.0f }, { &ds.listen, 0.0f, 1.0f } });
}

// A non-finite sample costs that sample only: afterwards the stage de-esses as if it never came.
TEST (DeEsser, RecoversFromNonFiniteSamples)
{
    const double rate = 48000.0;
    const int n = (int) (0.3 * rate);
    const auto clean = voiceWithBurst (rate, 900.0, 0.1f, 7500.0, 0.3f, 0, n, n);
    auto dirty = clean;
    dirty.setSample (0, 100, std::numeric_limits<float>::infinity());
    dirty.setSample (1, 200, std::numeric_limits<float>::quiet_NaN());
    DeEsser a (6500.0f, 70.0f), b (6500.0f, 70.0f);
    const auto fromClean = a.render (clean, rate), fromDirty = b.render (dirty, rate);
    for (int i = n - 480; i < n; ++i)
        ASSERT_NEAR (fromDirty.getSample (0, i), fromClean.getSample (0, i), 1e-4f) << i;
    EXPECT_NEAR (b.stage.reductionDb.load(), a.stage.reductionDb.load(), 0.01f);
}

// At amount 0 the stage rests (output = input) and wakes from silence when the amount moves: once
// its ramp is over, a woken stage reduces a sibilant tone exactly as one that never rested.
TEST (DeEsser, WakesFromRestLikeAStageThatNeverRested)
{
    const double rate = 48000.0;
    const int n = (int) (0.6 * rate), wakeAt = (int) (0.2 * rate);
    juce::AudioBuffer<float> in (2, n);
    in.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        addTone (in, ch, 300.0, rate, 0.2f, 0, n);
        addTone (in, ch, 9000.0, rate, 0.3f, 0, n, ch * pi / 3.0);
    }

    DeEsser resting (6500.0f, 0.0f), awake (6500.0f, 60.0f);
    const auto woken = resting.render (in, rate, [&] (int start) { if (start >= wakeAt) resting.amount = 60.0f; });
    const auto always = awake.render (in, rate);

    for (int i = 0; i < wakeAt; ++i)
        ASSERT_EQ (woken.getSample (1, i), in.getSample (1, i)) << i;
    EXPECT_NEAR (resting.stage.reductionDb.load(), awake.stage.reductionDb.load(), 1e-4);
    const int tail = (int) (0.1 * rate);
    EXPECT_NEAR (toneDb (woken, n - tail, tail, 9000.0, rate), toneDb (always, n - tail, tail, 9000.0, rate), 1e-3);
    EXPECT_GT (awake.stage.reductionDb.load(), 3.0f) << "the tone is sibilant enough to be reduced";
}
