/*
 * Drives the processor's chain from outside: a probe stage appended after the built-in slots
 * records sub-block sizes and updates and inverts its input behind a fixed delay. With it the
 * tests check that processing runs on a fixed grid independent of host block sizes, that stage and
 * global bypass crossfade to latency-aligned input, that the reported latency matches a measured
 * delay, and that non-finite input is cleaned before any stage. They also cover meters and taps,
 * accepted bus layouts, the tail-length table, and that processBlock allocates nothing.
 */
#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
// A stage with a fixed latency that inverts its input, records the sizes of the sub-blocks it
// sees and counts its updates: lets the tests see the grid and the crossfades from outside.
struct ProbeStage : VoxModule
{
    explicit ProbeStage (int latencySamples) : latency (latencySamples) {}

    void prepare (const juce::dsp::ProcessSpec&) override
    {
        // Lines are sized at least 1, so a zero-latency probe still holds valid storage, though
        // process leaves it unused.
        for (auto& line : delay)
            line.assign ((size_t) std::max (1, latency), 0.0f);
        reset();
    }
    void update() override { ++updates; events.push_back (-1); }
    void process (juce::AudioBuffer<float>& b) override
    {
        events.push_back (b.getNumSamples());
        processed += b.getNumSamples();
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            auto* x = b.getWritePointer (ch);
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                float in = x[i];
                if (latency > 0)
                {
                    // The slot holds the sample written latency steps earlier, so swapping in the
                    // new one delays the signal by exactly latency samples.
                    std::swap (in, delay[ch][(size_t) (pos[ch])]);
                    pos[ch] = (pos[ch] + 1) % latency;
                }
                x[i] = -in;
            }
        }
    }
    void reset() override
    {
        for (auto& line : delay)
            std::fill (line.begin(), line.end(), 0.0f);
        pos[0] = pos[1] = 0;
    }
    int getLatencySamples() const override { return latency; }

    int latency;
    std::vector<float> delay[2];
    int pos[2] = { 0, 0 };
    int updates = 0;
    long processed = 0;
    std::vector<int> events;   // -1 for update, else a sub-block length
};

// The driver's tests want a chain that passes the sound unchanged: every stage after the input
// gain is bypassed (its own tests cover what it does). Takes effect at the next reset.
void bypassStagesAfterInputGain (juce::AudioProcessor& p)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const auto id = ranged->getParameterID();
            // The global "bypass" has no underscore after its prefix, so it stays off. bypass_in
            // stays off so the input gain still acts.
            if (id.startsWith ("bypass_") && id != "bypass_in")
                ranged->setValueNotifyingHost (1.0f);
        }
}

struct ProbedProcessor
{
    std::unique_ptr<VeltoAudioProcessor> processor;
    ProbeStage* probe = nullptr;
    std::atomic<float> probeBypass { 0.0f };

    ProbedProcessor (int numChannels, double rate, int latency)
    {
        processor = makeProcessor (numChannels, rate);
        bypassStagesAfterInputGain (*processor);
        auto stage = std::make_unique<ProbeStage> (latency);
        probe = stage.get();
        // The probe goes after every built-in slot, so it sees the output stage's result.
        processor->slots.push_back (std::make_unique<ModuleSlot> (std::move (stage), &probeBypass));
        // Prepared again so the probe's delay lines are sized and its latency counts in the
        // reported total.
        processor->prepareToPlay (rate, 512);
    }
};

juce::AudioBuffer<float> stereoSine (double frequency, double rate, int n, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (2, n);
    const auto l = sine (frequency, rate, n, amplitude);
    // The right channel differs in frequency and level, so a swapped or copied channel would show.
    const auto r = sine (frequency * 1.5, rate, n, amplitude * 0.5f);
    b.copyFrom (0, 0, l.data(), n);
    b.copyFrom (1, 0, r.data(), n);
    return b;
}
} // namespace

TEST (ChainDriver, GridRunsAcrossHostBlocks)
{
    ProbedProcessor pp (2, 48000.0, 0);
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    processInBlocks (*pp.processor, buffer, { 100 });
    // An update comes before each 32-sample grid step. 100 samples are three full steps and 4
    // samples of a fourth.
    EXPECT_EQ (pp.probe->events, (std::vector<int> { -1, 32, -1, 32, -1, 32, -1, 4 }));
    pp.probe->events.clear();
    processInBlocks (*pp.processor, buffer, { 100 });
    // The next call first finishes that step with 28 samples, with no update, so the grid runs on
    // across host blocks: 28 + 32 + 32 + 8 = 100.
    EXPECT_EQ (pp.probe->events, (std::vector<int> { 28, -1, 32, -1, 32, -1, 8 }));
}

TEST (ChainDriver, OutputIndependentOfHostBlockSize)
{
    // The gain moves between two renders at sample 4096, a grid point for every block size.
    auto render = [] (std::vector<int> sizes)
    {
        auto p = makeProcessor (2, 48000.0);
        auto buffer = stereoSine (220.0, 48000.0, 9000);
        juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 4096);
        juce::AudioBuffer<float> second (buffer.getArrayOfWritePointers(), 2, 4096, 9000 - 4096);
        processInBlocks (*p, first, sizes);
        setParam (*p, "in_gain", -9.0f);
        processInBlocks (*p, second, sizes);
        return buffer;
    };

    // Exact equality is asserted, not nearness: the grid must make the output bit-identical for
    // any block sizes.
    const auto reference = render ({ 32 });
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 31 }, { 100 }, { 4096 }, { 32, 7, 511, 1, 200 } })
    {
        const auto out = render (sizes);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << "sizes[0]=" << sizes[0] << " i=" << i;
    }
}

TEST (ChainDriver, StageBypassCrossfadesToLatencyAlignedInput)
{
    constexpr int latency = 37;
    const double rate = 48000.0;
    ProbedProcessor pp (2, rate, latency);
    // The probe is last, so everything ahead of it delays its input by the total minus its own
    // latency.
    const int ahead = pp.processor->getTotalLatency() - latency;   // the chain ahead of the probe
    const int n = 9600;
    auto input = stereoSine (300.0, rate, n);
    auto buffer = input;
    pp.probeBypass = 1.0f;
    const long before = pp.probe->processed;
    processInBlocks (*pp.processor, buffer, { 256 });
    // The bypassed stage keeps processing every sample, so its delay line is current when it is
    // switched back in.
    EXPECT_EQ (pp.probe->processed - before, n);   // keeps running while bypassed

    // After 10 ms the output is the input delayed by the latency (the crossfade started at 0).
    const int fade = (int) (0.01 * rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = fade + ahead + latency; i < n; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (ch, i), input.getSample (ch, i - ahead - latency)) << i;
    // During the crossfade there is no step larger than the signal's own.
    EXPECT_LT (largestStep (buffer.getReadPointer (0), n), 1.2f * largestStep (input.getReadPointer (0), n) + 1e-3f);

    // Switching back fades the stage's (inverted) output in.
    pp.probeBypass = 0.0f;
    auto again = stereoSine (300.0, rate, n);
    const auto in2 = again;
    processInBlocks (*pp.processor, again, { 256 });
    for (int i = fade + ahead + latency; i < n; ++i)
        ASSERT_FLOAT_EQ (again.getSample (0, i), -in2.getSample (0, i - ahead - latency));
    // Exactly 0.5 keeps the stage running.
    pp.probeBypass = 0.5f;
    auto third = stereoSine (300.0, rate, 512);
    const auto in3 = third;
    processInBlocks (*pp.processor, third, { 512 });
    EXPECT_FLOAT_EQ (third.getSample (0, 500), -in3.getSample (0, 500 - ahead - latency));
}

TEST (ChainDriver, GlobalBypassGivesSanitisedInputDelayedByLatency)
{
    constexpr int probeLatency = 37;
    const double rate = 48000.0;
    ProbedProcessor pp (2, rate, probeLatency);
    const int latency = pp.processor->getLatencySamples();
    // 97 + 72 + 37 = 206 samples.
    EXPECT_EQ (latency, 97 + 72 + probeLatency);   // the saturation stage's, the output look-ahead's and the probe's
    EXPECT_EQ (latency, pp.processor->getTotalLatency());

    auto input = stereoSine (440.0, rate, 4800);
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 1200, std::numeric_limits<float>::infinity());
    input.setSample (0, 1500, 20000.0f);
    auto expected = input;
    expected.setSample (0, 1000, 0.0f);
    expected.setSample (1, 1200, 0.0f);
    // NaN and infinity become 0, and 20000 is clamped to 10000.
    expected.setSample (0, 1500, 10000.0f);

    setParam (*pp.processor, "bypass", 1.0f);
    auto buffer = input;
    processInBlocks (*pp.processor, buffer, { 64 });
    // Comparison starts 240 samples after the latency, leaving the switch-over into bypass
    // unchecked.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 240 + latency; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i - latency)) << i;
}

// The latency the host is told is the delay an impulse measures through the whole chain (the
// saturation stage's 97 samples and the output limiter's look-ahead), with the saturation stage
// resting (only its delay) or running, and a stage's bypass does not move it.
TEST (ChainDriver, ReportedLatencyIsTheMeasuredDelay)
{
    struct Case { double rate; int channels; float drive; bool bypassSaturation; int lookAhead; };
    // The last case bypasses saturation at drive 60 and still expects the same 97-sample delay.
    for (auto c : { Case { 44100.0, 2, 0.0f, false, 66 }, { 48000.0, 1, 60.0f, false, 72 }, { 96000.0, 2, 100.0f, false, 144 },
                    { 48000.0, 2, 60.0f, true, 72 } })
    {
        auto p = makeProcessor (c.channels, c.rate);
        setParam (*p, "sat_drive", c.drive);
        setParam (*p, "bypass_sat", c.bypassSaturation ? 1.0f : 0.0f);
        p->reset();
        const int latency = p->getLatencySamples();
        EXPECT_EQ (latency, 97 + c.lookAhead);

        auto buffer = toBuffer (impulse (2048, 700, 0.1f), c.channels);
        // Blocks of 100 and 31 put the impulse and its delayed peak away from block edges.
        processInBlocks (*p, buffer, { 100, 31 });
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (peakIndex (buffer.getReadPointer (ch), 2048), 700 + latency) << c.rate << " Hz, drive " << c.drive;
    }
}

// Toggling the resting saturation stage's bypass changes nothing: both paths are the same delay.
TEST (ChainDriver, SaturationBypassIsSeamlessAtRest)
{
    auto render = [] (bool toggle)
    {
        auto p = makeProcessor (2, 48000.0);
        auto buffer = stereoSine (440.0, 48000.0, 4800);
        juce::MidiBuffer midi;
        for (int start = 0, k = 0; start < 4800; start += 160, ++k)
        {
            // Alternates the switch on every 160-sample block, at odd k on and even k off.
            setParam (*p, "bypass_sat", toggle ? (float) (k % 2) : 0.0f);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, 160);
            p->processBlock (view, midi);
        }
        return buffer;
    };
    const auto steady = render (false), toggled = render (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (toggled.getSample (ch, i), steady.getSample (ch, i)) << i;
}

TEST (ChainDriver, GlobalBypassWorksWithoutLatencyAndBeforePrepare)
{
    // Without preparation there is no latency, so from sample 1000 the output must equal the input
    // exactly.
    VeltoAudioProcessor p;   // never prepared
    setParam (p, "bypass", 1.0f);
    auto buffer = stereoSine (440.0, 48000.0, 2000);
    const auto input = buffer;
    processInBlocks (p, buffer, { 128 });
    for (int i = 1000; i < 2000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    EXPECT_TRUE (std::isfinite (p.getTailLengthSeconds()));
}

TEST (ChainDriver, NonFiniteInputNeverReachesTheStages)
{
    auto p = makeProcessor (2, 48000.0);
    bypassStagesAfterInputGain (*p);
    p->reset();
    // n leaves 64 samples after the latency to inspect.
    const int latency = p->getLatencySamples(), n = 64 + latency;
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
    {
        // Channel 0 alternates NaN and negative infinity; both must come out as 0.
        buffer.setSample (0, i, i % 2 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity());
        buffer.setSample (1, i, 20000.0f);
    }
    processInBlocks (*p, buffer, { 64 });
    for (int i = latency; i < n; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.0f);
        EXPECT_EQ (buffer.getSample (1, i), 10000.0f);
    }
}

TEST (ChainDriver, TapsAndLevelsMonoAndStereo)
{
    for (int channels : { 1, 2 })
    {
        auto p = makeProcessor (channels, 48000.0);
        bypassStagesAfterInputGain (*p);
        // -6.0206 dB halves the level: 0.8 becomes 0.4 and -0.4 becomes -0.2.
        setParam (*p, "in_gain", -6.0206f);
        p->reset();
        juce::AudioBuffer<float> buffer (channels, 480);
        for (int i = 0; i < 480; ++i)
        {
            buffer.setSample (0, i, 0.8f);
            if (channels == 2)
                buffer.setSample (1, i, -0.4f);
        }
        // A first block fills the chain's latency, so that the second one's output is steady too.
        auto first = buffer;
        processInBlocks (*p, first, { 480 });
        processInBlocks (*p, buffer, { 480 });
        // A mono input is read as the same signal on both sides, so r equals l.
        const float l = 0.4f, r = channels == 2 ? -0.2f : 0.4f;
        EXPECT_NEAR (p->inputTap.samples[100], (l + r) * 0.5f, 1e-5f);
        // Each block advances the tap by its length: 480 + 480 = 960.
        EXPECT_EQ (p->inputTap.writeIndex.load(), 960);
        EXPECT_NEAR (p->outputTap.samples[959], (l + r) * 0.5f, 1e-5f);
        EXPECT_NEAR (p->inputLevel.rmsL.load(), 0.4f, 1e-4f);
        EXPECT_NEAR (p->inputLevel.rmsR.load(), std::abs (r), 1e-4f);
        EXPECT_NEAR (p->inputLevel.takePeakR(), std::abs (r), 1e-4f);
        // Taking the peak resets it, so a second read finds 0.
        EXPECT_EQ (p->inputLevel.takePeakR(), 0.0f);   // taken
        EXPECT_NEAR (p->outputLevel.rmsL.load(), 0.4f, 1e-4f);
        EXPECT_NEAR (p->outputLevel.takePeakL(), 0.4f, 1e-4f);
    }
}

TEST (ChainDriver, AcceptedAndRefusedLayouts)
{
    VeltoAudioProcessor p;
    using S = juce::AudioChannelSet;
    auto layout = [] (S in, S out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // Only matching mono or stereo pairs are accepted; mismatched, surround or disabled buses are
    // refused.
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (S::mono(), S::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (S::stereo(), S::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::mono(), S::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::stereo(), S::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::create5point1(), S::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::disabled(), S::stereo())));
}

TEST (ChainDriver, TailLengthTable)
{
    auto p = makeProcessor (2, 48000.0);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);   // no delay, no reverb

    setParam (*p, "fx_delay_amt", 50);
    setParam (*p, "fx_delay_sync", 2);    // 1/8
    setParam (*p, "fx_delay_style", 1);   // TAPE: 8 repeats of 12000 samples
    // TAPE repeats 8 times. 12000 samples at 48 kHz are 0.25 s, so the tail is 8 × 0.25 = 2.0 s.
    EXPECT_NEAR (p->getTailLengthSeconds(), 2.0, 1e-9);

    struct Verb { int style; double extra; };
    setParam (*p, "fx_verb_amt", 30);
    for (auto v : { Verb { 0, 3.40 }, { 1, 4.65 }, { 2, 1.29 }, { 3, 3.17 } })
    {
        setParam (*p, "fx_verb_style", (float) v.style);
        // The reverb adds its own length per style on top of the 2 s delay tail.
        EXPECT_NEAR (p->getTailLengthSeconds() - 2.0, v.extra, 0.01) << v.style;
    }
    setParam (*p, "fx_verb_amt", 0);
    struct Delay { int style; int repeats; };
    for (auto d : { Delay { 2, 7 }, { 3, 13 }, { 0, 1 } })
    {
        setParam (*p, "fx_delay_style", (float) d.style);
        // With the reverb off, each style's tail is its repeat count times 0.25 s.
        EXPECT_NEAR (p->getTailLengthSeconds(), d.repeats * 0.25, 1e-9) << d.style;
    }
    setParam (*p, "fx_mix", 0);
    // A zero FX mix silences both tails, whatever their settings.
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
}

TEST (ChainDriver, ProcessBlockAllocatesNothing)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int channels : { 1, 2 })
        {
            // Prepared for 4096-sample blocks, the largest size passed below.
            auto p = makeProcessor (channels, rate, 4096);
            setParam (*p, "bypass_in", 1.0f);
            juce::AudioBuffer<float> buffer (channels, 4096);
            buffer.clear();
            juce::MidiBuffer midi;
            // Only allocations made inside this scope are counted, so preparation and buffer setup
            // above are excluded.
            ScopedAllocationCount allocations;
            for (int size : { 1, 7, 32, 511, 4096 })
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, size);
                p->processBlock (view, midi);
            }
            EXPECT_EQ (allocations.count(), 0) << rate << " " << channels;
        }
}
