#include <gtest/gtest.h>
#include "editor/ListenButton.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/editor/EditorTestTools.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Speech.h"

using namespace velto::test;

namespace
{
// A button on a processor's engine, both on one clock the test moves; the engine's own timer is
// ticked by hand too.
struct ButtonFixture
{
    std::unique_ptr<VeltoAudioProcessor> processor = std::make_unique<VeltoAudioProcessor>();
    AdaptEngine& engine = processor->adaptEngine;
    ListenButton button { engine };
    juce::uint32 now = 5000;

    ButtonFixture()
    {
        engine.clock = [this] { return now; };
        button.setSize (420, 40);   // the pill sits at y 6..34
    }
    void tick (juce::uint32 ms = 33)
    {
        now += ms;
        button.timerCallback();
    }
    void click (float x, float y, juce::Point<float> pressedAt)
    {
        button.mouseUp (mouseAt (button, x, y, pressedAt));
    }
    void clickPill() { click (60.0f, 20.0f, { 60.0f, 20.0f }); }
};
} // namespace

TEST (ListenButton, OnlyThePillIsHit)
{
    ButtonFixture f;
    struct Case { int x, y; bool hit; };
    const Case cases[] = {
        { 1, 6, true }, { 138, 33, true }, { 70, 20, true },
        { 0, 20, false }, { 139, 20, false },     // left and right of the pill
        { 70, 5, false }, { 70, 34, false },      // above and below
        { 200, 12, false }, { 300, 30, false },   // the status lines
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (f.button.hitTest (c.x, c.y), c.hit);
    }
}

TEST (ListenButton, AClickStartsAPassAndAReleaseOutsideDoesNothing)
{
    ButtonFixture f;
    f.click (200.0f, 20.0f, { 60.0f, 20.0f });   // pressed in the pill, released on the status lines
    EXPECT_EQ (f.engine.state.load(), ListenState::Idle);
    f.click (60.0f, 36.0f, { 60.0f, 20.0f });    // released just under the pill
    EXPECT_EQ (f.engine.state.load(), ListenState::Idle);

    f.engine.noVoiceHeard = true;
    f.clickPill();
    EXPECT_EQ (f.engine.state.load(), ListenState::Listening);
    EXPECT_FALSE (f.engine.noVoiceHeard.load());
    EXPECT_EQ (f.engine.listenStartMs.load(), f.now);
    f.engine.stopTimer();
}

TEST (ListenButton, AClickWhileListeningOrAnalysingIsIgnored)
{
    ButtonFixture f;
    f.clickPill();
    const auto started = f.engine.listenStartMs.load();
    f.now += 3000;
    f.clickPill();
    EXPECT_EQ (f.engine.listenStartMs.load(), started);   // the pass was not restarted

    f.now += 6000;
    f.engine.timerCallback();
    ASSERT_EQ (f.engine.state.load(), ListenState::Analysing);
    f.clickPill();
    EXPECT_EQ (f.engine.state.load(), ListenState::Analysing);
    f.engine.stopTimer();
}

TEST (ListenButton, StatusLinesInEachState)
{
    ButtonFixture f;
    struct Case { const char* name; ListenState state; bool noVoice; juce::uint32 elapsed; const char* line1; const char* line2; juce::uint32 colour; };
    const Case cases[] = {
        { "idle", ListenState::Idle, false, 0, "CLICK, THEN PLAY THE VOCAL", "VELTO SETS THE WHOLE CHAIN", 0xFF6D7683 },
        { "failed", ListenState::Idle, true, 0, "NO CLEAR VOICE HEARD", "PLAY THE VOCAL AND TRY AGAIN", 0xFF6D7683 },
        { "listening 0 s", ListenState::Listening, false, 0, "LISTENING  0 %", "SING A FULL PHRASE", 0xFFF0A63C },
        { "listening 4.5 s", ListenState::Listening, false, 4500, "LISTENING  50 %", "SING A FULL PHRASE", 0xFFF0A63C },
        { "listening 12 s", ListenState::Listening, false, 12000, "LISTENING  100 %", "SING A FULL PHRASE", 0xFFF0A63C },
        { "analysing", ListenState::Analysing, false, 0, "ANALYZING YOUR VOICE", "ONE MOMENT", 0xFFF0A63C },
        { "adapted", ListenState::Adapted, false, 0, "ADAPTED TO YOUR VOICE", "CLICK LISTEN TO ANALYZE AGAIN", 0xFFC9CED6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.engine.state = c.state;
        f.engine.noVoiceHeard = c.noVoice;
        f.engine.listenStartMs = f.now - c.elapsed;
        const auto s = f.button.status();
        EXPECT_EQ (s.line1, juce::String (c.line1));
        EXPECT_EQ (s.line2, juce::String (c.line2));
        EXPECT_EQ (s.colour1.getARGB(), c.colour);
    }
}

TEST (ListenButton, FlashOnlyAfterAnalysingWasSeen)
{
    {
        SCOPED_TRACE ("a pass seen finishing");
        ButtonFixture f;
        f.engine.state = ListenState::Analysing;
        f.tick();
        f.engine.state = ListenState::Adapted;
        f.tick();
        EXPECT_EQ (f.button.flashStartMs, f.now);
    }
    {
        SCOPED_TRACE ("a restored adapted state");
        ButtonFixture f;
        f.engine.state = ListenState::Adapted;
        f.tick();
        EXPECT_EQ (f.button.flashStartMs, 0u);
        EXPECT_NEAR (f.button.glow, 0.15f, 1e-6f);
        for (int i = 0; i < 60; ++i)
            f.tick();
        EXPECT_EQ (f.button.glow, 1.0f);   // snapped once within 0.004
        // Settled: nothing left to repaint.
        const int repaints = f.button.repaintsRequested;
        f.tick();
        EXPECT_EQ (f.button.repaintsRequested, repaints);
        f.engine.state = ListenState::Idle;
        f.tick();
        EXPECT_NEAR (f.button.glow, 0.85f, 1e-6f);
    }
}

// The headline, from the editor: a spoken phrase through the processor, LISTEN clicked, the pass
// and analysis run, the adapted values arrive and the button reads its adapted state; then a
// reference dropped on the zone is analysed and matched, and the display draws the match.
TEST (ListenButtonEndToEnd, FromTheEditorListenAdaptsTheChainAndADroppedReferenceIsMatched)
{
    const double rate = 48000.0;
    const auto phrase = spokenPhrase ("I sing the verse slowly, then the chorus with a little more air.", 50, rate, 10.0);
    if (phrase.empty())
        GTEST_SKIP() << speechUnavailable;

    ScopedConfigFolder config;
    auto processor = makeProcessor (2, rate);
    auto& engine = processor->adaptEngine;
    juce::uint32 now = 70000;
    engine.clock = [&] { return now; };
    OpenEditor editor (*processor);
    auto& button = editor->listenButton;
    auto value = [&] (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); };
    const float levBefore = value ("lev_amount");
    const float hpfBefore = value ("hpf_freq");

    const auto pill = button.getLocalBounds().getCentre().toFloat().withX (60.0f);
    button.mouseUp (mouseAt (button, pill.x, pill.y));
    ASSERT_EQ (engine.state.load(), ListenState::Listening);
    engine.stopTimer();   // the test ticks it

    // Nine seconds of voice, in host blocks, with the clock and the timers moving alongside.
    const int block = 480;   // 10 ms
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done + block <= (int) (9.2 * rate); done += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, phrase.data() + done, block);
        processor->processBlock (buffer, midi);
        now += 10;
        if ((done / block) % 3 == 0)
        {
            engine.timerCallback();
            button.timerCallback();
            editor->spectrum.timerCallback();
        }
        if (engine.state.load() != ListenState::Listening)
            break;
    }
    ASSERT_EQ (engine.state.load(), ListenState::Analysing);
    button.timerCallback();
    EXPECT_EQ (button.status().line1, "ANALYZING YOUR VOICE");

    // The analysis thread delivers through an async update; wait for it (bounded), not for time.
    ASSERT_TRUE (runMessagesUntil ([&] { return engine.state.load() != ListenState::Analysing; }, 30000));
    ASSERT_EQ (engine.state.load(), ListenState::Adapted);
    engine.stopTimer();
    button.timerCallback();
    EXPECT_EQ (button.flashStartMs, now);

    for (int i = 0; i < 30; ++i)   // the 400 ms glides and the glow
    {
        now += 33;
        engine.timerCallback();
        button.timerCallback();
    }
    EXPECT_EQ (button.status().line1, "ADAPTED TO YOUR VOICE");
    EXPECT_GT (button.glow, 0.95f);
    for (const char* id : { "hpf_freq", "gate_thresh", "ds_freq", "lev_amount" })
        EXPECT_TRUE (engine.findManaged (id)->hasBaseline.load()) << id;
    EXPECT_TRUE (value ("lev_amount") != levBefore || value ("hpf_freq") != hpfBefore);
    EXPECT_FALSE (engine.gliding.load());

    // MATCH: a reference dropped on the zone (a different voice) is analysed and matched.
    processor->apvts.getParameter ("mode")->setValueNotifyingHost (1.0f);
    editor.tick (60);   // the MATCH strip opens
    ASSERT_TRUE (editor->dropZone.isVisible());
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto reference = folder.getFile().getChildFile ("reference take.wav");
    const auto other = spokenPhrase ("The chorus comes back brighter, and the last line holds.", 80, rate, 4.0);
    ASSERT_TRUE (writeAudioFile (reference, { other }, rate));
    editor->dropZone.filesDropped ({ reference.getFullPathName() }, 20, 10);
    ASSERT_TRUE (runMessagesUntil ([&] { return engine.refState.load() != ReferenceState::Analysing; }, 30000));
    ASSERT_EQ (engine.refState.load(), ReferenceState::Loaded);
    editor->dropZone.timerCallback();
    EXPECT_EQ (editor->dropZone.fileName, "reference take.wav");
    editor->spectrum.timerCallback();
    EXPECT_TRUE (processor->matchStage->targets.isValid());
    EXPECT_TRUE (editor->spectrum.matchCurveActive);
    engine.stopTimer();
    folder.getFile().deleteRecursively();
}
