/*
 * Checks the output stage as the last link of the processor's chain. At several rates the latency
 * reported to the host must equal the sum of every slot's latency, output look-ahead included.
 * With the limiter on, a boosted sine stays under the stage's ceiling; with it off, the same sine
 * overshoots and raises a clip flag that a reset does not clear. Neither switch changes the
 * reported latency.
 */
#include <gtest/gtest.h>
#include "processing/OutputModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

using namespace velto::test;

TEST (OutputInChain, HostIsToldTheChainsLatencyWithTheLookAhead)
{
    struct Case { double rate; int lookAhead; };
    // The look-ahead scales with the rate: 72 samples at 48 kHz, twice that at 96 kHz.
    for (auto c : { Case { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 } })
    {
        auto p = makeProcessor (2, c.rate);
        ASSERT_NE (p->outputStage, nullptr);
        EXPECT_EQ (p->outputStage->getLatencySamples(), c.lookAhead);
        EXPECT_EQ (p->slots.back()->module.get(), p->outputStage);   // last in the chain
        int sum = 0;
        for (auto& slot : p->slots)
            sum += slot->module->getLatencySamples();
        EXPECT_EQ (p->getLatencySamples(), sum) << c.rate;
        EXPECT_GE (p->getLatencySamples(), c.lookAhead);
    }
}

TEST (OutputInChain, LimiterSwitchHoldsTheCeilingAndKeepsTheLatency)
{
    const double rate = 48000.0;
    auto p = makeProcessor (2, rate);
    const int latency = p->getLatencySamples();
    // Plus 12 dB takes the 0.5 sine below to a peak near 2.0, far over the ceiling, so only the
    // limiter can keep it down.
    setParam (*p, "out_gain", 12.0f);
    setParam (*p, "out_limiter", 1.0f);
    p->reset();

    auto b = toBuffer (sine (700.0, rate, 9600, 0.5f), 2);
    processInBlocks (*p, b, { 480 });
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (peakAbs (b.getReadPointer (ch), 9600), (float) OutputModule::ceiling);
    EXPECT_FALSE (p->outputStage->clipFlag.load());

    // Off again: the same gain now clips, and the flag outlives a reset until cleared.
    setParam (*p, "out_limiter", 0.0f);
    auto loud = toBuffer (sine (700.0, rate, 9600, 0.5f), 2);
    processInBlocks (*p, loud, { 480 });
    // Only the second half is measured, leaving the first 4800 samples for the chain's latency and
    // the switch from the limited path.
    EXPECT_GT (peakAbs (loud.getReadPointer (0) + 4800, 4800), 1.5f);
    EXPECT_TRUE (p->outputStage->clipFlag.load());
    p->reset();
    processInBlocks (*p, loud, { 480 });
    EXPECT_TRUE (p->outputStage->clipFlag.load());
    EXPECT_EQ (p->getLatencySamples(), latency);
}
