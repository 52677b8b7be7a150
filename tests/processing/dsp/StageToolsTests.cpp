/*
 * Tests the shared stage helpers: the dB-to-gain floor, the linear and multiplicative ramps and
 * when a new target restarts them, the reduction meter window, the peak detector's attack and
 * reference biquad coefficients. InputGainModule reads its gain from an atomic parameter and is
 * driven through StageRunner. StageRunner can cut a buffer into host blocks and report the sample
 * position to a callback that moves the parameter. This checks that block size never changes the
 * output.
 */
#include <gtest/gtest.h>
#include "processing/InputGainModule.h"
#include "processing/StageTools.h"
#include "tests/support/Audio.h"

using namespace velto;
using namespace velto::test;

TEST (DbToGain, FloorAndKnownValues)
{
    // -100 dB and below map to exactly 0, while -99.9 dB still follows 10^(dB/20).
    EXPECT_EQ (dbToGain (-100.0f), 0.0f);
    EXPECT_EQ (dbToGain (-140.0f), 0.0f);
    EXPECT_FLOAT_EQ (dbToGain (-99.9f), std::pow (10.0f, -99.9f * 0.05f));
    // -24 dB gives 10^-1.2, about 0.0631.
    EXPECT_NEAR (dbToGain (-24.0f), 0.0631, 1e-4);
    EXPECT_EQ (dbToGain (0.0f), 1.0f);
}

TEST (Ramp, RetargetRule)
{
    LinearRamp ramp;
    ramp.setCurrentAndTargetValue (1.0f);
    ramp.reset (2400);
    EXPECT_FALSE (ramp.isSmoothing());

    // Approximately equal target: no restart.
    ramp.setTargetValue (1.0f + 1e-8f);
    EXPECT_FALSE (ramp.isSmoothing());

    ramp.setTargetValue (0.5f);
    // Halfway through 2400 steps, the linear ramp from 1 to 0.5 stands at 0.75.
    ramp.skip (1200);
    const float halfway = ramp.getCurrentValue();
    EXPECT_NEAR (halfway, 0.75f, 1e-4f);

    // Same target again leaves the running ramp alone.
    ramp.setTargetValue (0.5f);
    // Only the remaining 1200 steps are needed to finish, so the repeated target did not restart
    // the ramp.
    ramp.skip (1200);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), 0.5f);

    // A new target in mid-ramp takes the full length again from the value reached.
    ramp.setTargetValue (1.0f);
    ramp.skip (1200);
    // The ramp stands at 0.75 after 1200 steps toward 1. The new target restarts a full 2400 steps
    // from there.
    ramp.setTargetValue (0.0f);
    int steps = 0;
    while (ramp.isSmoothing())
    {
        ramp.getNextValue();
        ++steps;
    }
    EXPECT_EQ (steps, 2400);
    EXPECT_EQ (ramp.getCurrentValue(), 0.0f);
}

TEST (Ramp, MultiplicativeReachesTargetExactly)
{
    MultiplicativeRamp f;
    f.setCurrentAndTargetValue (100.0f);
    f.reset (64);
    f.setTargetValue (400.0f);
    // Halfway in steps, a ratio ramp from 100 to 400 stands at sqrt(100 × 400) = 200.
    f.skip (32);
    EXPECT_NEAR (f.getCurrentValue(), 200.0f, 0.01f);   // geometric midpoint
    f.skip (32);
    // EXPECT_EQ requires the exact target after all 64 steps, not a nearby value.
    EXPECT_EQ (f.getCurrentValue(), 400.0f);
}

TEST (InputGain, RampLengthsAndSteadyGain)
{
    std::atomic<float> gainDb { 0.0f };
    InputGainModule stage (&gainDb);
    // Each ramp is 50 ms of samples: 0.05 × 44100 = 2205, 0.05 × 48000 = 2400, 0.05 × 96000 =
    // 4800.
    for (auto [rate, steps] : { std::pair { 44100.0, 2205 }, { 48000.0, 2400 }, { 96000.0, 4800 } })
    {
        stage.prepare (stageSpec (rate, 2));
        EXPECT_EQ (stage.getRamp().getRampLength(), steps);
    }

    gainDb = -24.0f;
    stage.reset();   // snaps: no ramp even though the parameter moved
    auto buffer = toBuffer (sine (440.0, 96000.0, 64, 0.5f), 2);
    const auto input = buffer;
    // With the ramp snapped, every sample is scaled by one constant, so the output must equal the
    // input times dbToGain(-24) exactly.
    StageRunner { stage }.run (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i) * dbToGain (-24.0f));
}

// Sub-blocks of any size between two grid points advance the ramp exactly as one of 32.
TEST (InputGain, SubBlocksMatchWholePeriods)
{
    auto render = [] (int hostBlock)
    {
        std::atomic<float> gainDb { 0.0f };
        InputGainModule stage (&gainDb);
        stage.prepare (stageSpec (48000.0, 1));
        auto buffer = toBuffer (std::vector<float> (4800, 1.0f), 1);
        StageRunner runner { stage };
        // The gain follows the sample position: 0 dB before 100, -12 dB until 2000, then +6 dB.
        runner.run (buffer, hostBlock, [&] (int pos) { gainDb = pos < 100 ? 0.0f : (pos < 2000 ? -12.0f : 6.0f); });
        return buffer;
    };
    const auto reference = render (32);
    // The sizes cover single samples, one short of the grid period, a non-multiple and one larger
    // than the buffer.
    for (int block : { 1, 31, 100, 4096 })
    {
        const auto out = render (block);
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), reference.getSample (0, i)) << "block " << block << " sample " << i;
    }
    // The retarget at 2016 restarts a full 50 ms ramp from the gain reached so far.
    EXPECT_NE (reference.getSample (0, 2016 + 2398), dbToGain (6.0f));
    // The 2400-step ramp that starts at 2016 first lands on the 6 dB gain at index 2016 + 2399.
    EXPECT_EQ (reference.getSample (0, 2016 + 2399), dbToGain (6.0f));
}

TEST (ReductionWindow, PublishesOnlyCompleteWindows)
{
    std::atomic<float> meter { 5.0f };
    ReductionWindow window { meter };
    window.prepare (48000.0);
    // prepare clears the meter from 5 to 0 before any window completes.
    EXPECT_EQ (meter.load(), 0.0f);
    // 480 samples is 10 ms at 48 kHz.
    EXPECT_EQ (window.length, 480);
    for (int i = 0; i < 479; ++i)
        window.push (i == 10 ? 6.0f : 1.0f);
    // After 479 pushes the window is one short, so nothing is published.
    EXPECT_EQ (meter.load(), 0.0f);
    window.push (0.0f);
    // The 480th push completes the window, and its peak, 6, is published.
    EXPECT_EQ (meter.load(), 6.0f);
}

TEST (PeakDetector, LevelFloorAndTimeConstant)
{
    PeakDetector d;
    d.setTimes (1.0, 100.0, 48000.0);
    // With no input, the level reads the -90 dB floor.
    EXPECT_EQ (d.levelDb(), -90.0f);
    // After one time constant of attack the envelope reaches 1 - 1/e of a step.
    for (int i = 0; i < 48; ++i)
        d.push (1.0f);
    // A 1 ms attack at 48 kHz is 48 samples, so after 48 unit pushes the envelope nears 1 - 1/e,
    // about 0.632.
    EXPECT_NEAR (d.envelope, 1.0 - std::exp (-1.0), 1e-3);
}

TEST (BiquadDesign, ReferenceCoefficientsAndInverse)
{
    // Zero gain, negative zero included, gives the identity for every designer.
    EXPECT_TRUE (BiquadCoefficients::peak (48000, 1000, 1, 0.0).isIdentity());
    EXPECT_TRUE (BiquadCoefficients::highShelf (48000, 1000, 0.7071, -0.0).isIdentity());
    EXPECT_TRUE (BiquadCoefficients::lowShelf (48000, 700, 0.7071, 0.0).isIdentity());

    const auto boost = BiquadCoefficients::peak (48000, 1000, 1, 6);
    const double expectedBoost[] = { 1.045280, -1.897626, 0.868688, -1.895153, 0.911494 };
    const double gotBoost[] = { boost.b0, boost.b1, boost.b2, boost.a1, boost.a2 };
    const auto cut = BiquadCoefficients::peak (48000, 1000, 1, -6);
    const double expectedCut[] = { 0.956682, -1.813058, 0.872010, -1.815424, 0.831058 };
    const double gotCut[] = { cut.b0, cut.b1, cut.b2, cut.a1, cut.a2 };
    for (int i = 0; i < 5; ++i)
    {
        // Each coefficient must match its fixed reference within 2e-6, for the boost and the cut
        // alike.
        EXPECT_NEAR (gotBoost[i], expectedBoost[i], 2e-6);
        EXPECT_NEAR (gotCut[i], expectedCut[i], 2e-6);
    }
}
