#include "tests/support/StateFixtures.h"

#include "analysis/ProfileForm.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

namespace velto::test
{
const char* const goldenReferencePath = "/Volumes/Sessions/Reference Vocal (final).wav";

VoxProfile goldenVoice()
{
    VoxProfile p;
    p.valid = true;
    for (int i = 0; i < VoxProfile::numBands; ++i)
        p.bandsDb[i] = -40.0f + 0.25f * (float) i - (i > 15 ? 1.5f * (float) (i - 15) : 0.0f);
    p.pitchMeanHz = 165.5f;
    p.pitchRangeSemitones = 3.25f;
    p.sibilanceCenterHz = 7125.0f;
    p.sibilanceRatio = 0.125f;
    p.noiseFloorDb = -62.5f;
    p.crestFactorDb = 17.75f;
    p.rmsDb = -23.25f;
    p.lowMudRatio = 0.1875f;
    p.harshRatio = 0.09375f;
    return p;
}

VoxProfile goldenReference()
{
    VoxProfile p;
    p.valid = true;
    for (int i = 0; i < VoxProfile::numBands; ++i)
        p.bandsDb[i] = -36.5f + 0.125f * (float) i - (i > 18 ? 0.75f * (float) (i - 18) : 0.0f);
    p.pitchMeanHz = 220.25f;
    p.pitchRangeSemitones = 5.5f;
    p.sibilanceCenterHz = 6250.0f;
    p.sibilanceRatio = 0.0625f;
    p.noiseFloorDb = -71.0f;
    p.crestFactorDb = 11.5f;
    p.rmsDb = -16.5f;
    p.lowMudRatio = 0.125f;
    p.harshRatio = 0.15625f;
    return p;
}

void makeAdaptedAndMatched (VeltoAudioProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "in_gain", 3.0f }, { "hpf_freq", 115.5f }, { "lev_amount", 47.5f }, { "ds_amount", 22.0f },
        { "air_gain", 3.5f }, { "out_gain", 2.5f }, { "mode", 1.0f }, { "match_amount", 80.0f }, { "bypass_sat", 1.0f },
    };
    p.setCurrentProgram (5);
    for (const auto& [id, v] : values)
        setParam (p, id, v);
    p.apvts.state.setProperty ("uiScale", 1.25, nullptr);
    p.apvts.state.setProperty ("uiModule", 4, nullptr);

    // The engine's side, as a restore would leave it after an adaptation and a match.
    juce::ValueTree adapt ("AdaptState");
    velto::writeProfile (adapt, "profile", goldenVoice());
    velto::writeProfile (adapt, "ref", goldenReference());
    adapt.setProperty ("refPath", goldenReferencePath, nullptr);
    adapt.setProperty ("matchLev", 7.5, nullptr);
    adapt.setProperty ("matchDs", -12.0, nullptr);
    adapt.setProperty ("matchAir", 1.25, nullptr);
    adapt.setProperty ("matchOut", 2.5, nullptr);
    const std::tuple<const char*, double, double> records[] = {
        { "in_gain", 4.5, -1.5 }, { "hpf_freq", 115.5, 0.0 }, { "lev_amount", 35.0, 5.0 }, { "ds_amount", 40.0, -6.0 },
    };
    for (const auto& [id, baseline, offset] : records)
    {
        juce::ValueTree param ("Param");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("baseline", baseline, nullptr);
        param.setProperty ("offset", offset, nullptr);
        adapt.appendChild (param, nullptr);
    }
    p.adaptEngine.restoreState (adapt);
}

juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (juce::AudioProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}

juce::MemoryBlock wrapXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::MemoryBlock wrapTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
}

juce::File stateFixture (const char* name)
{
    return juce::File (VELTO_SOURCE_DIR).getChildFile ("tests/fixtures/state").getChildFile (name);
}
} // namespace velto::test
