#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"

using namespace velto::test;

// Hosts prepare again whenever they like: a new rate or layout without releaseResources() in
// between, blocks of 8192 samples. And they believe the tail they are told: once the input stops
// they keep the plug-in running that long and no longer.

namespace
{
constexpr int hugeBlock = 8192;
constexpr double filterRingSeconds = 0.1;

void prepareAgain (VeltoAudioProcessor& p, double rate, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.setRateAndBufferSizeDetails (rate, hugeBlock);
    p.prepareToPlay (rate, hugeBlock);
}

// Output clicks of a sparse train at the defaults, where every stage passes a click with its peak
// undelayed: each must come out exactly the reported latency later.
void expectClicksDelayedByLatency (VeltoAudioProcessor& p, double rate, int channels)
{
    applySetting (p, defaultSetting (p));
    p.reset();
    const int latency = p.getLatencySamples();
    const int n = (int) (0.5 * rate), spacing = 4001;
    juce::AudioBuffer<float> buffer (channels, n);
    buffer.clear();
    for (int at = spacing; at < n; at += spacing)
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, at, 0.5f);
    HostRenderer { p, { hugeBlock } }.render (buffer);
    for (int at = spacing; at + latency + spacing / 2 < n; at += spacing)
    {
        const int from = at + latency - spacing / 2;
        EXPECT_EQ (from + peakIndex (buffer.getReadPointer (0) + from, spacing), at + latency) << rate << " Hz, click at " << at;
    }
}
} // namespace

TEST (ChainPreparation, NewRatesAndLayoutsWithoutReleaseAndHugeBlocks)
{
    auto p = makeProcessor (2, 44100.0, 512);
    int previousLatency = p->getLatencySamples();
    for (auto [rate, channels] : std::vector<std::pair<double, int>> { { 96000.0, 2 }, { 192000.0, 1 }, { 48000.0, 2 }, { 88200.0, 1 },
                                                                       { 44100.0, 2 }, { 176400.0, 2 } })
    {
        // Left mid-render with every stage busy, then prepared again at once.
        applySetting (*p, engagedSetting (*p, false));
        auto before = voiceLikeSignal (p->getSampleRate(), p->getTotalNumOutputChannels(), 3000);
        HostRenderer { *p, { 1000 } }.render (before);

        prepareAgain (*p, rate, channels);
        int sum = 0;
        for (auto& slot : p->slots)
            sum += slot->module->getLatencySamples();
        EXPECT_EQ (p->getLatencySamples(), sum) << rate << " Hz";
        EXPECT_GE (p->getLatencySamples(), previousLatency * rate / 192000.0 - 1.0) << "latency follows the rate";
        previousLatency = p->getLatencySamples();

        applySetting (*p, engagedSetting (*p, false));
        const int n = 3 * hugeBlock + 77;
        auto voice = voiceLikeSignal (rate, channels, n);
        HostRenderer { *p, { hugeBlock } }.render (voice);
        EXPECT_EQ (firstNonFinite (voice, 0, n), -1) << rate << " Hz";
        EXPECT_EQ (firstSubnormal (voice, 0, n), -1) << rate << " Hz";
        EXPECT_GT (rms (voice.getReadPointer (0) + n / 2, n / 2), 1.0e-3) << rate << " Hz: the chain must still pass sound";

        expectClicksDelayedByLatency (*p, rate, channels);
    }
}

namespace
{
// How long after the input stops the output takes to fall 60 dB below its loudest, in 10 ms
// windows (the end of the last window above that).
double measuredDecaySeconds (const juce::AudioBuffer<float>& out, int inputEnd, double rate)
{
    const int window = (int) (0.01 * rate);
    double loudest = 0.0;
    std::vector<double> levels;
    for (int start = 0; start + window <= out.getNumSamples(); start += window)
    {
        double level = 0.0;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            level = std::max (level, rms (out.getReadPointer (ch) + start, window));
        levels.push_back (level);
        loudest = std::max (loudest, level);
    }
    int lastLoud = -1;
    for (int w = 0; w < (int) levels.size(); ++w)
        if (levels[(size_t) w] > loudest * 1.0e-3)
            lastLoud = w;
    return std::max (0.0, ((lastLoud + 1) * window - inputEnd) / rate);
}

class ChainTail : public ::testing::TestWithParam<int>
{
};
} // namespace

// Each factory program, every stage engaged, and random settings (with the global bypass off).
TEST_P (ChainTail, ReportedTailCoversTheMeasuredDecay)
{
    constexpr double rate = 48000.0;
    auto p = makeProcessor (2, rate, hugeBlock);
    const int programs = p->getNumPrograms();
    const int base = GetParam();
    std::string name;
    if (base < programs)
    {
        p->setCurrentProgram (base);
        name = p->getProgramName (base).toStdString();
    }
    else if (base < programs + 2)
    {
        applySetting (*p, engagedSetting (*p, base == programs + 1));
        name = "every stage engaged";
    }
    else
    {
        juce::Random random (base);
        auto s = randomSetting (*p, random);
        applySetting (*p, s);
        p->getBypassParameter()->setValueNotifyingHost (0.0f);
        name = "random setting " + std::to_string (base);
    }
    p->reset();

    const double tail = p->getTailLengthSeconds();
    const int inputLength = (int) (0.3 * rate);
    const int n = inputLength + (int) ((tail + 1.5) * rate);
    auto buffer = voiceLikeSignal (rate, 2, n);
    for (int ch = 0; ch < 2; ++ch)
        buffer.clear (ch, inputLength, n - inputLength);
    HostRenderer { *p, { hugeBlock } }.render (buffer);

    // The latency delays everything. The low cut and the saturation's DC blocker ring on for a few
    // tens of milliseconds when the voice stops mid-syllable, also with the tail at 0: that much is
    // allowed on top.
    const double decay = measuredDecaySeconds (buffer, inputLength, rate);
    const double allowed = tail + p->getLatencySamples() / rate + filterRingSeconds;
    EXPECT_LE (decay, allowed) << name << ": told " << tail << " s, the output took " << decay << " s to fall 60 dB";
}

INSTANTIATE_TEST_SUITE_P (ProgramsEngagedAndRandom, ChainTail, ::testing::Range (0, 20));
