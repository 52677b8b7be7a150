/*
 * Paints the analyser plate's views headless and compares each picture with a stored golden. The
 * cases cover the spectrum display with no input, with a processed voice, and in match mode with a
 * reference curve; the LISTEN button in five engine states; and the reference drop zone through
 * its states. Timers are stopped and clocks replaced by values the tests advance themselves, so
 * each frame depends only on the calls made here. PaintedDisplay plays audio through its processor
 * and then calls the display's timer callback, as the 30 Hz timer would.
 */
#include <gtest/gtest.h>
#include "analysis/AdaptEngine.h"
#include "editor/ListenButton.h"
#include "editor/ReferenceDropZone.h"
#include "editor/SpectrumDisplay.h"
#include "editor/StageModel.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/PaintFixture.h"

using namespace velto::test;

// The analyser plate's views painted headless and compared with their goldens: what the user
// sees in each state.

namespace
{
constexpr double rate = 48000.0;
// Background for every painted image and for the gaps between stacked images.
const juce::Colour plateColour (0xFF1E2228);

// A display on a prepared processor, ticked at 30 Hz on its own clock while audio plays.
struct PaintedDisplay
{
    // Declared before display, so the processor is built first and destroyed after the display
    // that refers to it.
    std::unique_ptr<VeltoAudioProcessor> processor = makeProcessor (2, rate);
    std::unique_ptr<SpectrumDisplay> display;
    // Value of the display's fake clock; only tick moves it.
    juce::uint32 now = 100000;

    PaintedDisplay (int width, int height)
    {
        display = std::make_unique<SpectrumDisplay> (*processor);
        // With its timer stopped, the display changes only when tick calls timerCallback.
        display->stopTimer();
        display->clock = [this] { return now; };
        // Silence is timed from this start: 100 ticks of 33 ms take the clock 3.3 s past it.
        display->lastSignalMs = now;
        // Only stages in section 1 count as open.
        display->isOpenSection = [] (int stage) { return velto::sectionOf (stage) == 1; };
        // No reference curve by default; the match-mode test replaces this feed.
        display->referenceFeed = [] { return VoxProfile(); };
        display->matchStage = processor->matchStage;
        display->setSize (width, height);
    }

    // Plays the signal in 1600-sample blocks (a 30 Hz tick each) and ticks after every block.
    void playAndTick (const std::vector<float>& mono)
    {
        // 1600 samples are 1/30 s at 48 kHz, so each tick follows exactly one tick's worth of
        // audio.
        const int block = 1600;
        // A trailing remainder shorter than a block is never played; 2 s at 48 kHz is exactly 60
        // blocks.
        for (size_t start = 0; start + block <= mono.size(); start += block)
        {
            std::vector<float> part (mono.begin() + (long) start, mono.begin() + (long) start + block);
            auto buffer = toBuffer (part, 2);
            // Each 1600-sample part goes through the processor in host blocks of 512.
            processInBlocks (*processor, buffer, { 512 });
            tick();
        }
    }
    void tick()
    {
        // 33 ms per tick, about 30 Hz.
        now += 33;
        display->timerCallback();
    }
    void set (const char* id, float v) { setParam (*processor, id, v); }
};

// Stacks images vertically over the plate colour, 8 units apart.
juce::Image stack (const std::vector<juce::Image>& images)
{
    // Height starts with the top margin, and each image adds its own height plus an 8-unit gap;
    // two 36-high images give 8 + 44 + 44 = 96.
    int w = 0, h = 8;
    for (const auto& i : images)
    {
        w = std::max (w, i.getWidth());
        h += i.getHeight() + 8;
    }
    // An 8-unit margin on the left and on the right.
    juce::Image out (juce::Image::ARGB, w + 16, h, true);
    juce::Graphics g (out);
    g.fillAll (plateColour);
    int y = 8;
    for (const auto& i : images)
    {
        g.drawImageAt (i, 8, y);
        y += i.getHeight() + 8;
    }
    return out;
}

VoxProfile referenceProfile()
{
    VoxProfile p;
    p.valid = true;
    for (int i = 0; i < VoxProfile::numBands; ++i)
    {
        // Distance of the band centre from 250 Hz in octaves; 1000 Hz gives 2.
        const float octave = std::log2 (VoxProfile::bandCentreHz (i) / 250.0f);
        // A parabola peaking at -30 dB at 250 Hz, so 1000 Hz gets -42 dB, with bands above index
        // 18 lifted by 4 dB.
        p.bandsDb[i] = -30.0f - 3.0f * octave * octave + (i > 18 ? 4.0f : 0.0f);
    }
    return p;
}
} // namespace

TEST (AnalyserPlateGoldens, DisplayWithNoInput)
{
    PaintedDisplay d (1000, 292);
    for (int i = 0; i < 100; ++i)   // past the two seconds of silence, and the text faded in
        d.tick();
    ASSERT_GT (d.display->noSignal, 0.9f);
    EXPECT_TRUE (matchesGolden (paintComponent (*d.display, 1.0f, plateColour), "editor/spectrum-no-input"));
}

TEST (AnalyserPlateGoldens, DisplayWithAVoice)
{
    PaintedDisplay d (1000, 292);
    d.set ("hpf_freq", 90.0f);
    d.set ("eq_mud_gain", -3.5f);
    d.set ("eq_harsh_gain", -2.0f);
    d.set ("presence_gain", 2.0f);
    d.set ("air_gain", 3.0f);
    d.set ("fx_verb_amt", 30.0f);
    d.set ("sat_drive", 40.0f);
    // A fixed value of 4 stands in for the de-esser feed.
    d.display->deEssFeed = [] { return 4.0f; };
    d.playAndTick (voiceLike (rate, 2.0));
    d.display->hoverIndex = 1;   // the pointer rests on the MUD dot
    for (int i = 0; i < 40; ++i)
        paintComponent (*d.display);   // the saturation tint settles by painted frames
    EXPECT_TRUE (matchesGolden (paintComponent (*d.display, 1.0f, plateColour), "editor/spectrum-voice"));
}

TEST (AnalyserPlateGoldens, DisplayInMatchModeWithAReferenceCurve)
{
    PaintedDisplay d (1000, 244);
    float freqs[MatchEQModule::numBands], gains[MatchEQModule::numBands];
    for (int j = 0; j < MatchEQModule::numBands; ++j)
    {
        freqs[j] = MatchEQModule::defaultFrequency (j);
        gains[j] = 3.0f * std::sin ((float) j * 0.9f);
    }
    // Each band sits at its default frequency with a gain of 3·sin(0.9·j) dB; band 1, for example,
    // gets about +2.35 dB.
    d.processor->matchStage->targets.write (freqs, gains);
    d.set ("mode", 1.0f);
    // Full amount, rather than the 70 % default.
    d.set ("match_amount", 100.0f);
    d.display->referenceFeed = [] { return referenceProfile(); };
    d.playAndTick (voiceLike (rate, 1.0, 220.0));
    ASSERT_TRUE (d.display->matchCurveActive);
    EXPECT_TRUE (matchesGolden (paintComponent (*d.display, 1.0f, plateColour), "editor/spectrum-match"));
}

TEST (AnalyserPlateGoldens, ListenButtonInEachState)
{
    // A bare, unprepared processor; only its adaptation engine is used.
    VeltoAudioProcessor processor;
    auto& engine = processor.adaptEngine;
    juce::uint32 now = 20000;
    engine.clock = [&] { return now; };
    ListenButton button (engine);
    button.stopTimer();
    button.setSize (360, 36);

    struct Case { ListenState state; bool noVoice; juce::uint32 elapsed; };
    const Case cases[] = {
        { ListenState::Idle, false, 0 },
        { ListenState::Listening, false, 4500 },
        { ListenState::Analysing, false, 0 },
        { ListenState::Adapted, false, 0 },   // its glow settled and its flash over
        { ListenState::Idle, true, 0 },       // RETRY
    };
    std::vector<juce::Image> images;
    for (const auto& c : cases)
    {
        engine.state = c.state;
        engine.noVoiceHeard = c.noVoice;
        // 40 ticks of 33 ms, 1.32 s per case, before the picture is taken.
        for (int i = 0; i < 40; ++i)
        {
            now += 33;
            button.timerCallback();
        }
        // Set after the ticks, so the painted progress reflects the case's elapsed time, for
        // example 4.5 s for Listening.
        engine.listenStartMs = now - c.elapsed;
        images.push_back (paintComponent (button, 1.0f, plateColour));
    }
    EXPECT_TRUE (matchesGolden (stack (images), "editor/listen-button"));
}

TEST (AnalyserPlateGoldens, DropZoneInItsFourStates)
{
    auto processor = makeProcessor (2, rate);
    auto& engine = processor->adaptEngine;
    // TemporaryFile only supplies a fresh path; a folder is created there and deleted at the end.
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();
    const auto file = folder.getChildFile ("lead vocal take 3.wav");
    ASSERT_TRUE (writeAudioFile (file, { voiceLike (rate, 3.0) }, rate));

    ReferenceDropZone zone (engine);
    zone.stopTimer();
    // A frozen clock, so nothing time-based changes between paints.
    zone.clock = [] { return 1000u; };
    zone.setSize (858, 38);
    std::vector<juce::Image> images;

    zone.timerCallback();
    images.push_back (paintComponent (zone, 1.0f, plateColour));   // none

    // The state is set directly, without a load, to paint the analysing look.
    engine.refState = ReferenceState::Analysing;
    images.push_back (paintComponent (zone, 1.0f, plateColour));

    engine.loadReference (file);
    // Waits up to 20 s on the message loop for the real load to finish.
    ASSERT_TRUE (runMessagesUntil ([&] { return engine.refState.load() == ReferenceState::Loaded; }, 20000));
    zone.timerCallback();
    // Waits until the zone's peaks have been filled after the tick.
    ASSERT_TRUE (runMessagesUntil ([&] { return ! zone.peaks.empty(); }));
    images.push_back (paintComponent (zone, 1.0f, plateColour));

    engine.refLooksLikeFullMix = true;
    images.push_back (paintComponent (zone, 1.0f, plateColour));   // loaded, with the full-mix warning
    // Cleared again so the later states paint without the warning.
    engine.refLooksLikeFullMix = false;

    engine.refState = ReferenceState::Failed;
    zone.timerCallback();
    images.push_back (paintComponent (zone, 1.0f, plateColour));

    // Back to None, so the hovering file is painted over an empty zone.
    engine.refState = ReferenceState::None;
    zone.fileDragEnter ({ file.getFullPathName() }, 10, 10);
    images.push_back (paintComponent (zone, 1.0f, plateColour));   // a file hovering
    zone.fileDragExit ({ file.getFullPathName() });

    EXPECT_TRUE (matchesGolden (stack (images), "editor/drop-zone"));
    folder.deleteRecursively();
}
