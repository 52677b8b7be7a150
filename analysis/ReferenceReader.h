#pragma once

#include <functional>
#include <memory>
#include <juce_core/juce_core.h>

// An opened reference file, read in frames. A reference comes from anywhere (a download, a
// colleague's drive), so on Linux it is read by libsndfile, a decoder made and continuously fuzzed
// for untrusted audio (WAV with RF64 and extensible, AIFF/AIFC, MP3 through mpg123); on macOS by
// the system's audio-file services. Other containers are refused.
//
// A reader is used by one thread at a time. Everything it reports comes from the file: callers
// hold the rate, channel count and length to their own bounds.
class ReferenceReader
{
public:
    virtual ~ReferenceReader() = default;

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInFrames = 0;
    // Bytes per frame of plain (uncompressed) sample data, 0 for a compressed stream: plain data
    // cannot be longer than the file that holds it.
    juce::int64 plainBytesPerFrame = 0;
    juce::int64 fileSize = 0;

    // Reads at most `frames` frames from frame `start`, interleaved, into `dest` (room for
    // frames × numChannels floats). Returns the frames read (fewer at the end of the data), or -1
    // when the read fails.
    virtual int read (float* dest, juce::int64 start, int frames) = 0;

    // The platform's reader for the file; null when it is not a regular file or no accepted
    // format reads it. Never blocks on a device or a pipe.
    static std::unique_ptr<ReferenceReader> open (const juce::File&);
};

// How a load opens its file; tests put readers here that fail or stall on purpose.
using ReferenceReaderFactory = std::function<std::unique_ptr<ReferenceReader> (const juce::File&)>;
