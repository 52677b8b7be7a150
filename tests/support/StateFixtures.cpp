/*
 * Builds the fixed saved states that the state tests compare against, and wraps the processor's
 * save and restore calls. goldenVoice and goldenReference feed adaptationTree, and
 * makeAdaptedAndMatched hands that tree to the adaptation engine after it sets the program, nine
 * parameters and two view properties on the processor's state tree. The wrap helpers turn XML text
 * or a value tree into the framework's binary form, and give an empty block when no XML comes out.
 * unwrap reads the document back out of a blob.
 */
#include "tests/support/StateFixtures.h"

#include "analysis/ProfileForm.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

namespace velto::test
{
const char* const goldenReferencePath = "/Volumes/Sessions/Reference Vocal (final).wav";

VoxProfile goldenVoice()
{
    // The four leading fields come from makeProfile. The rest are sums of a few powers of two,
    // such as 0.1875 = 3/16 and 0.09375 = 3/32.
    auto p = makeProfile (-40.0f, 0.25f, 15, 1.5f);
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
    auto p = makeProfile (-36.5f, 0.125f, 18, 0.75f);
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
    // The program is chosen before the loop, so the listed values are the ones left standing even
    // if the program change moves any of them.
    p.setCurrentProgram (5);
    for (const auto& [id, v] : values)
        setParam (p, id, v);
    // The view settings are stored as plain properties on the parameter state tree, not as
    // parameters.
    p.apvts.state.setProperty ("uiScale", 1.25, nullptr);
    p.apvts.state.setProperty ("uiModule", 4, nullptr);

    // The engine's side, as a restore would leave it after an adaptation and a match.
    p.adaptEngine.restoreState (adaptationTree (goldenVoice(), goldenReference(), goldenReferencePath, { 7.5, -12.0, 1.25, 2.5 },
                                                { { "in_gain", 4.5, -1.5 }, { "hpf_freq", 115.5, 0.0 },
                                                  { "lev_amount", 35.0, 5.0 }, { "ds_amount", 40.0, -6.0 } }));
}

juce::ValueTree adaptationTree (const VoxProfile& voice, const VoxProfile& reference, const juce::String& referencePath,
                                const MatchDeltas& deltas, std::initializer_list<SavedRecord> records)
{
    juce::ValueTree adapt ("AdaptState");
    velto::writeProfile (adapt, "profile", voice);
    velto::writeProfile (adapt, "ref", reference);
    adapt.setProperty ("refPath", referencePath, nullptr);
    adapt.setProperty ("matchLev", deltas.lev, nullptr);
    adapt.setProperty ("matchDs", deltas.ds, nullptr);
    adapt.setProperty ("matchAir", deltas.air, nullptr);
    adapt.setProperty ("matchOut", deltas.out, nullptr);
    // Each record becomes one "Param" child, in list order. Duplicate ids are appended as they
    // come, and an empty list leaves the tree with no Param children.
    for (const auto& r : records)
    {
        juce::ValueTree param ("Param");
        param.setProperty ("id", r.id, nullptr);
        param.setProperty ("baseline", r.baseline, nullptr);
        param.setProperty ("offset", r.offset, nullptr);
        adapt.appendChild (param, nullptr);
    }
    return adapt;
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
    // Text that does not parse gives an empty block, not a wrapper around nothing.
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

// Returns null when the block does not hold the framework's binary wrapper.
std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
}

juce::File stateFixture (const char* name)
{
    // The path is resolved from the VELTO_SOURCE_DIR build definition, so fixtures load from the
    // source tree whatever the working directory is.
    return juce::File (VELTO_SOURCE_DIR).getChildFile ("tests/fixtures/state").getChildFile (name);
}
} // namespace velto::test
