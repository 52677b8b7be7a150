#include <gtest/gtest.h>
#include <chrono>
#include <optional>
#include <tuple>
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

// Two runs of a stage side by side, chunk by chunk: `slow` with the host's flush-to-zero off,
// `flushed` with subnormals flushed. A busy spell on the machine slows both alike.
template <typename Slow, typename Flushed>
std::pair<CostProfile, CostProfile> profileSideBySide (int chunk, Slow&& slow, Flushed&& flushed)
{
    std::pair<CostProfile, CostProfile> profiles;
    const auto voice = voiceLikeSignal (rate, 2, (int) (signalSeconds * rate));
    juce::AudioBuffer<float> a (2, chunk), b (2, chunk);

    auto timed = [] (auto&& process, juce::AudioBuffer<float>& buffer, bool flush)
    {
        std::optional<ScopedHostDenormalsOn> off;
        std::optional<juce::ScopedNoDenormals> on;
        if (flush)
            on.emplace();
        else
            off.emplace();
        const auto t0 = Clock::now();
        process (buffer);
        return std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
    };

    std::vector<double> voiceTimes[2];
    for (int start = 0; start + chunk <= voice.getNumSamples(); start += chunk)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            a.copyFrom (ch, 0, voice, ch, start, chunk);
            b.copyFrom (ch, 0, voice, ch, start, chunk);
        }
        const double ta = timed (slow, a, false), tb = timed (flushed, b, true);
        if (start >= (int) (warmUpSeconds * rate))
        {
            voiceTimes[0].push_back (ta);
            voiceTimes[1].push_back (tb);
        }
    }
    profiles.first.voice = median (voiceTimes[0]);
    profiles.second.voice = median (voiceTimes[1]);

    const int chunks = (int) (silenceSeconds * rate) / chunk, perWindow = (int) (windowSeconds * rate) / chunk;
    std::vector<double> window[2];
    for (int c = 0; c < chunks; ++c)
    {
        a.clear();
        b.clear();
        window[0].push_back (timed (slow, a, false));
        window[1].push_back (timed (flushed, b, true));
        if (profiles.first.firstSubnormalChunk < 0 && firstSubnormal (a, 0, chunk) >= 0)
            profiles.first.firstSubnormalChunk = c;
        if ((int) window[0].size() == perWindow)
        {
            profiles.first.silenceWindows.push_back (median (window[0]));
            profiles.second.silenceWindows.push_back (median (window[1]));
            window[0].clear();
            window[1].clear();
        }
    }
    return profiles;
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
    // more microsecond is allowed on top of the ratio. State decaying into subnormals slows every
    // window from the one it reaches them in until it is flushed; a busy machine slows the odd
    // window of one run: two windows (ten seconds) over the bound are let pass.
    auto within = [] (const CostProfile& slow, const CostProfile& flushed)
    {
        int over = 0;
        for (size_t w = 0; w < slow.silenceWindows.size() && w < flushed.silenceWindows.size(); ++w)
            if (slow.silenceWindows[w] > allowedRatio * flushed.silenceWindows[w] + 1.0)
                ++over;
        return over <= 2;
    };
    // A second instance, run side by side with subnormals flushed, is the measure.
    auto q = makeProcessor (2, rate, 512);
    applySetting (*q, engagedSetting (*q, false));
    CostProfile profile, flushed;
    auto& stage = *p->slots[slot]->module;
    auto& twin = *q->slots[slot]->module;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        stage.prepare (stageSpec (rate, 2));
        twin.prepare (stageSpec (rate, 2));
        StageRunner runner { stage }, twinRunner { twin };
        std::tie (profile, flushed) = profileSideBySide (4096, [&] (juce::AudioBuffer<float>& b) { runner.run (b, 512); },
                                                         [&] (juce::AudioBuffer<float>& b) { twinRunner.run (b, 512); });
        if (within (profile, flushed))
            break;
    }

    EXPECT_EQ (profile.firstSubnormalChunk, -1) << "stage " << slot;
    EXPECT_TRUE (within (profile, flushed)) << "stage " << slot << ", flush off: " << describe (profile) << "; flushed: " << describe (flushed);
}

INSTANTIATE_TEST_SUITE_P (ChainSlots, StageDenormals, ::testing::Range (0, 12));
