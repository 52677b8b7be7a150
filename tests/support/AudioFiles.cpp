/*
 * Builds audio files for file-reading tests. voiceLike synthesises a repeatable vowel-like signal.
 * writeAudioFile stores channel vectors as WAV or AIFF through JUCE writers. encodeMp3 runs the
 * external lame program to turn such a WAV into MP3. findChunk and the little-endian putters work
 * on a written file's raw bytes loaded into a MemoryBlock, so a test can find a chunk ID and
 * overwrite header fields in place.
 */
#include "tests/support/AudioFiles.h"

#include <cmath>

namespace velto::test
{
std::vector<float> voiceLike (double sampleRate, double seconds, double f0, juce::int64 seed)
{
    juce::Random random (seed);
    // The sample count truncates: 1.5 s at 48000 Hz gives 72000 samples.
    const auto n = (size_t) (seconds * sampleRate);
    std::vector<float> x (n);
    const double twoPi = 2.0 * 3.14159265358979323846;
    // Harmonics stay below 0.45 of the rate and are capped at 40. At 48000 Hz with f0 180, 0.45 *
    // 48000 / 180 = 120, so 40 are used; at 8000 Hz it is 20. At least one is always summed.
    const int harmonics = std::max (1, (int) std::min (40.0, 0.45 * sampleRate / f0));
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / sampleRate;
        // 4 Hz syllables: a raised-cosine swell, then 30% of each period nearly silent.
        const double phase = std::fmod (t * 4.0, 1.0);
        const double envelope = phase < 0.7 ? std::sin (3.14159265358979323846 * phase / 0.7) : 0.0;
        // A ±1 % vibrato at 5 Hz scales the frequency of every harmonic.
        const double vibrato = f0 * (1.0 + 0.01 * std::sin (twoPi * 5.0 * t));
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            v += std::sin (twoPi * vibrato * k * t) / k;
        // The harmonic sum is scaled by 0.25 under the envelope, plus ±0.0005 of noise from the
        // seeded generator, so one seed always yields the same samples.
        x[i] = (float) (0.25 * envelope * v + 0.0005 * (random.nextFloat() * 2.0f - 1.0f));
    }
    return x;
}

bool writeAudioFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, FileKind kind, int bits)
{
    // Deleted first because a FileOutputStream on an existing file writes after the old bytes.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == FileKind::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only once the writer exists; on any earlier return the unique_ptr still deletes the
    // stream.
    stream.release();   // the writer owns it now

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    // The length comes from the first channel, so every channel must be at least that long; no
    // channels gives zero samples.
    const int n = channels.empty() ? 0 : (int) channels[0].size();
    // The buffer refers to the vectors' storage without copying it; the const_cast only meets the
    // constructor's signature, since the writer only reads.
    juce::AudioBuffer<float> buffer (const_cast<float* const*> (pointers.data()), (int) pointers.size(), n);
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

bool encodeMp3 (const juce::File& wav, const juce::File& mp3)
{
    // Removing any old output first stops a stale MP3 from passing the size check.
    mp3.deleteFile();
    juce::ChildProcess lame;
    const juce::StringArray command { "lame", "--quiet", "-b", "192", wav.getFullPathName(), mp3.getFullPathName() };
    // Success needs the process to start, finish within 60 s, exit with 0 and leave a non-empty
    // file.
    return lame.start (command, 0) && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.getSize() > 0;
}

int findChunk (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    // Every byte offset is tried, not only chunk boundaries, so the first match anywhere wins. id
    // needs four readable bytes, and a block shorter than four bytes gives -1.
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, id, 4) == 0)
            return (int) i;
    return -1;
}

void putLittleEndian32 (juce::MemoryBlock& bytes, int offset, juce::uint32 value)
{
    // Lowest byte first: 0x12345678 at offset 4 writes 78 56 34 12 into bytes 4..7. The block must
    // already hold offset + 4 bytes.
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (offset + i)] = (char) ((value >> (8 * i)) & 0xff);
}

void putLittleEndian16 (juce::MemoryBlock& bytes, int offset, juce::uint16 value)
{
    // Lowest byte first, so 0xABCD is stored as CD then AB.
    bytes[(size_t) offset] = (char) (value & 0xff);
    bytes[(size_t) offset + 1] = (char) (value >> 8);
}
} // namespace velto::test
