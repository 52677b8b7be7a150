#pragma once

// Audio files made at test time: a voice-like signal, WAV and AIFF writers, an MP3 encoded by the
// Debian lame tool, and byte surgery for files whose headers lie.

#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>

namespace velto::test
{
// A sung-vowel stand-in: harmonics of f0 falling 6 dB per octave, in 4 Hz syllables with short
// pauses, over a quiet noise floor. Deterministic for a seed.
std::vector<float> voiceLike (double sampleRate, double seconds, double f0 = 180.0, juce::int64 seed = 7);

enum class FileKind { wav, aiff };
// Writes the channels (all of the same length) as 16-bit PCM (or `bits`); true on success.
bool writeAudioFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate,
                     FileKind kind = FileKind::wav, int bits = 16);

// Encodes a WAV file to MP3 with lame; false when lame is missing or fails.
bool encodeMp3 (const juce::File& wav, const juce::File& mp3);
inline const char* lameUnavailable = "lame is not installed (scripts/setup.sh installs it); skipping the MP3 case";

// Offset of the first occurrence of a four-character chunk ID in the file's bytes, or -1.
int findChunk (const juce::MemoryBlock& bytes, const char* id);
void putLittleEndian32 (juce::MemoryBlock& bytes, int offset, juce::uint32 value);
void putLittleEndian16 (juce::MemoryBlock& bytes, int offset, juce::uint16 value);
} // namespace velto::test
