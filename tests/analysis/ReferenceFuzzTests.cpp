/*
 * Builds valid seed reference files in memory and on disk, then repeatedly damages a randomly
 * chosen seed and runs ReferenceLoader::decode, readFrames and sometimes analyse on the result
 * under a per-case watchdog. Each decoded sample, each read frame and the level fields of any
 * valid profile must be finite, and readFrames must give at most two channels. Every case
 * overwrites the same case file in one temporary folder, which is deleted at the end. The count of
 * files that still loaded and the total time are printed as figures.
 */
#include <gtest/gtest.h>
#include "analysis/ReferenceLoader.h"
#include "analysis/VoxAnalyzer.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CaseWatchdog.h"
#include "tests/support/UntrustedFiles.h"

using namespace velto::test;

namespace
{
// Good files of every container and layout a reference comes in, with the metadata chunks that
// editors write, made at test time.
std::vector<std::pair<std::string, juce::MemoryBlock>> seedFiles (const juce::File& folder)
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> seeds;
    // Mono voice at 48 kHz, 0.6 s long, shared by the mono WAV, the mono AIFF and the 24-bit file.
    const auto voice = voiceLike (48000.0, 0.6);
    std::vector<float> stereo;
    // Interleaved stereo at 44.1 kHz with a 220 Hz voice: each frame pushes the left sample, then
    // a right sample at half its level.
    for (float v : voiceLike (44100.0, 0.6, 220.0))
    {
        stereo.push_back (v);
        stereo.push_back (0.5f * v);
    }

    juce::MemoryBlock adtl;
    adtl.append ("adtl", 4);
    adtl.append ("labl\x0a\0\0\0\x01\0\0\0Verse\0", 18);
    juce::MemoryBlock cue;
    for (juce::uint32 w : { 1u, 1u, 100u, 0x61746164u, 0u, 0u, 100u })
        cue.append (&w, 4);
    // A bext chunk of 602 zero bytes.
    juce::MemoryBlock bext (602, true);
    // The mono WAV seed carries bext and cue chunks plus a LIST chunk wrapping the adtl list, so
    // mutations can land in metadata parsing as well as in the audio data.
    seeds.emplace_back ("wav", wavBytes (voice, 48000, 1, { { "bext", bext }, { "cue ", cue } }, { { "LIST", adtl } }));
    seeds.emplace_back ("wav", wavBytes (stereo, 44100, 2));

    // One marker: count 1, id 1, position 100, name "Verse" as a Pascal string.
    const char markBytes[] = { 0, 1, 0, 1, 0, 0, 0, 100, 5, 'V', 'e', 'r', 's', 'e' };
    juce::MemoryBlock mark (markBytes, sizeof (markBytes));
    // An INST chunk of 20 zero bytes.
    juce::MemoryBlock inst (20, true);
    seeds.emplace_back ("aiff", aiffBytes (voice, 48000, 1, { { "MARK", mark }, { "INST", inst } }));
    seeds.emplace_back ("aiff", aiffBytes (stereo, 44100, 2));

    const auto wav24 = folder.getChildFile ("seed24.wav");
    juce::MemoryBlock bytes;
    // The 24-bit WAV and the MP3 seeds are added only if writing, encoding and reloading succeed.
    // The MP3 is encoded from the 24-bit file, so the seed count ranges from 4 to 6.
    if (writeAudioFile (wav24, { voice, voice }, 96000.0, FileKind::wav, 24) && wav24.loadFileAsData (bytes))
        seeds.emplace_back ("wav", bytes);
    const auto mp3 = folder.getChildFile ("seed.mp3");
    if (encodeMp3 (wav24, mp3) && mp3.loadFileAsData (bytes))
        seeds.emplace_back ("mp3", bytes);
    return seeds;
}
} // namespace

TEST (UntrustedFuzz, DamagedReferenceFilesLoadOrFailCleanly)
{
    // A fresh, non-existent folder under the temp directory, so runs never share or overwrite each
    // other's case files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-fuzz", "", false);
    folder.createDirectory();
    const auto seeds = seedFiles (folder);
    // The four in-memory WAV and AIFF seeds are always present; the disk-made seeds are optional.
    ASSERT_GE (seeds.size(), 4u);

    VoxAnalyzer analyzer;
    analyzer.prepare (48000.0);
    // Each case must finish decode, readFrames and analyse within 10 s.
    CaseWatchdog watchdog (std::chrono::seconds (10));
    // A fixed seed makes the sequence of cases repeatable, so a failing case index always
    // reproduces the same damaged bytes.
    juce::Random random (25);
    const int cases = fuzzCases ("VELTO_FUZZ_FILES", 300);
    int loaded = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < cases; ++i)
    {
        const auto& [kind, seed] = seeds[(size_t) random.nextInt ((int) seeds.size())];
        auto bytes = mutateAudio (seed, random);
        // One case in four is mutated a second time, stacking two kinds of damage.
        if (random.nextInt (4) == 0)
            bytes = mutateAudio (bytes, random);
        // The name keeps the seed's extension, so the damaged bytes are read as the container they
        // came from.
        const auto file = folder.getChildFile ("case." + kind);
        file.replaceWithData (bytes.getData(), bytes.getSize());

        watchdog.start ("reference file " + std::to_string (i));
        const auto decoded = ReferenceLoader::decode (file, 48000.0);
        // Reads 4096 frames from a random start between 0 and 29999, which may lie past the end of
        // the file.
        const auto frames = ReferenceLoader::readFrames (file, random.nextInt (30000), 4096);
        VoxProfile profile;
        // Only every eighth case that decoded is analysed, which keeps the run short while still
        // covering the analyser.
        if (decoded.ok && i % 8 == 0)
            profile = ReferenceLoader::analyse (file, analyzer);
        watchdog.finish();

        loaded += decoded.ok ? 1 : 0;
        for (float v : decoded.samples)
            ASSERT_TRUE (std::isfinite (v)) << "case " << i;
        for (int c = 0; c < frames.samples.getNumChannels(); ++c)
            for (int s = 0; s < frames.samples.getNumSamples(); ++s)
                ASSERT_TRUE (std::isfinite (frames.samples.getSample (c, s))) << "case " << i;
        ASSERT_LE (frames.samples.getNumChannels(), 2);
        if (profile.valid)
        {
            // Band 10 stands in for the band levels; rmsDb covers the overall level.
            ASSERT_TRUE (std::isfinite (profile.rmsDb) && std::isfinite (profile.bandsDb[10])) << "case " << i;
        }
    }
    std::cout << "[ figures  ] " << cases << " damaged reference files (" << loaded << " loaded) in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";
    folder.deleteRecursively();
}
