#include <gtest/gtest.h>
#include <chrono>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

using namespace velto::test;

// Two seconds of voice and then a minute of silence, with the host's flush-to-zero off. Decaying
// tails (filters, envelopes, delay lines, reverbs) head towards subnormal numbers, which cost a
// hundred times a normal operation: a block of silence must cost no more than 1.5 times a block
// of voice, and nothing subnormal may come out. The whole chain is timed through the processor.
// Each stage is timed on its own without the processor's flush-to-zero, which shows state of its
// own decaying into subnormals: its silence must cost no more than 1.5 times the same silence with
// subnormals flushed (a stage may well cost more in silence than on a voice: a gate that stays
// open on the voice skips its level's logarithm there).

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr double signalSeconds = 2.0, silenceSeconds = 60.0;
// The first half second of voice fills delay lines and builds the reverb: not yet the steady cost.
constexpr double warmUpSeconds = 0.5;
// Silence is judged in windows: a median per window shrugs off the odd preemption.
constexpr double windowSeconds = 5.0;
constexpr double allowedRatio = 1.5;
// Subnormals slow every window of every run; a busy machine slows a few windows of one run. A
// profile over the bound is taken again, and only one that stays over it every time fails.
constexpr int attempts = 3;

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
    return v[v.size() / 2];
}

bool hostFlagsRestored()
{
#if JUCE_INTEL
    return (_mm_getcsr() & 0x8040u) == 0;
#else
    return true;
#endif
}

// Times `process` on consecutive chunks: voice first, then silence. Returns the median time of a
// voice chunk after the warm-up and the median of each window of silence.
struct CostProfile
{
    double voice = 0.0;
    std::vector<double> silenceWindows;
    int firstSubnormalChunk = -1;

    double worstSilence() const { return silenceWindows.empty() ? 0.0 : *std::max_element (silenceWindows.begin(), silenceWindows.end()); }
};

template <typename Process>
CostProfile profileCost (int chunk, Process&& process)
{
    CostProfile profile;
    const auto voice = voiceLikeSignal (rate, 2, (int) (signalSeconds * rate));
    juce::AudioBuffer<float> buffer (2, chunk);

    std::vector<double> voiceTimes;
    for (int start = 0; start + chunk <= voice.getNumSamples(); start += chunk)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, voice, ch, start, chunk);
        const auto t0 = Clock::now();
        process (buffer);
        const auto t1 = Clock::now();
        if (start >= (int) (warmUpSeconds * rate))
            voiceTimes.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
    }
    profile.voice = median (voiceTimes);

    const int chunks = (int) (silenceSeconds * rate) / chunk, perWindow = (int) (windowSeconds * rate) / chunk;
    std::vector<double> window;
    for (int c = 0; c < chunks; ++c)
    {
        buffer.clear();
        const auto t0 = Clock::now();
        process (buffer);
        const auto t1 = Clock::now();
        window.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
        if (profile.firstSubnormalChunk < 0 && firstSubnormal (buffer, 0, chunk) >= 0)
            profile.firstSubnormalChunk = c;
        if ((int) window.size() == perWindow)
        {
            profile.silenceWindows.push_back (median (window));
            window.clear();
        }
    }
    return profile;
}

std::string describe (const CostProfile& profile)
{
    std::string s = "voice " + std::to_string (profile.voice) + " us; silence windows:";
    for (double w : profile.silenceWindows)
        s += " " + std::to_string (w);
    return s;
}
} // namespace

TEST (ChainDenormals, SilenceCostsNoMoreThanVoiceWithTheHostsFlushOff)
{
    for (bool switchesOn : { false, true })
    {
        CostProfile profile;
        bool restored = true;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            auto p = makeProcessor (2, rate, 512);
            applySetting (*p, engagedSetting (*p, switchesOn));
            p->reset();

            ScopedHostDenormalsOn hostFlags;
            juce::MidiBuffer midi;
            profile = profileCost (512, [&] (juce::AudioBuffer<float>& b)
                                   {
                                       p->processBlock (b, midi);
                                       restored = restored && hostFlagsRestored();
                                   });
            if (profile.worstSilence() <= allowedRatio * profile.voice)
                break;
        }

        EXPECT_TRUE (restored) << "the processor must hand the host's floating-point flags back unchanged";
        EXPECT_EQ (profile.firstSubnormalChunk, -1) << "switches " << switchesOn;
        EXPECT_LE (profile.worstSilence(), allowedRatio * profile.voice) << "switches " << switchesOn << ": " << describe (profile);
    }
}

namespace
{
class StageDenormals : public ::testing::TestWithParam<int>
{
};
} // namespace

// Each slot's stage, driven directly on the 32-sample grid with every parameter engaged and the
// flush-to-zero off: no state of its own may decay into subnormals.
TEST_P (StageDenormals, NoStateDecaysIntoSubnormals)
{
    auto p = makeProcessor (2, rate, 512);
    const auto slot = (size_t) GetParam();
    if (slot >= p->slots.size())
        GTEST_SKIP() << "the chain has " << p->slots.size() << " stages";
    applySetting (*p, engagedSetting (*p, false));

    // A cheap stage takes a few microseconds per chunk, where the clock's own jitter shows: one
    // more microsecond is allowed on top of the ratio.
    auto within = [] (const CostProfile& slow, const CostProfile& flushed)
    {
        for (size_t w = 0; w < slow.silenceWindows.size() && w < flushed.silenceWindows.size(); ++w)
            if (slow.silenceWindows[w] > allowedRatio * flushed.silenceWindows[w] + 1.0)
                return false;
        return true;
    };
    CostProfile profile, flushed;
    auto& stage = *p->slots[slot]->module;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        {
            ScopedHostDenormalsOn hostFlags;
            stage.prepare (stageSpec (rate, 2));
            StageRunner runner { stage };
            profile = profileCost (4096, [&] (juce::AudioBuffer<float>& b) { runner.run (b, 512); });
        }
        {
            juce::ScopedNoDenormals flush;
            stage.prepare (stageSpec (rate, 2));
            StageRunner runner { stage };
            flushed = profileCost (4096, [&] (juce::AudioBuffer<float>& b) { runner.run (b, 512); });
        }
        if (within (profile, flushed))
            break;
    }

    EXPECT_EQ (profile.firstSubnormalChunk, -1) << "stage " << slot;
    EXPECT_TRUE (within (profile, flushed)) << "stage " << slot << ", flush off: " << describe (profile) << "; flushed: " << describe (flushed);
}

INSTANTIATE_TEST_SUITE_P (ChainSlots, StageDenormals, ::testing::Range (0, 12));
