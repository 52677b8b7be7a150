#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
struct LatencyChanges : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
};
} // namespace

TEST (ProcessorLatency, KnownFromConstructionAsPreparedAtTheAssumedRate)
{
    // Hosts and validators read the latency right after creating an instance.
    VeltoAudioProcessor fresh;
    const int beforePreparation = fresh.getLatencySamples();
    EXPECT_GT (beforePreparation, 0);

    // It is what preparation at the rate assumed until then reports, and such a preparation
    // does not tell the host of a change.
    auto prepared = makeProcessor (2, VeltoAudioProcessor::rateBeforePreparation);
    EXPECT_EQ (beforePreparation, prepared->getLatencySamples());

    LatencyChanges changes;
    fresh.addListener (&changes);
    fresh.prepareToPlay (VeltoAudioProcessor::rateBeforePreparation, 512);
    EXPECT_EQ (fresh.getLatencySamples(), beforePreparation);
    EXPECT_EQ (changes.count, 0);

    // Prepared at another rate, the true figure, and the host is told.
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        fresh.prepareToPlay (rate, 512);
        EXPECT_EQ (fresh.getLatencySamples(), makeProcessor (2, rate)->getLatencySamples()) << rate;
        EXPECT_GT (fresh.getLatencySamples(), beforePreparation) << rate;
    }
    EXPECT_EQ (changes.count, 3);
    fresh.removeListener (&changes);
}
