#pragma once

// Saved states for tests: the adaptation state the committed golden blobs were made from, and
// helpers to save, restore and wrap documents in the framework's binary form.

#include <juce_audio_processors/juce_audio_processors.h>
#include "analysis/VoxProfile.h"
#include "tests/support/Profiles.h"

class VeltoAudioProcessor;

namespace velto::test
{
// The voice and reference profiles inside the golden blobs. Every value is exact in float and in
// three-decimal text, so that reading them back compares exactly.
VoxProfile goldenVoice();
VoxProfile goldenReference();
extern const char* const goldenReferencePath;

// A saved adaptation state ("AdaptState") as the engine writes one: both profiles, the reference
// path, the four match corrections and the records that have a baseline.
struct MatchDeltas
{
    double lev = 0.0, ds = 0.0, air = 0.0, out = 0.0;
};
struct SavedRecord
{
    const char* id;
    double baseline, offset;
};
juce::ValueTree adaptationTree (const VoxProfile& voice, const VoxProfile& reference, const juce::String& referencePath,
                                const MatchDeltas& deltas, std::initializer_list<SavedRecord> records);

// Puts a processor into the state of "adapted-matched-v1.bin": moved parameters, view settings,
// program 5, both profiles, a reference path, match deltas, baselines and offsets.
void makeAdaptedAndMatched (VeltoAudioProcessor&);

juce::MemoryBlock saveState (juce::AudioProcessor&);
void restoreState (juce::AudioProcessor&, const juce::MemoryBlock&);
// The framework's binary wrapper around an XML document (or around a value tree).
juce::MemoryBlock wrapXml (const juce::String& xmlText);
juce::MemoryBlock wrapTree (const juce::ValueTree&);
// The XML document inside a saved blob.
std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock&);

// tests/fixtures/state/<name> in the source tree.
juce::File stateFixture (const char* name);
} // namespace velto::test
