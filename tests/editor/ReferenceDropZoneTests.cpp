#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "analysis/AdaptEngine.h"
#include "editor/ReferenceDropZone.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/editor/EditorTestTools.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MessageLoop.h"

using namespace velto::test;

namespace
{
// A prepared processor (reference analysis runs at its rate), a zone at the layout's size whose
// timer the test ticks, and a folder for reference files.
struct ZoneFixture
{
    std::unique_ptr<VeltoAudioProcessor> processor = makeProcessor (2, 48000.0);
    AdaptEngine& engine = processor->adaptEngine;
    std::unique_ptr<ReferenceDropZone> zone;
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    explicit ZoneFixture (velto::WaveformPreviewer::Reader reader = {})
    {
        folder.createDirectory();
        zone = std::make_unique<ReferenceDropZone> (engine, std::move (reader));
        zone->stopTimer();
        zone->setSize (858, 38);
    }
    ~ZoneFixture() { folder.deleteRecursively(); }

    // A voice-like mono WAV of the given length and level.
    juce::File voiceFile (const char* name, float gain, double seconds = 3.0)
    {
        auto samples = voiceLike (48000.0, seconds);
        for (auto& s : samples)
            s *= gain;
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (writeAudioFile (file, { samples }, 48000.0));
        return file;
    }
    // Loads through the engine and waits for its worker's result.
    void load (const juce::File& file)
    {
        engine.loadReference (file);
        ASSERT_TRUE (runMessagesUntil ([&] { return engine.refState.load() == ReferenceState::Loaded; }, 20000));
    }
    bool waitForPeaks()
    {
        return runMessagesUntil ([&] { return ! zone->peaks.empty(); }, 10000);
    }
    float loudestPeak() const
    {
        float m = 0.0f;
        for (float p : zone->peaks)
            m = std::max (m, p);
        return m;
    }
};

// Dispatches whatever the previews posted, with the zone's own timer stopped.
void settle() { dispatchPendingMessages(); }
} // namespace

TEST (ReferenceDropZone, AudioExtensionsByTheLowerCasedName)
{
    const std::pair<const char*, bool> cases[] = {
        { "take.wav", true }, { "TAKE.WAV", true }, { "a.aif", true }, { "a.AIFF", true }, { "a.Mp3", true },
        { "a.flac", false }, { "a.wav.txt", false }, { "wav", false }, { "", false },
    };
    for (auto [name, accepted] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (ReferenceDropZone::hasAudioExtension (name), accepted);
    }
}

TEST (ReferenceDropZone, AMixedDropLoadsItsFirstAudioFile)
{
    ZoneFixture f;
    const juce::StringArray files { f.folder.getChildFile ("notes.txt").getFullPathName(),
                                    f.folder.getChildFile ("take.flac").getFullPathName(),
                                    f.folder.getChildFile ("lead.WAV").getFullPathName(),
                                    f.folder.getChildFile ("double.wav").getFullPathName() };
    EXPECT_TRUE (f.zone->isInterestedInFileDrag (files));
    EXPECT_FALSE (f.zone->isInterestedInFileDrag ({ "notes.txt", "take.flac" }));

    f.zone->fileDragEnter (files, 10, 10);
    EXPECT_TRUE (f.zone->dragOver);
    f.zone->filesDropped (files, 10, 10);
    EXPECT_FALSE (f.zone->dragOver);
    EXPECT_EQ (f.engine.getReferencePath(), files[2]);
    // The file does not exist: the engine reports a failure.
    EXPECT_TRUE (runMessagesUntil ([&] { return f.engine.refState.load() == ReferenceState::Failed; }));
}

TEST (ReferenceDropZone, ClicksByState)
{
    ZoneFixture f;
    int choosers = 0;
    f.zone->openChooser = [&] { ++choosers; };
    const int half = 19;

    struct Case { ReferenceState state; int x, y; int choosersAfter; bool cleared; };
    const Case cases[] = {
        { ReferenceState::None, 100, 10, 1, false },
        { ReferenceState::Failed, 100, 10, 2, false },
        { ReferenceState::Analysing, 100, 10, 2, false },
        { ReferenceState::Loaded, 100, 10, 2, false },                   // anywhere but the clear box
        { ReferenceState::Loaded, 858 - 4, half, 2, false },             // its right edge is outside
        { ReferenceState::Loaded, 858 - 20, half + 13, 2, false },       // and so is its bottom edge
        { ReferenceState::Loaded, 858 - 30, half - 13, 2, true },        // its top-left corner is inside
        { ReferenceState::Loaded, 858 - 5, half + 12, 2, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.state) + " at " + juce::String (c.x) + "," + juce::String (c.y));
        f.engine.refState = c.state;
        f.zone->mouseUp (mouseAt (*f.zone, (float) c.x, (float) c.y));
        EXPECT_EQ (choosers, c.choosersAfter);
        EXPECT_EQ (f.engine.refState.load() == ReferenceState::None && c.state == ReferenceState::Loaded, c.cleared);
    }
}

TEST (ReferenceDropZone, TheChoosersAnswerLoadsOnlyAnExistingFile)
{
    ZoneFixture f;
    f.zone->fileChosen (juce::File());                         // cancelled
    f.zone->fileChosen (f.folder);                             // a folder
    f.zone->fileChosen (f.folder.getChildFile ("gone.wav"));   // missing
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::None);
    const auto file = f.voiceFile ("chosen.wav", 0.5f);
    f.zone->fileChosen (file);
    EXPECT_EQ (f.engine.getReferencePath(), file.getFullPathName());
    EXPECT_TRUE (runMessagesUntil ([&] { return f.engine.refState.load() == ReferenceState::Loaded; }, 20000));
}

TEST (ReferenceDropZone, ALoadedReferenceShowsItsNameAndWaveformAndClearsOnTheMark)
{
    ZoneFixture f;
    const auto file = f.voiceFile ("lead vocal.wav", 0.8f);
    f.load (file);
    f.zone->timerCallback();
    EXPECT_EQ (f.zone->fileName, "lead vocal.wav");
    ASSERT_TRUE (f.waitForPeaks());
    EXPECT_EQ (f.zone->peaks.size(), (size_t) ReferenceDropZone::numPeaks);
    EXPECT_NEAR (f.loudestPeak(), 0.8f * 0.25f * 2.0f, 0.25f);   // the voice peaks near half scale

    f.zone->mouseUp (mouseAt (*f.zone, 858.0f - 17.0f, 19.0f));
    EXPECT_EQ (f.engine.refState.load(), ReferenceState::None);
    f.zone->timerCallback();
    EXPECT_TRUE (f.zone->fileName.isEmpty());
    EXPECT_TRUE (f.zone->peaks.empty());
}

// Mend: a reference replaced by one analysed between two polls goes Loaded to Loaded; the zone
// follows the engine's load counter, not only its state.
TEST (ReferenceDropZoneMends, AReferenceReplacedBetweenTwoPollsIsShown)
{
    ZoneFixture f;
    const auto first = f.voiceFile ("first.wav", 0.9f);
    const auto second = f.voiceFile ("second.wav", 0.2f);
    f.load (first);
    f.zone->timerCallback();
    ASSERT_TRUE (f.waitForPeaks());
    const float firstPeak = f.loudestPeak();

    f.load (second);   // no poll in between
    f.zone->timerCallback();
    EXPECT_EQ (f.zone->fileName, "second.wav");
    ASSERT_TRUE (f.waitForPeaks());
    EXPECT_LT (f.loudestPeak(), firstPeak * 0.5f);
}

// Mend: a preview that belongs to a file no longer shown is dropped, whenever it arrives.
TEST (ReferenceDropZoneMends, ALatePreviewOfAnEarlierFileIsDropped)
{
    // The first file's read is held until the test lets it go.
    juce::WaitableEvent release;
    std::atomic<int> reads { 0 };
    auto reader = [&] (const juce::File& file, const std::function<bool()>& abandoned)
    {
        ++reads;
        if (file.getFileName() == "first.wav")
            release.wait (10000);
        return velto::readWaveformPeaks (file, ReferenceDropZone::numPeaks, abandoned);
    };
    ZoneFixture f (reader);
    const auto first = f.voiceFile ("first.wav", 0.9f);
    const auto second = f.voiceFile ("second.wav", 0.2f);

    f.load (first);
    f.zone->timerCallback();   // the first preview starts and hangs
    f.load (second);
    f.zone->timerCallback();   // the second is asked for
    release.signal();
    ASSERT_TRUE (f.waitForPeaks());
    settle();
    EXPECT_EQ (f.zone->fileName, "second.wav");
    EXPECT_LT (f.loudestPeak(), 0.5f);

    // Delivered straight to the zone, a stale preview is refused and a current one kept.
    f.zone->previewArrived (first, std::vector<float> (96, 0.9f));
    EXPECT_LT (f.loudestPeak(), 0.5f);
    f.zone->previewArrived (second, std::vector<float> (96, 0.3f));
    EXPECT_FLOAT_EQ (f.loudestPeak(), 0.3f);
}

// Mend: closing the editor while a preview runs stops and waits for it; nothing arrives later.
TEST (ReferenceDropZoneMends, ClosingTheEditorMidPreviewJoinsIt)
{
    std::atomic<bool> started { false }, returned { false };
    auto reader = [&] (const juce::File&, const std::function<bool()>& abandoned)
    {
        started = true;
        while (! abandoned())
            std::this_thread::yield();
        returned = true;
        return std::vector<float> (96, 0.5f);
    };
    ZoneFixture f (reader);
    f.load (f.voiceFile ("long take.wav", 0.5f));
    f.zone->timerCallback();
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (! started.load() && juce::Time::getMillisecondCounter() < end)
        std::this_thread::yield();
    ASSERT_TRUE (started.load());

    f.zone.reset();
    EXPECT_TRUE (returned.load());   // joined before the zone was gone
    settle();                        // and nothing was posted to the zone that is gone
}

// ---- the preview's read ------------------------------------------------------------------------

TEST (WaveformPreview, SegmentPeaksOfShortAndLongFiles)
{
    juce::TemporaryFile tmp (".wav");
    std::vector<float> ramp (50);
    for (int i = 0; i < 50; ++i)
        ramp[(size_t) i] = (float) (i + 1) / 64.0f;
    ASSERT_TRUE (writeAudioFile (tmp.getFile(), { ramp }, 48000.0, FileKind::wav, 24));
    const auto peaks = velto::readWaveformPeaks (tmp.getFile(), 96);
    ASSERT_EQ (peaks.size(), 96u);
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR (peaks[(size_t) i], ramp[(size_t) i], 1e-5f) << i;
    for (int i = 50; i < 96; ++i)
        EXPECT_EQ (peaks[(size_t) i], 0.0f) << i;

    // Segments of 100000 samples: a click past the first 65536 of a segment is not seen.
    juce::TemporaryFile longFile (".wav");
    std::vector<float> quiet ((size_t) 96 * 100000, 0.01f);
    quiet[(size_t) 100000 * 5 + 1000] = 0.9f;    // inside segment 5's first 65536
    quiet[(size_t) 100000 * 7 + 80000] = 0.9f;   // past it
    ASSERT_TRUE (writeAudioFile (longFile.getFile(), { quiet }, 48000.0));
    const auto longPeaks = velto::readWaveformPeaks (longFile.getFile(), 96);
    ASSERT_EQ (longPeaks.size(), 96u);
    EXPECT_NEAR (longPeaks[5], 0.9f, 1e-3f);
    EXPECT_NEAR (longPeaks[7], 0.01f, 1e-3f);
}

TEST (WaveformPreview, OnlyTheFirstTwoChannelsAreRead)
{
    juce::TemporaryFile tmp (".wav");
    const std::vector<float> soft (48000, 0.1f), loud (48000, 0.9f);
    ASSERT_TRUE (writeAudioFile (tmp.getFile(), { soft, soft, loud }, 48000.0));
    const auto peaks = velto::readWaveformPeaks (tmp.getFile(), 96);
    ASSERT_EQ (peaks.size(), 96u);
    for (float p : peaks)
        ASSERT_NEAR (p, 0.1f, 1e-3f);
}

// Mend: a header's claims are bounded before anything is allocated or read, and a failure is an
// empty preview, never an exception on the worker.
TEST (WaveformPreview, BadFilesGiveAnEmptyPreview)
{
    juce::TemporaryFile source (".wav");
    ASSERT_TRUE (writeAudioFile (source.getFile(), { std::vector<float> (96000, 0.3f) }, 48000.0));
    juce::MemoryBlock original;
    ASSERT_TRUE (source.getFile().loadFileAsData (original));
    const int fmt = findChunk (original, "fmt ");
    const int data = findChunk (original, "data");
    ASSERT_GT (fmt, 0);
    ASSERT_GT (data, 0);

    struct Case { const char* name; std::function<void (juce::MemoryBlock&)> edit; };
    const Case cases[] = {
        { "60000 channels", [&] (juce::MemoryBlock& b) { putLittleEndian16 (b, fmt + 10, 60000); } },
        { "60000 channels and a data chunk claiming 4 GB",
          [&] (juce::MemoryBlock& b) { putLittleEndian16 (b, fmt + 10, 60000); putLittleEndian32 (b, data + 4, 0xFFFFFFF0u); } },
        { "a rate of 1 Hz", [&] (juce::MemoryBlock& b) { putLittleEndian32 (b, fmt + 12, 1); } },
        { "not audio at all", [&] (juce::MemoryBlock& b) { b.fillWith (0x5a); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = original;
        c.edit (bytes);
        juce::TemporaryFile bad (".wav");
        ASSERT_TRUE (bad.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (velto::readWaveformPeaks (bad.getFile(), 96).empty());
    }

    {
        SCOPED_TRACE ("a data chunk longer than the file: only what the file holds is read");
        auto bytes = original;
        putLittleEndian32 (bytes, data + 4, 0x7FFFFFF0u);
        juce::TemporaryFile cut (".wav");
        ASSERT_TRUE (cut.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
        const auto peaks = velto::readWaveformPeaks (cut.getFile(), 96);
        for (float p : peaks)   // none at all would do too
            EXPECT_NEAR (p, 0.3f, 1e-3f);
    }

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    EXPECT_TRUE (velto::readWaveformPeaks (folder.getFile(), 96).empty());
    EXPECT_TRUE (velto::readWaveformPeaks (juce::File ("/dev/zero"), 96).empty());
    folder.getFile().deleteRecursively();
}

// A restored project may name a file that is gone: the zone shows no name and asks no preview.
TEST (ReferenceDropZone, ARestoredPathIsShownOnlyWhileItIsAFile)
{
    ZoneFixture saved;
    const auto file = saved.voiceFile ("restored.wav", 0.5f);
    saved.load (file);
    const auto state = saved.engine.saveState();

    for (bool stillThere : { true, false })
    {
        SCOPED_TRACE (stillThere ? "file present" : "file gone");
        if (! stillThere)
        {
            ASSERT_TRUE (file.deleteFile());
        }
        ZoneFixture f;
        f.engine.restoreState (state);
        ASSERT_EQ (f.engine.refState.load(), ReferenceState::Loaded);
        f.zone->timerCallback();
        EXPECT_EQ (f.zone->fileName, stillThere ? juce::String ("restored.wav") : juce::String());
        if (stillThere)
        {
            EXPECT_TRUE (f.waitForPeaks());
        }
        else
        {
            EXPECT_TRUE (f.zone->peaks.empty());
        }
    }
}
