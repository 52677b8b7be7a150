/*
 * Tests AirEQModule, a stage that reads three atomics (air gain, air frequency and presence gain)
 * through pointers. Each test sets the atomics and calls prepare, then drives the stage in one of
 * three ways: through impulseResponse and responseDb, through StageRunner, or directly with update
 * and process. The tests cover the response shape at several rates, bit-exact pass-through at zero
 * gains, and interpolation starting only in the band whose control moved. They also check that
 * coefficients equal BiquadCoefficients::peak along the gain ramp and that extreme settings decay.
 */
#include <gtest/gtest.h>
#include "processing/AirEQModule.h"
#include "tests/support/Response.h"

using namespace velto::test;

namespace
{
struct AirEQ
{
    std::atomic<float> airGain { 0.0f }, airFreq { 9000.0f }, presenceGain { 0.0f };
    // The stage is given pointers to the atomics above; they are declared first, so they are
    // constructed before the stage that reads them.
    AirEQModule stage { &airGain, &airFreq, &presenceGain };
};
} // namespace

TEST (AirEQ, ShelfLiftsTheTopAndPresencePeaksAtFiveKilohertz)
{
    struct Case { double rate; float airGain, airFreq, presence; };
    const Case cases[] = {
        { 44100, 12.0f, 9000.0f, 0.0f },
        { 48000, 8.0f, 6000.0f, 0.0f },
        { 96000, 12.0f, 6000.0f, 0.0f },
        { 44100, 0.0f, 9000.0f, 9.0f },
        { 48000, 0.0f, 14000.0f, 4.5f },
        { 192000, 0.0f, 9000.0f, 9.0f },
    };
    for (const auto& c : cases)
    {
        AirEQ eq;
        eq.airGain = c.airGain;
        eq.airFreq = c.airFreq;
        eq.presenceGain = c.presence;
        eq.stage.prepare (stageSpec (c.rate, 1));
        const auto ir = impulseResponse (eq.stage, c.rate);
        // Every case, whatever its gains, must leave 0 Hz within 0.01 dB of unity.
        EXPECT_NEAR (responseDb (ir, 0.0, c.rate), 0.0, 0.01) << c.rate;   // DC untouched
        if (c.airGain > 0.0f)
        {
            // The shelf is half way at its corner: for 12 dB at 9 kHz, 6 dB ±0.25 at 9 kHz, and
            // above 11 dB an octave up at 18 kHz.
            EXPECT_NEAR (responseDb (ir, c.airFreq, c.rate), c.airGain * 0.5, 0.25) << c.rate;   // half way at the corner
            EXPECT_GT (responseDb (ir, 2.0 * c.airFreq, c.rate), c.airGain - 1.0) << c.rate;
        }
        else
        {
            EXPECT_NEAR (responseDb (ir, 5000, c.rate), c.presence, 0.02) << c.rate;
            // With air gain 0 the shelf adds no slope around its corner: moving 0.1 % (14 Hz at 14
            // kHz) changes the response by under 0.01 dB.
            EXPECT_NEAR (responseDb (ir, c.airFreq, c.rate), responseDb (ir, c.airFreq * 1.001, c.rate), 0.01);
        }
    }
}

TEST (AirEQ, FlatSettingsPassBitExact)
{
    AirEQ eq;
    // A non-default frequency with both gains at 0 must still leave every sample unchanged in both
    // channels.
    eq.airFreq = 12000.0f;
    eq.stage.prepare (stageSpec (96000, 2));
    auto buffer = toBuffer (whiteNoise (9600, 0.5f), 2);
    const auto input = buffer;
    StageRunner { eq.stage }.run (buffer, 5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST (AirEQ, EachControlRedesignsOnlyItsOwnBand)
{
    AirEQ eq;
    eq.airGain = 6.0f;
    eq.presenceGain = 3.0f;
    eq.stage.prepare (stageSpec (48000, 1));

    eq.airFreq = 11000.0f;
    eq.stage.update();
    // Only the band whose control moved starts interpolating, and the air gain of 6 set before
    // prepare is already current rather than ramping.
    EXPECT_TRUE (eq.stage.getAirBand().isInterpolating());
    EXPECT_FALSE (eq.stage.getPresenceBand().isInterpolating());
    EXPECT_EQ (eq.stage.getAirBand().getGainRamp().getCurrentValue(), 6.0f);

    // Reset ends the air band's interpolation, so the next update tests the presence change alone.
    eq.stage.reset();
    eq.presenceGain = 5.0f;
    eq.stage.update();
    EXPECT_FALSE (eq.stage.getAirBand().isInterpolating());
    EXPECT_TRUE (eq.stage.getPresenceBand().isInterpolating());
}

// After a change, the 32nd sample of every period runs exactly that period's design, and once the
// ramp has ended the section is exactly the final design.
TEST (AirEQ, CoefficientsLandOnEachDesign)
{
    AirEQ eq;
    eq.stage.prepare (stageSpec (48000, 1));
    // Set after prepare, so the presence gain ramps from 0 towards 9 dB.
    eq.presenceGain = 9.0f;
    juce::AudioBuffer<float> block (1, 32);
    block.clear();
    for (int period = 0; period < 50; ++period)
    {
        eq.stage.update();
        const auto& band = eq.stage.getPresenceBand();
        // The expected design uses the ramp value that update just settled on, with 5 kHz and Q
        // 1.1, and is compared for exact equality after one 32-sample block.
        const auto design = velto::BiquadCoefficients::peak (48000, 5000, 1.1, band.getGainRamp().getCurrentValue());
        eq.stage.process (block);
        const auto& c = band.getCoefficients();
        ASSERT_TRUE (c.b0 == design.b0 && c.b1 == design.b1 && c.b2 == design.b2 && c.a1 == design.a1 && c.a2 == design.a2) << period;
    }
    // After 50 periods of 32 samples (1600 samples, about 33 ms at 48 kHz) the ramp must have
    // finished at 9 dB.
    EXPECT_FALSE (eq.stage.getPresenceBand().getGainRamp().isSmoothing());
    EXPECT_EQ (eq.stage.getPresenceBand().getGainRamp().getCurrentValue(), 9.0f);
}

TEST (AirEQ, ExtremeSettingsDecayAtEveryRate)
{
    // Six rates times two frequencies give 12 cases; at 22050 Hz the 14 kHz setting lies above the
    // Nyquist frequency of 11025 Hz.
    for (double rate : { 22050.0, 24000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float freq : { 6000.0f, 14000.0f })
        {
            AirEQ eq;
            eq.airGain = 12.0f;
            eq.airFreq = freq;
            eq.presenceGain = 9.0f;
            eq.stage.prepare (stageSpec (rate, 2));
            EXPECT_TRUE (decaysToSilence (impulseResponse (eq.stage, rate, 0.25, 2))) << rate << " " << freq;
        }
}
