#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>
#include "analysis/ReferenceReader.h"
#include "analysis/VoxProfile.h"

class VoxAnalyzer;

// Reads a reference vocal file for analysis: decodes at most 30 s of it (a file up to 60 s whole),
// mixes it to mono, and resamples it to the analysis rate. The file is outside input: its header
// is bounded, it is read in chunks, non-finite samples become silence, and any failure (also an
// allocation failure) gives an empty result instead of an exception. Runs on the loader's thread;
// `abandoned` is polled between chunks so that a superseded load ends early. `open` makes the
// file's reader (empty: the platform's, ReferenceReader::open).
class ReferenceLoader
{
public:
    using Abandoned = std::function<bool()>;

    static constexpr double lowestRate = 8000.0;      // telephone speech
    static constexpr double highestRate = 384000.0;   // the highest rate audio interfaces offer
    static constexpr int mostChannels = 32;
    static constexpr double wholeUpToSeconds = 60.0;
    static constexpr double excerptSeconds = 30.0;
    // The most frames readFrames() gives in one call (16 MB of two channels).
    static constexpr int mostFramesPerRead = 1 << 21;

    struct Decoded
    {
        std::vector<float> samples;   // mono at the analysis rate
        bool ok = false;              // false: no reader, a bad header, a failed read, or abandoned
    };

    // Only a regular file is ever opened: a path from a saved project or a drop may name a device,
    // a pipe or a folder.
    static bool isRegularFile (const juce::File&);

    // The file's reader when its header is within the bounds above (rate, channels, a length of
    // at least one frame that plain data can hold); null otherwise.
    static std::unique_ptr<ReferenceReader> openReader (const juce::File& file, const ReferenceReaderFactory& open = {});

    static Decoded decode (const juce::File& file, double analysisRate, const Abandoned& abandoned = {},
                           const ReferenceReaderFactory& open = {});

    // Waveform views read here, through the same reader and bounds as the analysis: at most
    // `maxFrames` frames (and at most mostFramesPerRead) from frame `start`, of at most the first
    // two channels. Non-finite samples become silence and the rest is held to what the processor
    // passes. `ok` is false on any failure; fewer frames come back at the end of the data.
    struct Frames
    {
        juce::AudioBuffer<float> samples;   // one or two channels, as many samples as were read
        double sampleRate = 0.0;
        juce::int64 lengthInFrames = 0;     // of the whole file
        bool ok = false;
    };
    static Frames readFrames (const juce::File& file, juce::int64 start, int maxFrames, const ReferenceReaderFactory& open = {});

    // decode() then the analyser's analysis under its buffer lock. Invalid on any failure.
    static VoxProfile analyse (const juce::File& file, VoxAnalyzer& analyzer, const Abandoned& abandoned = {},
                               const ReferenceReaderFactory& open = {});
};
