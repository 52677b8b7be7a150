#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "analysis/AdaptEngine.h"
#include "analysis/ReferenceLoader.h"
#include "processing/MatchEQModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/StateFixtures.h"
#include "tests/support/UntrustedFiles.h"

using namespace velto::test;

namespace
{
double msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

struct TempFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-untrusted", "", false);
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File write (const char* name, const juce::MemoryBlock& bytes) const
    {
        const auto file = dir.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};

// Everything a failed load must leave alone: every parameter and the four match deltas.
struct Snapshot
{
    std::vector<float> values;
    float deltas[4] {};

    explicit Snapshot (VeltoAudioProcessor& p)
    {
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        auto& e = p.adaptEngine;
        deltas[0] = e.matchLev.load(); deltas[1] = e.matchDs.load(); deltas[2] = e.matchAir.load(); deltas[3] = e.matchOut.load();
    }
    bool operator== (const Snapshot& o) const
    {
        return values == o.values && std::memcmp (deltas, o.deltas, sizeof (deltas)) == 0;
    }
};

// A gate that readers wait at until the test opens it.
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0, closedReaders = 0;

    void wait()
    {
        std::unique_lock<std::mutex> l (lock);
        ++waiting;
        changed.notify_all();
        changed.wait (l, [this] { return open; });
    }
    void release()
    {
        { const std::lock_guard<std::mutex> l (lock); open = true; }
        changed.notify_all();
    }
    // Waits (at most a generous bound) until the condition holds.
    bool waitUntil (const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::seconds (10), condition);
    }
};

// A reader whose every read stalls until the gate opens, like a file on a network drive that went
// away; then it fails.
class StallingReader final : public ReferenceReader
{
public:
    explicit StallingReader (std::shared_ptr<Gate> g) : gate (std::move (g))
    {
        sampleRate = 48000.0;
        numChannels = 1;
        lengthInFrames = 96000;
    }
    ~StallingReader() override
    {
        { const std::lock_guard<std::mutex> l (gate->lock); ++gate->closedReaders; }
        gate->changed.notify_all();
    }
    int read (float*, juce::int64, int) override
    {
        gate->wait();
        return -1;
    }

private:
    std::shared_ptr<Gate> gate;
};

// Files named "stall*" stall; every other file is read by the platform's reader.
ReferenceReaderFactory stallingFactory (std::shared_ptr<Gate> gate)
{
    return [gate] (const juce::File& f) -> std::unique_ptr<ReferenceReader>
    {
        if (f.getFileName().startsWith ("stall"))
            return std::make_unique<StallingReader> (gate);
        return ReferenceReader::open (f);
    };
}
} // namespace

// ---- files that hung, exhausted or crashed the framework's readers --------------------------

TEST (UntrustedReference, FilesThatBrokeTheOldReadersLoadOrFailWithinASecondAndMoveNothingOnFailure)
{
    TempFolder folder;
    auto processor = makeProcessor (2, 48000.0);
    auto& engine = processor->adaptEngine;
    juce::uint32 now = 1000;
    engine.clock = [&] { return now; };
    {
        const juce::ScopedLock sl (engine.profileLock);
        engine.voice = goldenVoice();   // so that a loaded reference is matched
    }
    const auto good = folder.write ("good.wav", wavBytes (voiceLike (48000.0, 1.0), 48000, 1));
    const auto settle = [&]
    {
        EXPECT_TRUE (runMessagesUntil ([&] { return engine.refState.load() != ReferenceState::Analysing; }, 20000));
        now += 400;
        engine.timerCallback();
        return engine.refState.load();
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "WAV whose marker list runs past its end", wavWithCutMarkers() },
        { "AIFF with a sample size of 0x7FFF", aiffWithHugeSampleSize() },
        { "WAV with a 2 GB bext chunk", wavWithHugeChunk ("bext") },
        { "WAV with a 2 GB smpl chunk", wavWithHugeChunk ("smpl") },
        { "WAV with a 2 GB inst chunk", wavWithHugeChunk ("inst") },
        { "WAV with a 2 GB cue chunk", wavWithHugeChunk ("cue ") },
        { "AIFF with a 2 GB INST chunk", aiffWithHugeInstrument() },
        { "AIFF with 65,535 missing markers", aiffWithMissingMarkers() },
    };
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        const auto file = folder.write ("case.bin", bytes);

        const auto t0 = std::chrono::steady_clock::now();
        const auto decoded = ReferenceLoader::decode (file, 48000.0);
        EXPECT_LT (msSince (t0), 1000.0);
        for (float v : decoded.samples)
            ASSERT_TRUE (std::isfinite (v));

        engine.loadReference (good);
        ASSERT_EQ (settle(), ReferenceState::Loaded);
        const Snapshot before (*processor);
        const auto t1 = std::chrono::steady_clock::now();
        engine.loadReference (file);
        EXPECT_LT (msSince (t1), 1000.0);   // the message thread never waits for the file
        const auto state = settle();
        EXPECT_LT (msSince (t1), 1000.0 + 400.0);
        std::cout << "[ figures  ] " << what << ": " << (state == ReferenceState::Loaded ? "loaded" : "failed")
                  << " in " << msSince (t1) << " ms\n";
        if (state == ReferenceState::Failed)
        {
            EXPECT_TRUE (Snapshot (*processor) == before);
            EXPECT_FALSE (processor->matchStage->targets.isValid());
        }
        else
        {
            EXPECT_EQ (state, ReferenceState::Loaded);
            const juce::ScopedLock sl (engine.profileLock);
            EXPECT_TRUE (MatchEngine::isFinite (engine.reference));
        }
    }
}

TEST (UntrustedReference, ASplicedMp3StreamLoadsOrFailsWithinASecond)
{
    TempFolder folder;
    const double rate = 44100.0;
    const auto left = voiceLike (rate, 3.0, 150.0);
    const auto right = voiceLike (rate, 3.0, 230.0, 11);
    const auto wav = folder.dir.getChildFile ("stereo.wav");
    const auto mp3 = folder.dir.getChildFile ("stereo.mp3");
    ASSERT_TRUE (writeAudioFile (wav, { left, right }, rate));
    if (! encodeMp3 (wav, mp3))
        GTEST_SKIP() << lameUnavailable;
    juce::MemoryBlock stream;
    ASSERT_TRUE (mp3.loadFileAsData (stream));

    juce::Random random (88);
    int loaded = 0;
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE (i);
        const auto file = folder.write ("spliced.mp3", splice (stream, random));
        const auto t0 = std::chrono::steady_clock::now();
        const auto decoded = ReferenceLoader::decode (file, 48000.0);
        EXPECT_LT (msSince (t0), 1000.0);
        loaded += decoded.ok ? 1 : 0;
        for (float v : decoded.samples)
            ASSERT_TRUE (std::isfinite (v));
    }
    std::cout << "[ figures  ] spliced MP3 streams decoded: " << loaded << " of 40\n";
}

TEST (UntrustedReference, OnlyTheAcceptedContainersAreRead)
{
    TempFolder folder;
    const double rate = 48000.0;
    const auto wav = folder.dir.getChildFile ("voice.wav");
    ASSERT_TRUE (writeAudioFile (wav, { voiceLike (rate, 1.0) }, rate));
    EXPECT_NE (ReferenceReader::open (wav), nullptr);

    // A FLAC file: sound audio, but not a container a reference comes in.
    const auto flac = folder.dir.getChildFile ("voice.flac");
    juce::ChildProcess sox;
    if (! (sox.start (juce::StringArray { "sox", wav.getFullPathName(), flac.getFullPathName() }, 0)
           && sox.waitForProcessToFinish (20000) && sox.getExitCode() == 0))
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ (ReferenceReader::open (flac), nullptr);
    EXPECT_FALSE (ReferenceLoader::decode (flac, rate).ok);
}

// ---- what a view reads ------------------------------------------------------------------------

TEST (UntrustedReference, ReadFramesGivesAtMostTwoChannelsAndStopsAtTheEnd)
{
    TempFolder folder;
    const double rate = 44100.0;
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < 3; ++c)
        channels.push_back (sine (300.0 * (c + 1), rate, 4410, 0.25f * (float) (c + 1)));
    const auto file = folder.dir.getChildFile ("three.wav");
    ASSERT_TRUE (writeAudioFile (file, channels, rate));

    const auto middle = ReferenceLoader::readFrames (file, 1000, 500);
    ASSERT_TRUE (middle.ok);
    EXPECT_EQ (middle.sampleRate, rate);
    EXPECT_EQ (middle.lengthInFrames, 4410);
    ASSERT_EQ (middle.samples.getNumChannels(), 2);
    ASSERT_EQ (middle.samples.getNumSamples(), 500);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 500; i += 37)
            EXPECT_NEAR (middle.samples.getSample (c, i), channels[(size_t) c][(size_t) (1000 + i)], 1.0 / 32768.0);

    // Near the end: what is there.
    const auto tail = ReferenceLoader::readFrames (file, 4400, 500);
    ASSERT_TRUE (tail.ok);
    EXPECT_EQ (tail.samples.getNumSamples(), 10);
    EXPECT_EQ (ReferenceLoader::readFrames (file, 5000, 500).samples.getNumSamples(), 0);

    // A file that no accepted reader takes.
    const auto text = folder.dir.getChildFile ("notes.wav");
    text.replaceWithText (juce::String::repeatedString ("not a sound. ", 500));
    EXPECT_FALSE (ReferenceLoader::readFrames (text, 0, 500).ok);
}

TEST (UntrustedReference, ACutFileGivesWhatItHoldsWithNothingMadeUp)
{
    // A download that stopped halfway: the samples that arrived, not silence in place of the rest.
    TempFolder folder;
    const auto whole = wavBytes (sine (440.0, 48000.0, 48000, 0.5f), 48000, 1);
    auto cut = whole;
    cut.setSize (44 + 2 * 30000);
    const auto cutFile = folder.write ("cut.wav", cut);

    // And a data chunk that says it is far longer than the file.
    auto lying = whole;
    putLittleEndian32 (lying, findChunk (lying, "data") + 4, 0x7ffffff0u);
    const auto longer = folder.write ("lying.wav", lying);

    for (const auto& [file, frames] : { std::pair { cutFile, 30000u }, std::pair { longer, 48000u } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto decoded = ReferenceLoader::decode (file, 48000.0);
        ASSERT_TRUE (decoded.ok);
        EXPECT_EQ (decoded.samples.size(), frames);
        EXPECT_NEAR (toneAmplitude (decoded.samples.data() + frames - 1000, 1000, 440.0, 48000.0), 0.5, 0.01);
    }
}

// ---- a read that never returns ------------------------------------------------------------------

namespace
{
// A processor whose engine reads files named "stall*" through a reader that stalls.
struct StallFixture
{
    TempFolder folder;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<VeltoAudioProcessor> processor = makeProcessor (2, 48000.0);
    AdaptEngine& engine = processor->adaptEngine;
    const juce::File stalled = folder.write ("stall.wav", wavBytes (voiceLike (48000.0, 1.0), 48000, 1));
    const juce::File good = folder.write ("good.wav", wavBytes (voiceLike (48000.0, 1.0), 48000, 1));

    StallFixture() { engine.openReader = stallingFactory (gate); }
    ~StallFixture() { gate->release(); }

    // Starts a load of the stalling file and waits until its read (the n-th so far) stalls.
    bool loadStalled (int n)
    {
        engine.loadReference (stalled);
        return gate->waitUntil ([&] { return gate->waiting == n; });
    }
};
} // namespace

TEST (UntrustedReference, AStalledReadBlocksNeitherTheNextLoadNorARestoreNorClosing)
{
    StallFixture f;
    auto& engine = f.engine;
    ASSERT_TRUE (f.loadStalled (1));
    EXPECT_EQ (engine.refState.load(), ReferenceState::Analysing);

    // A second drop: returns at once, and its file loads while the first still stalls.
    auto t0 = std::chrono::steady_clock::now();
    engine.loadReference (f.good);
    EXPECT_LT (msSince (t0), 1000.0);
    ASSERT_TRUE (runMessagesUntil ([&] { return engine.refState.load() != ReferenceState::Analysing; }, 20000));
    EXPECT_EQ (engine.refState.load(), ReferenceState::Loaded);
    EXPECT_EQ (engine.getReferencePath(), f.good.getFullPathName());
    EXPECT_EQ (engine.loadsRunning(), 1);

    // Another stalled load, then a restore and a clear: neither waits for it.
    ASSERT_TRUE (f.loadStalled (2));
    const auto saved = saveState (*f.processor);
    t0 = std::chrono::steady_clock::now();
    restoreState (*f.processor, saved);
    engine.clearReference();
    EXPECT_LT (msSince (t0), 1000.0);
    EXPECT_EQ (engine.refState.load(), ReferenceState::None);

    // Closing while three reads stall returns promptly.
    ASSERT_TRUE (f.loadStalled (3));
    t0 = std::chrono::steady_clock::now();
    f.processor.reset();
    EXPECT_LT (msSince (t0), 1000.0);

    // The reads come back long after: the workers end on their own, touching nothing that is gone
    // (the sanitizer build checks that) and posting nothing.
    f.gate->release();
    EXPECT_TRUE (f.gate->waitUntil ([&] { return f.gate->closedReaders == 3; }));
    dispatchPendingMessages();
}

TEST (UntrustedReference, ASupersededStalledLoadEndsOnItsOwnOnceItsReadReturns)
{
    StallFixture f;
    ASSERT_TRUE (f.loadStalled (1));
    f.engine.clearReference();
    f.gate->release();
    ASSERT_TRUE (f.gate->waitUntil ([&] { return f.gate->closedReaders == 1; }));
    ASSERT_TRUE (runMessagesUntil ([&] { return f.engine.loadsRunning() == 0; }, 10000));
    dispatchPendingMessages();
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::None);
    EXPECT_TRUE (f.engine.getReferencePath().isEmpty());
}
