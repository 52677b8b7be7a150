#include <gtest/gtest.h>
#include "processing/FXModule.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

using namespace velto::test;

namespace
{
enum DelayStyle { slap, tape, digital, dub };
enum Sync { sixteenth, eighthTriplet, eighth, dottedEighth, quarter };
enum VerbStyle { vPlate, bPlate, studio, hall };
const char* const verbNames[] = { "V.PLATE", "B.PLATE", "STUDIO", "HALL" };

// An FX stage with its own parameter values, at the layout's defaults.
struct FxRig
{
    std::atomic<float> delayAmount { 0.0f }, sync { (float) eighth }, delayStyle { (float) tape };
    std::atomic<float> verbAmount { 0.0f }, verbStyle { (float) vPlate }, duck { 50.0f }, mix { 100.0f };
    FXModule fx { &delayAmount, &sync, &delayStyle, &verbAmount, &verbStyle, &duck, &mix };
    StageRunner runner { fx };

    FxRig& prepare (double rate, int channels)
    {
        fx.prepare (stageSpec (rate, channels));
        runner.gridPhase = 0;
        return *this;
    }

    void run (juce::AudioBuffer<float>& b, int hostBlock = 256, const std::function<void (int)>& beforeUpdate = {})
    {
        runner.run (b, hostBlock, beforeUpdate);
    }
};

// What the stage added to its input.
std::vector<float> wetPart (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int ch)
{
    std::vector<float> w ((size_t) out.getNumSamples());
    for (int i = 0; i < out.getNumSamples(); ++i)
        w[(size_t) i] = out.getSample (ch, i) - in.getSample (ch, i);
    return w;
}

// Energy per sample summed over channels, optionally through an octave-wide band-pass.
std::vector<double> energy (const juce::AudioBuffer<float>& b, double rate, double bandHz = 0.0)
{
    std::vector<double> e ((size_t) b.getNumSamples(), 0.0);
    const double g = std::tan (pi * bandHz / rate);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        velto::SvfState band;
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            double x = b.getSample (ch, i);
            if (bandHz > 0.0)
                x = band.process (x, g, 1.0 / 1.41).band;
            e[(size_t) i] += x * x;
        }
    }
    return e;
}

// Reverberation time from the backward-integrated energy, fitted between -5 and -35 dB (T30).
double decayTimeT30 (const std::vector<double>& e, double rate)
{
    std::vector<double> remaining (e.size());
    double sum = 0.0;
    for (size_t i = e.size(); i-- > 0;)
        remaining[i] = sum += e[i];
    int from = -1, to = -1;
    for (size_t i = 0; i < remaining.size() && to < 0; ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / remaining[0]);
        if (from < 0 && db <= -5.0)
            from = (int) i;
        if (db <= -35.0)
            to = (int) i;
    }
    return to > from && from >= 0 ? (to - from) / rate * 2.0 : -1.0;
}

// The largest step a smooth tone of this frequency and amplitude takes between two samples.
float smoothStepLimit (double frequency, double rate, float amplitude)
{
    return (float) (2.0 * pi * frequency / rate) * amplitude;
}

double sumOver (const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = std::max (0, from); i < std::min ((int) x.size(), to); ++i)
        s += x[(size_t) i];
    return s;
}
} // namespace

//==============================================================================
// Delay

TEST (FXModule, DelayLinesHoldThreeSecondsAtAnyRate)
{
    FxRig rig;
    EXPECT_EQ (rig.prepare (48000.0, 2).fx.getDelayLineSize(), 262144);
    EXPECT_EQ (rig.prepare (44100.0, 2).fx.getDelayLineSize(), 262144);
    EXPECT_EQ (rig.prepare (192000.0, 1).fx.getDelayLineSize(), 1048576);
}

TEST (FXModule, EchoesSitAtTheTempoSyncedPositions)
{
    // "DIGITAL" has no wow, so every echo starts on its sample; each echo's area is the previous
    // one's times the feedback (the feedback low-pass keeps the area).
    struct Case { double rate, bpm; int sync; int expected; };
    const double noTempo = std::numeric_limits<double>::quiet_NaN();
    for (auto c : { Case { 48000.0, 120.0, eighth, 12000 }, Case { 48000.0, 120.0, eighthTriplet, 8000 },
                    Case { 44100.0, 120.0, sixteenth, 5513 }, Case { 96000.0, 137.0, dottedEighth, 31533 },
                    Case { 44100.0, noTempo, quarter, 22050 },   // no tempo: 120
                    Case { 48000.0, 7.0, sixteenth, 36000 } })   // below 20: 20
    {
        FxRig rig;
        rig.delayAmount = 100.0f;
        rig.delayStyle = (float) digital;
        rig.sync = (float) c.sync;
        rig.duck = 0.0f;
        if (! std::isnan (c.bpm))
            rig.fx.hostBpm = c.bpm;
        rig.prepare (c.rate, 1);
        const int n = 3 * c.expected + 64;
        auto in = toBuffer (impulse (n, 0), 1);
        auto out = in;
        rig.run (out);
        const auto wet = wetPart (out, in, 0);

        for (int k = 1; k <= 3; ++k)
        {
            const int at = k * c.expected;
            EXPECT_EQ (sumOver (wet, at - c.expected / 2, at), 0.0) << c.rate << " " << c.bpm << " echo " << k;
            EXPECT_GT (std::abs (wet[(size_t) at]), 0.01f) << c.rate << " " << c.bpm << " echo " << k;
            EXPECT_NEAR (sumOver (wet, at, at + 64), 0.6 * std::pow (0.30, k - 1), 1e-4) << c.rate << " echo " << k;
        }
    }
}

TEST (FXModule, EachDelayStyleFeedsBackByItsOwnAmount)
{
    struct Case { int style; double feedback, wow; };
    const double rate = 48000.0;
    const int period = 12000;   // "1/8" at 120 BPM
    for (auto c : { Case { slap, 0.0, 0.0 }, Case { tape, 0.34, 0.006 }, Case { digital, 0.30, 0.0 }, Case { dub, 0.56, 0.003 } })
    {
        FxRig rig;
        rig.delayAmount = 50.0f;
        rig.delayStyle = (float) c.style;
        rig.duck = 0.0f;
        rig.prepare (rate, 2);
        const int n = 5 * period;
        auto in = toBuffer (impulse (n, 100), 2);
        auto out = in;
        rig.run (out);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto wet = wetPart (out, in, ch);
            for (int k = 1; k <= 4; ++k)
            {
                // Each pass through the line may be early or late by the wow's swing.
                const int swing = k * (int) std::ceil (c.wow * period) + 8;
                const int at = 100 + k * period;
                const double area = sumOver (wet, at - swing, at + swing + 64);
                EXPECT_NEAR (area, 0.3 * std::pow (c.feedback, k - 1), 0.3 * 0.03) << c.style << " echo " << k;
                if (area > 0.01)
                {
                    const int peak = at - swing + peakIndex (wet.data() + at - swing, 2 * swing + 64);
                    EXPECT_LE (std::abs (peak - at), swing) << c.style << " echo " << k;
                }
            }
        }
    }
}

TEST (FXModule, TempoChangeGlidesWithoutAStep)
{
    // The two tempos put the heads half a period of the tone apart, and the change comes at a crest
    // of the echo: a hard switch would jump by about twice the echo's amplitude.
    const double rate = 48000.0, tone = 110.0;
    FxRig rig;
    rig.delayAmount = 100.0f;
    rig.delayStyle = (float) digital;
    rig.duck = 0.0f;
    rig.prepare (rate, 2);
    const int n = 48000 * 3;
    auto in = toBuffer (sine (tone, rate, n, 0.5f, 0.5 * pi), 2);
    auto out = in;
    const int change = 48000;   // a grid point
    rig.run (out, 100, [&] (int position) { if (position == change) rig.fx.hostBpm = 30.0 * rate / (12000.0 + 218.0); });

    // A sum of tones at one frequency moves at most 2 pi f / fs times its amplitude per sample.
    const auto* y = out.getReadPointer (0) + change - 4800;
    EXPECT_LT (largestStep (y, 9600), 1.2f * smoothStepLimit (tone, rate, peakAbs (y, 9600)));
    // The new time has taken over: the output follows a render made at the new tempo from the start.
    FxRig reference;
    reference.delayAmount = 100.0f;
    reference.delayStyle = (float) digital;
    reference.duck = 0.0f;
    reference.fx.hostBpm = 30.0 * rate / (12000.0 + 218.0);
    reference.prepare (rate, 2);
    auto ref = in;
    reference.run (ref);
    const int settled = change + 5 * 12218;   // once the old head's echoes have died away (0.3^5)
    for (int i = settled; i < n; i += 97)
        ASSERT_NEAR (out.getSample (0, i), ref.getSample (0, i), 0.01f) << i;
}

//==============================================================================
// Reverbs

TEST (FXModule, ReverbsAreExactlySilentAfterReset)
{
    for (int style : { vPlate, bPlate, studio, hall })
    {
        FxRig rig;
        rig.verbAmount = 100.0f;
        rig.delayAmount = 100.0f;
        rig.verbStyle = (float) style;
        rig.prepare (48000.0, 2);
        // Ring the engines, then reset.
        auto noise = toBuffer (whiteNoise (9600, 0.5f), 2);
        rig.run (noise);
        rig.fx.reset();
        rig.runner.gridPhase = 0;
        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        rig.run (silence);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (peakAbs (silence.getReadPointer (ch), 48000), 0.0f) << verbNames[style];
    }
}

TEST (FXModule, ReverbDecayTimesMatchTheStyles)
{
    // T30 in the octave around 500 Hz, where the damping has no say, within 10 %: plates from
    // their tank gain, rooms from their size.
    const double expected[] = { 3.40, 4.65, 1.29, 3.17 };
    for (double rate : { 44100.0, 96000.0 })
        for (int style : { vPlate, bPlate, studio, hall })
        {
            FxRig rig;
            rig.verbAmount = 100.0f;
            rig.verbStyle = (float) style;
            rig.duck = 0.0f;
            rig.prepare (rate, 2);
            const int n = (int) ((expected[style] * 1.2 + 0.5) * rate);
            auto in = toBuffer (impulse (n, 0), 2);
            auto out = in;
            rig.run (out);
            for (int ch = 0; ch < 2; ++ch)
                out.setSample (ch, 0, out.getSample (ch, 0) - 1.0f);
            const double t30 = decayTimeT30 (energy (out, rate, 500.0), rate);
            EXPECT_NEAR (t30, expected[style], 0.1 * expected[style]) << verbNames[style] << " at " << rate;
        }
}

class FXLongRender : public testing::TestWithParam<double> {};

TEST_P (FXLongRender, TenSecondsOfFullScaleNoiseDieAwayInTwenty)
{
    // Delay at its longest-ringing style on top, so both feedback paths are loaded.
    const double rate = GetParam();
    const int loud = (int) (10 * rate), quiet = (int) (20 * rate);
    const auto noise = whiteNoise (loud, 1.0f, 7);
    for (int channels : { 1, 2 })
        for (int style : { vPlate, bPlate, studio, hall })
        {
            FxRig rig;
            rig.delayAmount = 100.0f;
            rig.delayStyle = (float) dub;
            rig.verbAmount = 100.0f;
            rig.verbStyle = (float) style;
            rig.duck = 0.0f;
            rig.prepare (rate, channels);
            juce::AudioBuffer<float> buffer (channels, loud + quiet);
            buffer.clear();
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), loud);
            rig.run (buffer, 512);
            EXPECT_TRUE (allFinite (buffer)) << verbNames[style] << " " << channels;
            EXPECT_FALSE (hasSubnormals (buffer)) << verbNames[style] << " " << channels;
            const int lastSecond = (int) rate;
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_LT (20.0 * std::log10 (peakAbs (buffer.getReadPointer (ch) + loud + quiet - lastSecond, lastSecond) + 1e-30), -100.0)
                    << verbNames[style] << " " << channels << " ch " << ch;
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, FXLongRender, testing::Values (44100.0, 48000.0, 96000.0));

TEST (FXModule, ReverbStyleSwitchFadesWithoutClicks)
{
    const double rate = 48000.0, tone = 150.0;
    FxRig rig;
    rig.verbAmount = 100.0f;
    rig.duck = 0.0f;
    rig.prepare (rate, 2);
    const int segment = 24000, n = 5 * segment;
    auto in = toBuffer (sine (tone, rate, n, 0.5f), 2);
    auto out = in;
    const int order[] = { vPlate, studio, bPlate, hall, vPlate };
    rig.run (out, 64, [&] (int position) { if (position % segment == 0) rig.verbStyle = (float) order[position / segment]; });
    EXPECT_EQ (rig.fx.getActiveReverbStyle(), vPlate);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (largestStep (out.getReadPointer (ch), n), 1.3f * smoothStepLimit (tone, rate, peakAbs (out.getReadPointer (ch), n))) << ch;
    // The reverb really went away and came back: quiet in the middle of the switch.
    const auto wet = wetPart (out, in, 0);
    const int switchAt = segment + 32 + (int) (0.03 * rate);   // faded out by then
    EXPECT_LT (rms (wet.data() + switchAt - 16, 32), 0.01);
    EXPECT_GT (rms (wet.data() + 2 * segment - 4800, 4800), 0.05);
}

TEST (FXModule, ReverbIdleWhileItsLevelIsZero)
{
    FxRig rig;
    rig.verbAmount = 60.0f;
    rig.prepare (48000.0, 2);
    EXPECT_FALSE (rig.fx.isReverbIdle());
    auto noise = toBuffer (whiteNoise (4800, 0.5f), 2);
    rig.run (noise);

    // Down to 0: after the 30 ms ramp the engine is cleared and stops.
    rig.verbAmount = 0.0f;
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    rig.run (silence);
    EXPECT_TRUE (rig.fx.isReverbIdle());

    // A style chosen meanwhile is ready at once; the level rising again fades the clear engine in.
    rig.verbStyle = (float) hall;
    auto more = silence;
    rig.run (more, 32);
    EXPECT_EQ (rig.fx.getActiveReverbStyle(), hall);
    rig.verbAmount = 60.0f;
    auto tone = toBuffer (sine (300.0, 48000.0, 9600, 0.5f), 2);
    const auto dry = tone;
    rig.run (tone);
    EXPECT_FALSE (rig.fx.isReverbIdle());
    const auto wet = wetPart (tone, dry, 0);
    EXPECT_LT (largestStep (wet.data(), 9600), 1.3f * smoothStepLimit (300.0, 48000.0, peakAbs (wet.data(), 9600)));
    EXPECT_GT (rms (wet.data() + 4800, 4800), 0.02);
}

//==============================================================================
// Ducking and mix

TEST (FXModule, DuckingFollowsTheVoiceLevel)
{
    // A square wave holds the peak detector exactly at its level.
    struct Case { float levelDb, duck, expected; };
    for (auto c : { Case { -60.0f, 100.0f, 1.0f }, Case { -45.0f, 100.0f, 1.0f }, Case { -32.5f, 100.0f, 0.5f },
                    Case { -25.0f, 100.0f, 0.2f }, Case { -20.0f, 100.0f, 0.0f }, Case { -6.0f, 100.0f, 0.0f },
                    Case { -6.0f, 50.0f, 0.5f }, Case { -6.0f, 0.0f, 1.0f } })
    {
        FxRig rig;
        rig.duck = c.duck;
        rig.prepare (48000.0, 2);
        std::vector<float> square (24000);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 24) % 2 ? -velto::dbToGain (c.levelDb) : velto::dbToGain (c.levelDb);
        auto b = toBuffer (square, 2);
        rig.run (b);
        EXPECT_NEAR (rig.fx.duckGain.load(), c.expected, 0.005f) << c.levelDb << " dB, duck " << c.duck;
    }
}

TEST (FXModule, FullDuckRemovesTheEffectsUnderALoudVoice)
{
    // The same voice through a fully ducked and an unducked stage: the engines hear the same
    // sends, only their return is ducked.
    const double rate = 48000.0;
    const int loud = 48000, quiet = 96000;
    auto in = toBuffer (sine (220.0, rate, loud + quiet, 0.3f), 2);
    for (int ch = 0; ch < 2; ++ch)
        in.applyGain (ch, loud, quiet, 0.001f);   // 60 dB down
    std::vector<float> wet[2];
    for (int duck : { 100, 0 })
    {
        FxRig rig;
        rig.delayAmount = 100.0f;
        rig.delayStyle = (float) dub;
        rig.verbAmount = 100.0f;
        rig.verbStyle = (float) hall;
        rig.duck = (float) duck;
        rig.prepare (rate, 2);
        EXPECT_EQ (rig.fx.duckGain.load(), 1.0f);
        auto out = in;
        rig.run (out);
        wet[duck == 100 ? 0 : 1] = wetPart (out, in, 0);
        if (duck == 100)
        {
            EXPECT_EQ (rig.fx.duckGain.load(), 1.0f);
            rig.fx.reset();
            EXPECT_EQ (rig.fx.duckGain.load(), 1.0f);
        }
    }
    // Loud (-11 dB): once the 5 ms attack has caught the voice, nothing but the dry signal.
    EXPECT_EQ (peakAbs (wet[0].data() + 2400, loud - 2400), 0.0f);
    EXPECT_GT (rms (wet[1].data() + 2400, loud - 2400), 0.1);
    // Quiet (-71 dB): after the 250 ms release the effects are back at full level.
    const int from = loud + 72000;
    EXPECT_GT (rms (wet[1].data() + from, quiet - 72000), 1.0e-4);
    for (int i = from; i < loud + quiet; ++i)
        ASSERT_EQ (wet[0][(size_t) i], wet[1][(size_t) i]) << i;
}

TEST (FXModule, MixAtZeroPassesTheInputBitForBit)
{
    FxRig rig;
    rig.delayAmount = 100.0f;
    rig.verbAmount = 100.0f;
    rig.duck = 0.0f;
    rig.mix = 0.0f;
    for (int style : { vPlate, studio })
    {
        rig.verbStyle = (float) style;
        rig.prepare (48000.0, 2);
        auto in = toBuffer (whiteNoise (48000, 0.9f, 3), 2);
        for (int i = 0; i < 48000; i += 101)
            in.setSample (i % 2, i, -0.0f);
        in.setSample (0, 777, 1.0e-41f);   // subnormal
        auto out = in;
        rig.run (out, 77);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (out.getReadPointer (ch), in.getReadPointer (ch), sizeof (float) * 48000), 0) << style;
    }
}

//==============================================================================
// Robustness

TEST (FXModule, StaysBounded)
{
    FxRig rig;
    rig.delayAmount = 100.0f;
    rig.verbAmount = 100.0f;
    expectStageStaysBounded (rig.fx, { { &rig.delayAmount, 0.0f, 100.0f }, { &rig.sync, 0.0f, 4.0f },
                                       { &rig.delayStyle, 0.0f, 3.0f }, { &rig.verbAmount, 0.0f, 100.0f },
                                       { &rig.verbStyle, 0.0f, 3.0f }, { &rig.duck, 0.0f, 100.0f },
                                       { &rig.mix, 0.0f, 100.0f } });
}

TEST (FXModule, WildTemposKeepTheDelayInItsLines)
{
    // A new tempo at every grid point, from none at all to absurdly fast, on a full-level delay.
    juce::Random random (11);
    FxRig rig;
    rig.delayAmount = 100.0f;
    rig.delayStyle = (float) dub;
    rig.sync = (float) quarter;
    rig.verbAmount = 50.0f;
    rig.prepare (44100.0, 2);
    const int n = 44100 * 2;
    auto b = toBuffer (whiteNoise (n, 1.0f, 5), 2);
    const double tempos[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -120.0, 1.0e9 };
    rig.run (b, 17, [&] (int)
    {
        rig.fx.hostBpm = random.nextInt (10) == 0 ? tempos[random.nextInt (5)] : 5.0 + random.nextDouble() * 400.0;
        rig.sync = random.nextFloat() * 4.0f;
    });
    EXPECT_TRUE (allFinite (b));
    EXPECT_LT (peakAbs (b.getReadPointer (0), n), 20.0f);
}

TEST (FXModule, ProcessingAllocatesNothing)
{
    FxRig rig;
    rig.delayAmount = 80.0f;
    rig.verbAmount = 80.0f;
    rig.prepare (48000.0, 2);
    auto b = toBuffer (whiteNoise (48000, 0.5f), 2);
    velto::test::ScopedAllocationCount allocations;
    rig.run (b, 31, [&] (int position)
    {
        rig.verbStyle = (float) ((position / 4800) % 4);
        rig.fx.hostBpm = 100.0 + (position / 9600) * 10.0;
    });
    rig.fx.reset();
    EXPECT_EQ (allocations.count(), 0);
}

TEST (FXModule, BeforePrepareItLeavesTheSignalAlone)
{
    FxRig rig;
    auto b = toBuffer (sine (440.0, 48000.0, 256), 2);
    const auto in = b;
    rig.fx.reset();
    rig.run (b);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (b.getSample (1, i), in.getSample (1, i));
    EXPECT_EQ (rig.fx.duckGain.load(), 1.0f);
}

