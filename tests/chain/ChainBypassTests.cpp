#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"

using namespace velto::test;

// Switching a stage in or out, or the whole plug-in, crossfades: toggling any bypass every host
// block on a sine never makes a step larger than the steps the sine has with the bypass held
// either way, and the delay through the chain stays the reported latency whatever is bypassed.

namespace
{
constexpr double rate = 48000.0;
constexpr double renderSeconds = 0.3;
// Ramps, compressors and the reverb's build-up after the reset settle before steps are measured.
constexpr double settleSeconds = 0.1;

// Each factory program, then every stage engaged with its switches off and on.
constexpr int numBases = 8;

bool applyBase (VeltoAudioProcessor& p, int base)
{
    const int programs = p.getNumPrograms();
    if (base < programs)
        p.setCurrentProgram (base);
    else if (base - programs < 2)
        applySetting (p, engagedSetting (p, base - programs == 1));
    else
        return false;
    return true;
}

std::string baseName (VeltoAudioProcessor& p, int base)
{
    const int programs = p.getNumPrograms();
    return base < programs ? p.getProgramName (base).toStdString()
                           : std::string ("every stage engaged, switches ") + (base - programs == 1 ? "on" : "off");
}

juce::AudioBuffer<float> sineInput (int n)
{
    juce::AudioBuffer<float> b (2, n);
    const auto l = sine (220.0, rate, n, 0.25f);
    const auto r = sine (330.0, rate, n, 0.2f);
    b.copyFrom (0, 0, l.data(), n);
    b.copyFrom (1, 0, r.data(), n);
    return b;
}

float largestStepAfterSettling (const juce::AudioBuffer<float>& b)
{
    const int from = (int) (settleSeconds * rate);
    float s = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        s = std::max (s, largestStep (b.getReadPointer (ch) + from, b.getNumSamples() - from));
    return s;
}

// Renders the sine from a reset with the bypass held at `held`, or toggled before every block
// when `held` is negative.
float renderSteps (int base, size_t target, float held, int hostBlock)
{
    auto p = makeProcessor (2, rate, 4096);
    applyBase (*p, base);
    auto* param = hostParameters (*p)[target].param;
    param->setValueNotifyingHost (held < 0.0f ? 0.0f : held);
    p->reset();

    const int n = (int) (renderSeconds * rate);
    auto buffer = sineInput (n);
    std::vector<HostRenderer::Event> toggles;
    if (held < 0.0f)
        for (int at = hostBlock, k = 1; at < n; at += hostBlock, ++k)
            toggles.push_back ({ at, [param, k] { param->setValueNotifyingHost (k % 2 == 1 ? 1.0f : 0.0f); } });
    HostRenderer { *p, { hostBlock } }.render (buffer, toggles);
    EXPECT_EQ (firstNonFinite (buffer, 0, n), -1);
    return largestStepAfterSettling (buffer);
}

class ChainBypass : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ChainBypass, TogglingAnyBypassEveryBlockMakesNoClick)
{
    const int base = GetParam();
    auto probe = makeProcessor (2, rate);
    if (! applyBase (*probe, base))
        GTEST_SKIP() << "no such base setting";

    const auto params = hostParameters (*probe);
    for (size_t k = 0; k < params.size(); ++k)
    {
        if (! params[k].stageBypass && params[k].kind != HostParameter::Kind::globalBypass)
            continue;
        const float running = renderSteps (base, k, 0.0f, 64);
        const float bypassed = renderSteps (base, k, 1.0f, 64);
        // A crossfade between two sines may step by as much as the larger of them; what it adds on
        // top is the fade's own slope times their difference, a few thousandths here.
        const float allowed = 1.05f * std::max (running, bypassed) + 0.003f;
        for (int hostBlock : { 64, 480 })
        {
            const float toggled = renderSteps (base, k, -1.0f, hostBlock);
            EXPECT_LE (toggled, allowed) << baseName (*probe, base) << ": " << params[k].id << " toggled every " << hostBlock
                                         << " samples (held running " << running << ", held bypassed " << bypassed << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (ProgramsAndEngaged, ChainBypass, ::testing::Range (0, numBases));

TEST (ChainBypass, LatencyStaysPutWhateverIsBypassed)
{
    // At the defaults every stage passes a click through with its peak undelayed, so each click of
    // a sparse train comes out exactly the latency later, while every bypass (and the global one)
    // flips at random between blocks.
    for (int channels : { 1, 2 })
    {
        auto p = makeProcessor (channels, rate, 4096);
        const int latency = p->getLatencySamples();
        const auto params = hostParameters (*p);

        const int n = (int) (2.0 * rate), spacing = 997;
        juce::AudioBuffer<float> buffer (channels, n);
        buffer.clear();
        for (int at = spacing; at < n; at += spacing)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, at, ch == 0 ? 0.5f : -0.5f);

        juce::Random random (3);
        std::vector<HostRenderer::Event> toggles;
        for (int at = 0; at < n; at += 64)
            toggles.push_back ({ at, [&params, &random]
                                 {
                                     for (auto& h : params)
                                         if ((h.stageBypass || h.kind == HostParameter::Kind::globalBypass) && random.nextInt (4) == 0)
                                             h.param->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
                                 } });
        HostRenderer { *p, { 64 } }.render (buffer, toggles);

        EXPECT_EQ (p->getLatencySamples(), latency);
        for (int at = spacing; at + latency + spacing / 2 < n; at += spacing)
            for (int ch = 0; ch < channels; ++ch)
            {
                const int from = at + latency - spacing / 2;
                const auto* y = buffer.getReadPointer (ch) + from;
                ASSERT_EQ (from + peakIndex (y, spacing), at + latency) << channels << " ch, channel " << ch << ", click at " << at;
            }
    }
}
