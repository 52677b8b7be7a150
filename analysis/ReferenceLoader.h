#pragma once

#include <functional>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>
#include "analysis/VoxProfile.h"

class VoxAnalyzer;

// Reads a reference vocal file for analysis: decodes at most 30 s of it (a file up to 60 s whole),
// mixes it to mono, and resamples it to the analysis rate. The file is outside input: its header
// is bounded, it is read in chunks, non-finite samples become silence, and any failure (also an
// allocation failure) gives an empty result instead of an exception. Runs on the loader's thread;
// `abandoned` is polled between chunks so that a superseded load ends early.
class ReferenceLoader
{
public:
    using Abandoned = std::function<bool()>;

    static constexpr double lowestRate = 8000.0;      // telephone speech
    static constexpr double highestRate = 384000.0;   // the highest rate audio interfaces offer
    static constexpr int mostChannels = 32;
    static constexpr double wholeUpToSeconds = 60.0;
    static constexpr double excerptSeconds = 30.0;

    struct Decoded
    {
        std::vector<float> samples;   // mono at the analysis rate
        bool ok = false;              // false: no reader, a bad header, a failed read, or abandoned
    };

    // Only a regular file is ever opened: a path from a saved project or a drop may name a device,
    // a pipe or a folder.
    static bool isRegularFile (const juce::File&);

    static Decoded decode (const juce::File& file, double analysisRate, const Abandoned& abandoned = {});

    // decode() then the analyser's analysis under its buffer lock. Invalid on any failure.
    static VoxProfile analyse (const juce::File& file, VoxAnalyzer& analyzer, const Abandoned& abandoned = {});
};
