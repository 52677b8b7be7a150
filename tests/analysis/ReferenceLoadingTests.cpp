/*
 * Tests for reference files: ReferenceLoader picks a 30-second excerpt, resamples it and reads
 * WAV, AIFF and MP3, while AdaptEngine loads a reference, matches it against the voice profile and
 * writes the result into four parameters and the MatchEQ targets. MatchFixture drives the engine
 * with a clock the test sets by hand. Its load() waits on the message loop until the state leaves
 * Analysing, then moves the clock 400 ms and runs one timer tick so parameter glides reach their
 * end values. Other tests check that failed loads move nothing, that the latest load or clear wins
 * over earlier ones, and that the audio thread stays finite while references change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include "analysis/AdaptEngine.h"
#include "analysis/ReferenceLoader.h"
#include "processing/MatchEQModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Profiles.h"

using namespace velto::test;

namespace
{
struct TempFolder
{
    // Each instance gets its own new folder, and the destructor deletes it with everything in it,
    // including the pipe made below.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-reference", "", false);
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    // Only builds the path; the file need not exist.
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
};

std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

double levelDb (const std::vector<float>& x, size_t from, size_t count, double hz, double rate)
{
    // Measures the amplitude of the tone at hz over count samples from from, in dB with a -200 dB
    // floor so silence gives a finite number. For example, amplitude 0.5 gives -6.02 dB.
    return juce::Decibels::gainToDecibels (toneAmplitude (x.data() + from, (int) count, hz, rate), -200.0);
}

// A processor prepared at 48 kHz; its engine on a clock the test moves.
struct MatchFixture
{
    std::unique_ptr<VeltoAudioProcessor> processor = makeProcessor (2, 48000.0);
    AdaptEngine& engine = processor->adaptEngine;
    // Milliseconds returned by the engine's clock; tests move it forward by hand.
    juce::uint32 now = 1000;

    // The clock reads now through this, so the fixture must stay where it was built.
    MatchFixture() { engine.clock = [this] { return now; }; }

    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }
    const MatchEQModule::MatchTargets& targets() const { return processor->matchStage->targets; }

    // A 400 ms step and a single tick are enough for the glides to finish, which the exact
    // parameter checks after each load depend on.
    void finishGlides()
    {
        now += 400;
        engine.timerCallback();
    }

    ReferenceState load (const juce::File& file)
    {
        engine.loadReference (file);
        // The result reaches the engine through the message loop, so messages must be run here;
        // the wait allows up to 60 s.
        EXPECT_TRUE (runMessagesUntil ([this] { return engine.refState.load() != ReferenceState::Analysing; }, 60000));
        finishGlides();
        return engine.refState.load();
    }

    void setVoice (const VoxProfile& p)
    {
        // profileLock guards voice and reference, which the engine also touches when a load result
        // arrives.
        const juce::ScopedLock sl (engine.profileLock);
        engine.voice = p;
    }

    VoxProfile reference() const
    {
        const juce::ScopedLock sl (engine.profileLock);
        return engine.reference;
    }

    std::map<std::string, float> corrected() const
    {
        std::map<std::string, float> v;
        // The four parameters a match adds its corrections to.
        for (const char* id : { "lev_amount", "ds_amount", "air_gain", "out_gain" })
            v[id] = value (id);
        return v;
    }
};

// A voice whose match against the reference files below moves every corrected parameter.
VoxProfile dullDynamicVoice()
{
    // Pitch, sibilance, crest and level below are set so that a match against the voice-like files
    // moves leveller, de-esser, air and output gain away from their defaults.
    auto p = velto::test::makeProfile (-35.0f, 0.0f, 8, 2.0f);
    p.pitchMeanHz = 150.0f;
    p.sibilanceRatio = 0.3f;
    p.crestFactorDb = 22.0f;
    p.rmsDb = -30.0f;
    p.noiseFloorDb = -70.0f;
    return p;
}

juce::File writeVoiceFile (const TempFolder& folder, const char* name, double rate, double seconds, double f0 = 180.0)
{
    const auto file = folder / name;
    // Writes one channel of voice-like audio at the given rate, length and pitch.
    EXPECT_TRUE (writeAudioFile (file, { voiceLike (rate, seconds, f0) }, rate));
    return file;
}
} // namespace

// ---- reading files ---------------------------------------------------------------------------

TEST (ReferenceLoader, ALongFileIsReadFromItsMiddleThirtySeconds)
{
    // Two minutes at 8 kHz: a 1 kHz tone from 45 s to 75 s, a 300 Hz tone around it.
    TempFolder folder;
    const double rate = 8000.0;
    const auto outside = [&] (double seconds) { return sine (300.0, rate, (int) (seconds * rate), 0.5f); };
    const auto file = folder / "long.wav";
    // 45 s + 30 s + 45 s = 120 s, so the middle 30 seconds are exactly the 1 kHz part.
    ASSERT_TRUE (writeAudioFile (file, { concat ({ outside (45.0), sine (1000.0, rate, (int) (30 * rate), 0.5f), outside (45.0) }) }, rate));

    const auto decoded = ReferenceLoader::decode (file, rate);
    ASSERT_TRUE (decoded.ok);
    // The excerpt is 30 s × 8000 = 240000 samples.
    ASSERT_EQ (decoded.samples.size(), (size_t) (30 * rate));
    const size_t edge = 800;   // 0.1 s at each end of the excerpt
    for (size_t from : { (size_t) 0, decoded.samples.size() - edge })
    {
        // A 0.5 amplitude is -6.02 dB. Pure 1 kHz at both ends, with no 300 Hz, shows the cut
        // falls on 45 s and 75 s.
        EXPECT_NEAR (levelDb (decoded.samples, from, edge, 1000.0, rate), -6.02, 0.1);
        EXPECT_LT (levelDb (decoded.samples, from, edge, 300.0, rate), -60.0);
    }

    // 59 seconds is read whole.
    const auto shorter = folder / "59s.wav";
    ASSERT_TRUE (writeAudioFile (shorter, { sine (300.0, rate, (int) (59 * rate), 0.5f) }, rate));
    // Just under a minute, the file is kept whole rather than cut to 30 s.
    EXPECT_EQ (ReferenceLoader::decode (shorter, rate).samples.size(), (size_t) (59 * rate));
}

TEST (ReferenceLoader, FilesAtOtherRatesAreResampledToTheAnalysisRate)
{
    TempFolder folder;
    // 44.1 kHz at 48 kHz: upsampled (no filter), one second stays one second.
    const auto slow = folder / "44k.wav";
    ASSERT_TRUE (writeAudioFile (slow, { sine (1000.0, 44100.0, 44100, 0.5f) }, 44100.0));
    const auto up = ReferenceLoader::decode (slow, 48000.0);
    ASSERT_TRUE (up.ok);
    EXPECT_EQ (up.samples.size(), 48000u);
    // Skips 0.1 s at each end (4800 samples) and measures 0.8 s (38400 samples), away from any
    // resampling edge effects.
    EXPECT_NEAR (levelDb (up.samples, 4800, 38400, 1000.0, 48000.0), -6.02, 0.05);

    // 96 kHz at 48 kHz: low-passed at 21.6 kHz first, so a 40 kHz tone does not fold down to 8 kHz.
    const auto fast = folder / "96k.wav";
    std::vector<float> mix (96000);
    // 0.4 amplitude each, so the 1 kHz tone should read 20·log10 0.4 ≈ -7.96 dB after filtering.
    const auto low = sine (1000.0, 96000.0, 96000, 0.4f), high = sine (40000.0, 96000.0, 96000, 0.4f);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = low[i] + high[i];
    ASSERT_TRUE (writeAudioFile (fast, { mix }, 96000.0));
    const auto down = ReferenceLoader::decode (fast, 48000.0);
    ASSERT_TRUE (down.ok);
    EXPECT_EQ (down.samples.size(), 48000u);
    EXPECT_NEAR (levelDb (down.samples, 4800, 38400, 1000.0, 48000.0), -7.96, 0.1);
    // Without the low-pass, 40 kHz would alias to 48 − 40 = 8 kHz; the test requires it at least
    // 40 dB under the 1 kHz tone.
    EXPECT_LT (levelDb (down.samples, 4800, 38400, 8000.0, 48000.0), -7.96 - 40.0);
}

TEST (ReferenceLoader, WavAiffAndMp3AllLoad)
{
    TempFolder folder;
    const double rate = 44100.0;
    const auto left = voiceLike (rate, 3.0);
    std::vector<float> right (left.size());
    // The right channel is the left one at half level, so the mono mix is 0.75 of the left.
    for (size_t i = 0; i < left.size(); ++i)
        right[i] = 0.5f * left[i];
    const auto wav = folder / "voice.wav", aiff = folder / "voice.aiff", mp3 = folder / "voice.mp3";
    ASSERT_TRUE (writeAudioFile (wav, { left, right }, rate, FileKind::wav));
    ASSERT_TRUE (writeAudioFile (aiff, { left, right }, rate, FileKind::aiff));

    VoxAnalyzer analyzer;
    analyzer.prepare (48000.0);
    const auto fromWav = ReferenceLoader::analyse (wav, analyzer);
    const auto fromAiff = ReferenceLoader::analyse (aiff, analyzer);
    ASSERT_TRUE (fromWav.valid);
    ASSERT_TRUE (fromAiff.valid);
    // The same samples in another container.
    for (int i = 0; i < VoxProfile::numBands; ++i)
        EXPECT_EQ (fromWav.bandsDb[i], fromAiff.bandsDb[i]) << i;
    // Mono is the mean of the channels: 0.75 of the left one.
    EXPECT_NEAR (fromWav.rmsDb, rmsDb (left.data(), (int) left.size()) + 20.0 * std::log10 (0.75), 1.5);

    if (! encodeMp3 (wav, mp3))
        GTEST_SKIP() << lameUnavailable;
    const auto fromMp3 = ReferenceLoader::analyse (mp3, analyzer);
    ASSERT_TRUE (fromMp3.valid);
    EXPECT_NEAR (fromMp3.rmsDb, fromWav.rmsDb, 0.5f);
    for (int i = 6; i <= 22; ++i)   // 100 Hz to 12 kHz, where the encoder keeps the signal
        EXPECT_NEAR (fromMp3.bandsDb[i], fromWav.bandsDb[i], 1.5f) << i;
}

// ---- the engine: load, match, clear ----------------------------------------------------------

TEST (ReferenceMatching, AReferenceBeforeAnyListeningPassMovesNothing)
{
    TempFolder folder;
    MatchFixture f;
    const auto before = f.corrected();
    const auto file = writeVoiceFile (folder, "ref.wav", 48000.0, 2.0);

    // No voice profile has been set, so there is nothing to match against.
    f.engine.loadReference (file);
    // loadReference returns at once in Analysing with the path already recorded; the work
    // continues elsewhere.
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::Analysing);
    EXPECT_EQ (f.engine.getReferencePath(), file.getFullPathName());
    ASSERT_TRUE (runMessagesUntil ([&] { return f.engine.refState.load() != ReferenceState::Analysing; }));
    f.finishGlides();

    EXPECT_EQ (f.engine.refState.load(), ReferenceState::Loaded);
    EXPECT_TRUE (f.reference().valid);
    // Without a listening pass the reference is stored but nothing is corrected, and both match
    // deltas stay zero.
    EXPECT_EQ (f.corrected(), before);
    EXPECT_FALSE (f.targets().isValid());
    EXPECT_EQ (f.engine.matchLev.load(), 0.0f);
    EXPECT_EQ (f.engine.matchOut.load(), 0.0f);
}

TEST (ReferenceMatching, MatchingMovesTheCorrectionsOnceAndClearingKeepsThem)
{
    TempFolder folder;
    MatchFixture f;
    const auto voice = dullDynamicVoice();
    f.setVoice (voice);
    const auto file = writeVoiceFile (folder, "ref.wav", 48000.0, 2.0);
    ASSERT_EQ (f.load (file), ReferenceState::Loaded);

    // The expected match is computed directly from the same two profiles the engine holds.
    const auto expected = MatchEngine::compute (voice, f.reference());
    ASSERT_TRUE (expected.valid);
    // Every correction moves from the parameter's default (air from 0 can only rise).
    ASSERT_GT (expected.levDelta, 0.0f);
    ASSERT_GT (expected.dsDelta, 0.0f);
    ASSERT_GT (expected.outDelta, 0.0f);
    EXPECT_NEAR (f.value ("lev_amount"), expected.levDelta, 1e-4f);
    EXPECT_NEAR (f.value ("ds_amount"), expected.dsDelta, 1e-4f);
    // Air starts at 0 and is not lowered below it, so a negative delta gives 0.
    EXPECT_NEAR (f.value ("air_gain"), std::max (0.0f, expected.airDelta), 1e-4f);
    EXPECT_NEAR (f.value ("out_gain"), expected.outDelta, 1e-4f);
    ASSERT_TRUE (f.targets().isValid());
    for (int j = 0; j < MatchEQModule::numBands; ++j)
    {
        EXPECT_EQ (f.targets().freq[j].load(), expected.eqFreqHz[j]);
        EXPECT_EQ (f.targets().gainDb[j].load(), expected.eqGainDb[j]);
    }

    // The same match again: the previous corrections come out before the new ones go in.
    const auto matched = f.corrected();
    // Applying the same match twice must not stack: the old deltas are subtracted before the new
    // ones are added, leaving each parameter where it was.
    f.engine.applyMatch();
    f.finishGlides();
    EXPECT_EQ (f.corrected(), matched);

    // Clearing silences the bands (their frequencies stay) and leaves parameters and deltas alone.
    const int counter = f.targets().changeCount();
    f.engine.clearReference();
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::None);
    EXPECT_TRUE (f.engine.getReferencePath().isEmpty());
    EXPECT_FALSE (f.reference().valid);
    EXPECT_FALSE (f.targets().isValid());
    EXPECT_EQ (f.targets().changeCount(), counter + 1);
    for (int j = 0; j < MatchEQModule::numBands; ++j)
    {
        EXPECT_EQ (f.targets().gainDb[j].load(), 0.0f);
        EXPECT_EQ (f.targets().freq[j].load(), expected.eqFreqHz[j]);
    }
    // Clearing keeps the parameters and the stored deltas as they are.
    EXPECT_EQ (f.corrected(), matched);
    EXPECT_EQ (f.engine.matchLev.load(), expected.levDelta);
    EXPECT_EQ (f.engine.matchOut.load(), expected.outDelta);
}

TEST (ReferenceMatching, AListeningPassInMatchModeAppliesTheLoadedReference)
{
    TempFolder folder;
    MatchFixture f;
    // Mode 1 is the mode in which a listening pass applies the loaded reference.
    setParam (*f.processor, "mode", 1.0f);
    ASSERT_EQ (f.load (writeVoiceFile (folder, "ref.wav", 48000.0, 2.0)), ReferenceState::Loaded);
    // Still no voice profile, so loading alone leaves the targets invalid.
    EXPECT_FALSE (f.targets().isValid());

    const auto voice = dullDynamicVoice();
    f.engine.startListening();
    // Moving the clock 9 s and ticking ends listening; the engine is then Analysing and waits for
    // adaptToProfile.
    f.now += 9000;
    f.engine.timerCallback();
    ASSERT_EQ (f.engine.state.load(), ListenState::Analysing);
    f.engine.adaptToProfile (voice);
    f.finishGlides();

    const auto expected = MatchEngine::compute (voice, f.reference());
    EXPECT_TRUE (f.targets().isValid());
    // The adapted leveller (crest 22 dB: 60, clamped) plus the match's correction.
    EXPECT_NEAR (f.value ("lev_amount"), juce::jlimit (0.0f, 80.0f, 60.0f + expected.levDelta), 1e-3f);
    EXPECT_NEAR (f.value ("out_gain"), expected.outDelta, 1e-3f);
}

TEST (ReferenceMatching, BadFilesFailAndMoveNothing)
{
    TempFolder folder;
    MatchFixture f;
    f.setVoice (dullDynamicVoice());
    const auto good = writeVoiceFile (folder, "good.wav", 48000.0, 2.0);
    ASSERT_EQ (f.load (good), ReferenceState::Loaded);
    const auto matched = f.corrected();

    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    // Offsets of the fmt and data chunk IDs. In the standard WAV layout, +10 is the channel count,
    // +12 the sample rate, +20 the block align, and data+4 the data length.
    const int fmt = findChunk (goodBytes, "fmt ");
    const int data = findChunk (goodBytes, "data");
    ASSERT_GT (fmt, 0);
    ASSERT_GT (data, 0);
    // Copies the good file's bytes, applies one change and writes the result under a new name.
    auto patched = [&] (const char* name, std::function<void (juce::MemoryBlock&)> change)
    {
        auto bytes = goodBytes;
        change (bytes);
        const auto file = folder / name;
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };

    std::vector<std::pair<const char*, juce::File>> bad;
    bad.emplace_back ("too short", writeVoiceFile (folder, "short.wav", 48000.0, 0.3));
    const auto empty = folder / "empty.wav";
    empty.create();
    bad.emplace_back ("empty", empty);
    // Cut 4 bytes before the data chunk ID, so the header ends early.
    bad.emplace_back ("header cut short", patched ("cut-header.wav", [&] (juce::MemoryBlock& b) { b.setSize ((size_t) data - 4); }));
    bad.emplace_back ("data cut short", patched ("cut-data.wav", [&] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); }));
    const auto text = folder / "notes.wav";
    text.replaceWithText (juce::String::repeatedString ("not a sound at all. ", 5000));
    bad.emplace_back ("not audio", text);
    bad.emplace_back ("rate of 1 Hz", patched ("rate1.wav", [&] (juce::MemoryBlock& b) { putLittleEndian32 (b, fmt + 12, 1); }));
    bad.emplace_back ("rate of 2 GHz", patched ("rate2g.wav", [&] (juce::MemoryBlock& b) { putLittleEndian32 (b, fmt + 12, 2000000000u); }));
    bad.emplace_back ("200 channels", patched ("channels.wav", [&] (juce::MemoryBlock& b) {
        putLittleEndian16 (b, fmt + 10, 200);
        // Block align 400 is 200 channels of 2 bytes, so only the channel count is out of range.
        putLittleEndian16 (b, fmt + 20, 400);
    }));
    bad.emplace_back ("data longer than the file", patched ("length.wav", [&] (juce::MemoryBlock& b) { putLittleEndian32 (b, data + 4, 0x7ffffff0u); }));
    bad.emplace_back ("a folder", folder.dir);
    bad.emplace_back ("no such file", folder / "missing.wav");
    const auto pipe = folder / "pipe.wav";
    // Opening a FIFO for reading blocks until a writer opens it, and none ever does.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    bad.emplace_back ("a pipe (would block a reader forever)", pipe);

    for (const auto& [what, file] : bad)
    {
        SCOPED_TRACE (what);
        // Each case starts from a good, matched reference, so a failure has valid targets to undo.
        ASSERT_EQ (f.load (good), ReferenceState::Loaded);
        ASSERT_TRUE (f.targets().isValid());
        EXPECT_EQ (f.load (file), ReferenceState::Failed);
        // The failed file's path stays recorded, while the profile, full-mix flag and targets are
        // cleared.
        EXPECT_EQ (f.engine.getReferencePath(), file.getFullPathName());
        EXPECT_FALSE (f.reference().valid);
        EXPECT_FALSE (f.engine.refLooksLikeFullMix.load());
        EXPECT_FALSE (f.targets().isValid());
        for (int j = 0; j < MatchEQModule::numBands; ++j)
            EXPECT_EQ (f.targets().gainDb[j].load(), 0.0f);
        // Parameters stay exactly as the good match left them.
        EXPECT_EQ (f.corrected(), matched);
    }
}

// ---- superseded loads ------------------------------------------------------------------------

TEST (ReferenceMatching, TheLatestLoadClearOrRestoreWins)
{
    TempFolder folder;
    MatchFixture f;
    f.setVoice (dullDynamicVoice());
    // A: a minute at 96 kHz, stereo (filtered, resampled, then a long analysis); B: two seconds.
    const auto second = voiceLike (96000.0, 1.0, 120.0);
    std::vector<float> slowVoice;
    // Sixty copies of one second make a 60 s file, stereo at 96 kHz, so filtering, resampling and
    // analysis all take long.
    for (int i = 0; i < 60; ++i)
        slowVoice.insert (slowVoice.end(), second.begin(), second.end());
    const auto a = folder / "a.wav";
    ASSERT_TRUE (writeAudioFile (a, { slowVoice, slowVoice }, 96000.0));
    const auto b = writeVoiceFile (folder, "b.wav", 48000.0, 2.0, 250.0);
    VoxProfile expectedB;
    {
        VoxAnalyzer analyzer;
        analyzer.prepare (48000.0);
        // B's expected profile is computed in its own analyser, apart from the engine.
        expectedB = ReferenceLoader::analyse (b, analyzer);
    }
    ASSERT_TRUE (expectedB.valid);

    // How long A takes when left alone.
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ (f.load (a), ReferenceState::Loaded);
    const double wholeLoadMs = juce::Time::getMillisecondCounterHiRes() - t0;

    // B dropped while A analyses: the wait for A is short, and B's name, profile and match stay.
    f.engine.loadReference (a);
    juce::Thread::sleep (30);
    const auto t1 = juce::Time::getMillisecondCounterHiRes();
    f.engine.loadReference (b);
    const double joinMs = juce::Time::getMillisecondCounterHiRes() - t1;
    // Replacing A must cancel it rather than wait for it: the join must stay under 100 ms or a
    // quarter of A's full load time, whichever is larger.
    EXPECT_LT (joinMs, std::max (100.0, wholeLoadMs / 4.0)) << "a whole load of A takes " << wholeLoadMs << " ms";
    std::cout << "[ figures  ] whole load of a 60 s 96 kHz stereo file: " << wholeLoadMs << " ms; joining it when superseded: " << joinMs << " ms\n";

    ASSERT_TRUE (runMessagesUntil ([&] { return f.engine.refState.load() != ReferenceState::Analysing; }));
    // The predicate is never true, so this runs messages for the full span, long enough for a late
    // A result to arrive if one were coming.
    runMessagesUntil ([] { return false; }, (int) std::min (3000.0, wholeLoadMs + 100.0));
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::Loaded);
    EXPECT_EQ (f.engine.getReferencePath(), b.getFullPathName());
    EXPECT_NEAR (f.reference().pitchMeanHz, expectedB.pitchMeanHz, 1e-3f);
    const auto match = MatchEngine::compute (dullDynamicVoice(), expectedB);
    for (int j = 0; j < MatchEQModule::numBands; ++j)
        EXPECT_EQ (f.targets().gainDb[j].load(), match.eqGainDb[j]);

    // A clear during a load wins: no result arrives afterwards.
    f.engine.loadReference (a);
    juce::Thread::sleep (30);
    f.engine.clearReference();
    // Again runs messages for a whole load's time; no A result may show up after the clear.
    runMessagesUntil ([] { return false; }, (int) std::min (3000.0, wholeLoadMs + 100.0));
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::None);
    EXPECT_FALSE (f.reference().valid);
    EXPECT_TRUE (f.engine.getReferencePath().isEmpty());

    // A result already waiting in the message queue when the clear comes is dropped on arrival.
    f.engine.loadReference (b);
    // The test thread runs no messages during the sleep, so B's finished result sits in the queue
    // when the clear comes.
    juce::Thread::sleep (500);   // B (two seconds) is analysed long before this
    f.engine.clearReference();
    runMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::None);
    EXPECT_FALSE (f.reference().valid);
    EXPECT_FALSE (f.targets().isValid());

    // Destroying the engine while it loads returns promptly too.
    f.engine.loadReference (a);
    juce::Thread::sleep (30);
    const auto t2 = juce::Time::getMillisecondCounterHiRes();
    // Destroying the processor while A is loading must return within 150 ms or a quarter of a
    // load.
    f.processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t2, std::max (150.0, wholeLoadMs / 4.0));
    // Runs any messages still queued, so none carry over into later tests.
    dispatchPendingMessages();
}

// ---- threads ---------------------------------------------------------------------------------

TEST (ReferenceMatchingThreads, LoadsAndClearsWhileAudioRuns)
{
    // The message thread loads, clears and reloads references while the audio thread processes
    // and reads the match targets. Meant for the ThreadSanitizer build as much as for this one.
    TempFolder folder;
    MatchFixture f;
    setParam (*f.processor, "mode", 1.0f);
    f.setVoice (dullDynamicVoice());
    // Three different rates, so loads go through the resampling paths as well as the direct one.
    const juce::File files[] = { writeVoiceFile (folder, "one.wav", 48000.0, 1.0, 150.0),
                                 writeVoiceFile (folder, "two.wav", 44100.0, 1.0, 220.0),
                                 writeVoiceFile (folder, "three.wav", 96000.0, 1.0, 300.0) };

    // The audio thread sets finite to false if any processed block holds a non-finite sample.
    std::atomic<bool> running { true }, finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (5);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
            f.processor->processBlock (buffer, midi);
            if (! allFinite (buffer))
                finite = false;
        }
    });

    // Loads cycle through the three files; rounds 3, 7 and 11 clear at once, and each round runs
    // messages for 20, 35 or 50 ms.
    for (int round = 0; round < 12; ++round)
    {
        f.engine.loadReference (files[round % 3]);
        if (round % 4 == 3)
            f.engine.clearReference();
        runMessagesUntil ([] { return false; }, 20 + 15 * (round % 3));
        // Applies the match while a load may still be running, racing the audio thread's reads of
        // the targets.
        f.engine.applyMatch();
        (void) f.engine.getReferencePath();
    }
    f.engine.loadReference (files[0]);
    // The final load must finish within 30 s while audio keeps running.
    EXPECT_TRUE (runMessagesUntil ([&] { return f.engine.refState.load() == ReferenceState::Loaded; }, 30000));
    running = false;
    // The audio thread is joined before the checks, so nothing changes underneath them.
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (f.engine.getReferencePath(), files[0].getFullPathName());
    EXPECT_TRUE (f.targets().isValid());
}
