/*
 * Checks the tail length the processor reports. The FX stage must sit in the slot chain and take
 * its tempo from the host play head. The tail must scale with the delay's repeat count and beat
 * length. It must also never be shorter than the measured decay of an impulse. TempoHead is a play
 * head whose tempo a test sets or leaves empty, and the tempo is read during processing, so each
 * check processes a block before reading the tail.
 */
#include <gtest/gtest.h>
#include "processing/FXModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
// A host transport that reports a tempo, or none.
struct TempoHead : juce::AudioPlayHead
{
    std::optional<double> bpm;

    // Reports a tempo only when bpm holds one; otherwise the position has no tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

void processSilence (VeltoAudioProcessor& p, int n = 64)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    // The whole buffer goes through as one host block of n samples.
    processInBlocks (p, b, { n });
}

// Seconds until the 20 ms level of a signal has fallen 60 dB below its loudest 20 ms for good.
double secondsToFall60dB (const std::vector<float>& x, double rate)
{
    // 20 ms windows: 960 samples at 48 kHz; a partial window at the end is ignored.
    const int window = (int) (0.02 * rate);
    std::vector<double> levels;
    for (size_t start = 0; start + (size_t) window <= x.size(); start += (size_t) window)
        levels.push_back (rms (x.data() + start, window));
    // Needs at least one full window in x.
    const double loudest = *std::max_element (levels.begin(), levels.end());
    size_t last = 0;
    for (size_t k = 0; k < levels.size(); ++k)
        if (levels[k] > loudest * 1.0e-3)
            last = k;
    // Returns the end of that window; for example, last = 49 at 48 kHz gives 50 * 960 / 48000 =
    // 1.0 s.
    return (double) (last + 1) * window / rate;
}
} // namespace

TEST (TailLength, FXStageRunsInTheChainWithTheHostTempo)
{
    auto p = makeProcessor (2, 48000.0);
    ASSERT_NE (p->fxStage, nullptr);
    EXPECT_TRUE (std::any_of (p->slots.begin(), p->slots.end(), [&] (auto& s) { return s->module.get() == p->fxStage; }));
    // 120 is what the stage holds before any block has read the play head.
    EXPECT_EQ (p->fxStage->hostBpm.load(), 120.0);   // before the first block

    setParam (*p, "fx_delay_amt", 40.0f);
    setParam (*p, "fx_delay_style", 2.0f);   // DIGITAL: 7 repeats
    setParam (*p, "fx_delay_sync", 4.0f);    // 1/4

    TempoHead head;
    p->setPlayHead (&head);
    struct Case { std::optional<double> bpm; double stored, tail; };
    // A quarter note is 60 / bpm seconds: at 90 BPM that is 32000 samples at 48 kHz, and at 240
    // BPM it is 0.25 s. With no tempo, the stage keeps 120 (0.5 s). At 10 BPM, 3 s per repeat is
    // expected, the beat length at 20 BPM, while the stored tempo stays 10. Each beat length is
    // multiplied by the 7 repeats.
    for (auto c : { Case { 90.0, 90.0, 7 * 32000 / 48000.0 }, Case { std::nullopt, 120.0, 7 * 0.5 },
                    Case { 10.0, 10.0, 7 * 3.0 }, Case { 240.0, 240.0, 7 * 0.25 } })
    {
        head.bpm = c.bpm;
        processSilence (*p);
        EXPECT_EQ (p->fxStage->hostBpm.load(), c.stored);
        EXPECT_NEAR (p->getTailLengthSeconds(), c.tail, 1e-9) << c.stored;
    }
    // Detaches the head before it goes out of scope, so the processor holds no pointer to it.
    p->setPlayHead (nullptr);
}

TEST (TailLength, NeverShorterThanTheMeasuredDecay)
{
    // The wet output after an impulse, with the delay off and at its longest ("DUB", "1/4" at
    // 20 BPM), against each reverb. The other stages stand aside, so the dry path is the impulse
    // delayed by the chain's latency.
    const double rate = 48000.0;
    TempoHead head;
    head.bpm = 20.0;
    // Eight runs: delay off or fully on, against each of the four reverb styles.
    for (bool delay : { false, true })
        for (int style = 0; style < 4; ++style)
        {
            auto p = makeProcessor (2, rate);
            p->setPlayHead (&head);
            setParam (*p, "fx_delay_amt", delay ? 100.0f : 0.0f);
            setParam (*p, "fx_delay_style", 3.0f);
            setParam (*p, "fx_delay_sync", 4.0f);
            setParam (*p, "fx_verb_amt", 100.0f);
            setParam (*p, "fx_verb_style", (float) style);
            setParam (*p, "fx_duck", 0.0f);
            for (auto* id : { "bypass_hpf", "bypass_gate", "bypass_eq", "bypass_match", "bypass_punch", "bypass_lev",
                              "bypass_sat", "bypass_ds", "bypass_air", "bypass_out" })
                setParam (*p, id, 1.0f);
            p->reset();
            // One block of silence lets the stage read the 20 BPM tempo before the tail is read.
            processSilence (*p);
            const double tail = p->getTailLengthSeconds();

            // Renders two seconds past the reported tail, so a decay that outlasts it would still
            // be measured.
            const int n = (int) ((tail + 2.0) * rate);
            auto buffer = toBuffer (impulse (n, 0), 2);
            processInBlocks (*p, buffer, { 512 });
            std::vector<float> wet (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            // Removing the unit impulse at the latency position leaves only the wet signal.
            wet[(size_t) p->getLatencySamples()] -= 1.0f;
            const double measured = secondsToFall60dB (wet, rate);
            EXPECT_GE (tail, measured) << "delay " << delay << " reverb " << style;
            // The measured decay must exceed half the reported tail, so the reported value is not
            // overstated by more than a factor of two.
            EXPECT_GT (measured, 0.5 * tail) << "delay " << delay << " reverb " << style;
            p->setPlayHead (nullptr);
        }
}
