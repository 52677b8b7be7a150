#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"

using namespace velto::test;

// The same input and the same automation, rendered in any of the host block patterns, gives the
// same output to the bit: the stages only ever see the 32-sample grid, which runs on across host
// blocks, and parameter moves between blocks reach every stage at the same grid point.

namespace
{
struct AutomationStep
{
    enum class Kind { parameter, program, reset, restore } kind;
    int position;
    size_t parameter;
    float value;
};

// Random moves of any parameter (bypasses included), two program changes, a reset request and a
// restore of a saved state, at positions that fall anywhere inside the grid.
std::vector<AutomationStep> automationScript (VeltoAudioProcessor& p, int numSamples, juce::Random& random)
{
    const auto params = hostParameters (p);
    std::vector<AutomationStep> script;
    for (int i = 0; i < 80; ++i)
    {
        const auto k = (size_t) random.nextInt ((int) params.size());
        // The global bypass comes back soon: a held bypass would hide the chain from the comparison.
        const float v = params[k].kind == HostParameter::Kind::globalBypass ? (random.nextInt (3) == 0 ? 1.0f : 0.0f)
                                                                           : random.nextFloat();
        script.push_back ({ AutomationStep::Kind::parameter, random.nextInt (numSamples), k, v });
    }
    script.push_back ({ AutomationStep::Kind::program, random.nextInt (numSamples), 0, (float) random.nextInt (p.getNumPrograms()) });
    script.push_back ({ AutomationStep::Kind::program, random.nextInt (numSamples), 0, (float) random.nextInt (p.getNumPrograms()) });
    script.push_back ({ AutomationStep::Kind::reset, random.nextInt (numSamples), 0, 0.0f });
    script.push_back ({ AutomationStep::Kind::restore, random.nextInt (numSamples), 0, 0.0f });
    return script;
}

juce::AudioBuffer<float> renderWithAutomation (double rate, int channels, const std::vector<int>& sizes, int numSamples)
{
    auto p = makeProcessor (channels, rate, 4096);

    // A saved state of some random setting, for the restore step.
    juce::Random random (77);
    applySetting (*p, randomSetting (*p, random));
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    auto start = engagedSetting (*p, false);
    applySetting (*p, start);
    p->reset();

    const auto params = hostParameters (*p);
    std::vector<HostRenderer::Event> events;
    for (const auto& step : automationScript (*p, numSamples, random))
    {
        auto* proc = p.get();
        switch (step.kind)
        {
            case AutomationStep::Kind::parameter:
                events.push_back ({ step.position, [param = params[step.parameter].param, v = step.value] { param->setValueNotifyingHost (v); } });
                break;
            case AutomationStep::Kind::program:
                events.push_back ({ step.position, [proc, v = step.value] { proc->setCurrentProgram ((int) v); } });
                break;
            case AutomationStep::Kind::reset:
                events.push_back ({ step.position, [proc] { proc->reset(); } });
                break;
            case AutomationStep::Kind::restore:
                events.push_back ({ step.position, [proc, &saved] { proc->setStateInformation (saved.getData(), (int) saved.getSize()); } });
                break;
        }
    }

    auto buffer = abusiveSignal (rate, channels, numSamples, 5);
    HostRenderer { *p, sizes }.render (buffer, events);
    return buffer;
}
} // namespace

TEST (ChainBlockSizes, SameOutputWhateverTheHostBlocks)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int channels : { 1, 2 })
        {
            const int n = (int) (1.5 * rate);
            const auto& patterns = hostBlockPatterns();
            const auto reference = renderWithAutomation (rate, channels, patterns.front().sizes, n);
            ASSERT_EQ (firstNonFinite (reference, 0, n), -1);
            ASSERT_GT (largestMagnitude (reference, 0, n), 0.01f) << "the chain must pass sound for the comparison to mean anything";
            for (size_t k = 1; k < patterns.size(); ++k)
            {
                const auto out = renderWithAutomation (rate, channels, patterns[k].sizes, n);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i))
                            << rate << " Hz, " << channels << " ch, blocks " << patterns[k].name << " against "
                            << patterns.front().name << ", channel " << ch << ", sample " << i;
            }
        }
}
