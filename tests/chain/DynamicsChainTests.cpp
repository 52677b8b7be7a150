/*
 * Checks the three dynamics stages: that punch, leveler and de-esser sit in that order among the
 * processor's slots, and that each, with all other stages bypassed, reaches set gains and meter
 * readings from its own parameters. The helpers isolate one stage, build a stereo square wave at a
 * given level, and measure the gain of the last 100 ms of the left channel against the input
 * level.
 */
#include <gtest/gtest.h>
#include "processing/DeEsserModule.h"
#include "processing/LevelerModule.h"
#include "processing/PunchModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
// onlyStage bypasses every ID in this list except the one named, so a stage left out of the list
// would stay active and colour the results.
const char* const allBypasses[] = { "bypass_in", "bypass_hpf", "bypass_gate", "bypass_eq", "bypass_match", "bypass_punch",
                                    "bypass_lev", "bypass_sat", "bypass_ds", "bypass_air", "bypass_fx", "bypass_out" };

// A processor with every stage bypassed but one, so that the others' defaults cannot colour it.
std::unique_ptr<VeltoAudioProcessor> onlyStage (const char* bypassID)
{
    auto p = makeProcessor (2, 48000.0);
    for (auto* id : allBypasses)
        setParam (*p, id, std::strcmp (id, bypassID) == 0 ? 0.0f : 1.0f);
    return p;
}

// Flips sign every 160 samples, giving a 320-sample period (150 Hz at 48 kHz). A square wave's RMS
// equals its amplitude, so the input sits at levelDb by RMS.
juce::AudioBuffer<float> stereoSquare (double levelDb, int n)
{
    juce::AudioBuffer<float> b (2, n);
    const auto a = (float) std::pow (10.0, levelDb / 20.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, (i / 160) % 2 == 0 ? a : -a);
    return b;
}

double tailGainDb (const juce::AudioBuffer<float>& out, double inLevelDb)
{
    // 4800 samples are the last 100 ms at 48 kHz, measured after the stage has had the rest of the
    // buffer to settle.
    const int tail = 4800;
    return rmsDb (out.getReadPointer (0) + out.getNumSamples() - tail, tail) - inLevelDb;
}
} // namespace

TEST (DynamicsChain, StagesSitInChainOrder)
{
    auto p = makeProcessor (2, 48000.0);
    ASSERT_NE (p->punchStage, nullptr);
    ASSERT_NE (p->levelerStage, nullptr);
    ASSERT_NE (p->deEsserStage, nullptr);
    auto position = [&] (const VoxModule* stage)
    {
        for (size_t i = 0; i < p->slots.size(); ++i)
            if (p->slots[i]->module.get() == stage)
                return (int) i;
        return -1;
    };
    // A result above 0 means the stage was found and punch is not the first slot.
    EXPECT_GT (position (p->punchStage), 0);
    EXPECT_GT (position (p->levelerStage), position (p->punchStage));
    EXPECT_GT (position (p->deEsserStage), position (p->levelerStage));
}

// Driven through the host interface, each stage reads its own parameters, applies its curve and
// publishes its meter; its bypass takes it out.
TEST (DynamicsChain, StagesRunOnTheirParameters)
{
    {
        auto p = onlyStage ("bypass_punch");
        setParam (*p, "punch_amount", 100.0f);
        auto quiet = stereoSquare (-37.4, 24000);
        // Uneven blocks, down to a single sample, so the result must not depend on how the host
        // splits the audio.
        processInBlocks (*p, quiet, { 512, 77, 1 });
        // At -37.4 dB the square sits below the knee, where the output is expected 15 dB louder
        // than the input.
        EXPECT_NEAR (tailGainDb (quiet, -37.4), 15.0, 0.02) << "punch make-up below the knee";

        auto loud = stereoSquare (0.0, 24000);
        processInBlocks (*p, loud, { 256 });
        EXPECT_NEAR (p->punchStage->reductionDb.load(), 20.55f, 0.02f);

        setParam (*p, "bypass_punch", 1.0f);
        auto bypassed = stereoSquare (-37.4, 24000);
        processInBlocks (*p, bypassed, { 256 });
        // With its bypass on, the same quiet square passes at unity gain.
        EXPECT_NEAR (tailGainDb (bypassed, -37.4), 0.0, 0.01);
    }
    {
        auto p = onlyStage ("bypass_lev");
        setParam (*p, "lev_amount", 50.0f);
        setParam (*p, "lev_mix", 100.0f);
        auto in = stereoSquare (-3.0, 48000);
        processInBlocks (*p, in, { 480 });
        // A -3 dB square must leave at -9.4 dB.
        EXPECT_NEAR (tailGainDb (in, -3.0), -6.4, 0.02);
        EXPECT_NEAR (p->levelerStage->reductionDb.load(), 13.3333f, 0.02f);
    }
    {
        auto p = onlyStage ("bypass_ds");
        setParam (*p, "ds_amount", 100.0f);
        setParam (*p, "ds_freq", 3000.0f);
        // A 12 kHz sine at amplitude 0.3, far above the 3000 Hz set in ds_freq.
        auto hiss = toBuffer (sine (12000.0, 48000.0, 24000, 0.3f), 2);
        processInBlocks (*p, hiss, { 333 });
        EXPECT_NEAR (p->deEsserStage->reductionDb.load(), 12.0f, 0.01f);
        // The sine's own RMS is 20·log10(0.3/√2), about -13.5 dB. The right channel's last 100 ms
        // (samples 19200 to 24000) must therefore be below about -23.5 dB.
        EXPECT_LT (rmsDb (hiss.getReadPointer (1) + 19200, 4800), 20.0 * std::log10 (0.3 / std::sqrt (2.0)) - 10.0);
    }
}
