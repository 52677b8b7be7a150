#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/BandPower.h"
#include "tests/support/ChainFixtures.h"

using namespace velto::test;

// Sweeping any continuous parameter across its whole travel in one second, the way a host plays
// automation (a new value every block), adds no energy above 8 kHz to a low sine beyond what the
// chain puts there with the parameter held at its ends or in the middle: parameter moves glide.

namespace
{
constexpr double rate = 48000.0;
constexpr double edgeHz = 8000.0;
constexpr int hostBlock = 64;
constexpr double leadIn = 0.2, sweepSeconds = 1.0, staticSeconds = 0.6;
// What "a few dB" allows over the loudest of the held renders.
constexpr double allowanceDb = 4.0;
// Below this (relative to a full-scale sine) nothing is audible whatever the held renders hold:
// the sine itself sits at -20 dB.
constexpr double inaudibleDb = -120.0;
constexpr int numGroups = 6;

juce::AudioBuffer<float> lowSine (int n)
{
    return toBuffer (sine (110.0, rate, n, 0.1f), 2);
}

double powerAbove (const juce::AudioBuffer<float>& b, int from, int to)
{
    double strongest = -400.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        strongest = std::max (strongest, powerAboveDb (b.getReadPointer (ch), to, rate, edgeHz, from));
    return strongest;
}

std::unique_ptr<VeltoAudioProcessor> engagedWith (size_t k, float value)
{
    auto p = makeProcessor (2, rate, 4096);
    auto s = engagedSetting (*p, false);
    s[k] = value;
    applySetting (*p, s);
    p->reset();
    return p;
}

double heldPower (size_t k, float value)
{
    auto p = engagedWith (k, value);
    auto buffer = lowSine ((int) (staticSeconds * rate));
    HostRenderer { *p, { hostBlock } }.render (buffer);
    return powerAbove (buffer, (int) (leadIn * rate), buffer.getNumSamples());
}

double sweptPower (size_t k)
{
    auto p = engagedWith (k, 0.0f);
    auto* param = hostParameters (*p)[k].param;
    const int start = (int) (leadIn * rate), length = (int) (sweepSeconds * rate);
    auto buffer = lowSine (start + length);
    std::vector<HostRenderer::Event> automation;
    for (int at = start; at < start + length; at += hostBlock)
        automation.push_back ({ at, [param, v = (float) (at - start + hostBlock) / (float) length]
                                { param->setValueNotifyingHost (std::min (1.0f, v)); } });
    HostRenderer { *p, { hostBlock } }.render (buffer, automation);
    return powerAbove (buffer, start, buffer.getNumSamples());
}

class ChainZipper : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ChainZipper, SweepsAddNoHighFrequencyEnergy)
{
    auto probe = makeProcessor (2, rate);
    const auto params = hostParameters (*probe);
    for (size_t k = (size_t) GetParam(); k < params.size(); k += numGroups)
    {
        if (params[k].kind != HostParameter::Kind::continuous)
            continue;
        const double held = std::max ({ heldPower (k, 0.0f), heldPower (k, 0.5f), heldPower (k, 1.0f) });
        const double swept = sweptPower (k);
        EXPECT_LE (swept, std::max (held + allowanceDb, inaudibleDb))
            << params[k].id << ": swept " << swept << " dB above " << edgeHz << " Hz, held at most " << held << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (ParameterGroups, ChainZipper, ::testing::Range (0, numGroups));
