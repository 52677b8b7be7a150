#pragma once

// Reference files and state texts of the kinds that broke the framework's readers and parser,
// made byte by byte at test time, plus the mutations the fuzz tests apply to good ones.

#include <string>
#include <vector>
#include <juce_core/juce_core.h>

namespace velto::test
{
struct Chunk
{
    std::string id;                 // four characters
    juce::MemoryBlock payload;
    juce::int64 declaredSize = -1;  // the size the header states; -1: the payload's
};

// 16-bit PCM in a RIFF/WAVE file (little-endian), with chunks before and after "data".
juce::MemoryBlock wavBytes (const std::vector<float>& interleaved, int rate, int channels,
                            const std::vector<Chunk>& before = {}, const std::vector<Chunk>& after = {});
// 16-bit PCM in a FORM/AIFF file (big-endian), with chunks before "SSND"; `sampleSize` is the
// bit depth the header states.
juce::MemoryBlock aiffBytes (const std::vector<float>& interleaved, int rate, int channels,
                             const std::vector<Chunk>& before = {}, int sampleSize = 16);

// A WAV whose marker labels ("LIST"/"adtl") at its end are cut off by a plain truncation: the
// chunk runs past the end of the file.
juce::MemoryBlock wavWithCutMarkers();
// An AIFF whose header states a sample size of 0x7FFF bits.
juce::MemoryBlock aiffWithHugeSampleSize();
// A 10 kB WAV with a metadata chunk ("bext", "smpl", "inst" or "cue ") whose size is 0x7FFFFFFF.
juce::MemoryBlock wavWithHugeChunk (const char* id);
// An AIFF with an "INST" chunk of size 0x7FFFFFFF.
juce::MemoryBlock aiffWithHugeInstrument();
// An AIFF whose "MARK" chunk promises 65,535 markers that are not there.
juce::MemoryBlock aiffWithMissingMarkers();

// The same stream spliced: pieces of `mp3` cut at random byte positions and joined.
juce::MemoryBlock splice (const juce::MemoryBlock& mp3, juce::Random&);

// One damaged copy of a good audio file: header fields, chunk sizes, truncation, byte flips.
juce::MemoryBlock mutateAudio (const juce::MemoryBlock& good, juce::Random&);

// State texts: a document type whose entity names itself, and a document nested `levels` deep.
std::string selfReferencingEntityState();
std::string nestedState (int levels);
// A state text in the framework's binary wrapper, as given (nothing is parsed on the way).
juce::MemoryBlock wrapText (const std::string& text);
// One damaged copy of a good state text: non-numbers, nan/inf, duplicated and mistyped elements,
// deep nesting, long strings, cuts.
std::string mutateStateText (const std::string& good, juce::Random&);
} // namespace velto::test
