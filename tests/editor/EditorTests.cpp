/*
 * Drives a real editor on a processor through preferences, project state and simulated screens.
 * The cases cover window sizing, child placement, the MATCH strip animation, the top bar, menus,
 * tooltips, section memory, the latency and clip readouts, and the editor's lifetime while an
 * audio thread runs. The fixture gives each test a scoped config folder and a stereo 48 kHz
 * processor, and tests call tick() between changes and checks so the editor can catch up.
 * Per-machine choices live in the "Velto" Prefs store, and per-project ones in the tree's
 * "uiScale" and "uiModule" properties. Several tests check which of these wins and which is
 * written back.
 */
#include <gtest/gtest.h>
#include <thread>
#include "editor/StageModel.h"
#include "processing/OutputModule.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/MessageLoop.h"
#include "toolkit/surface/Prefs.h"

using namespace velto::test;
using R = juce::Rectangle<int>;
using oruvan::surface::Prefs;

namespace
{
struct EditorTest : ::testing::Test
{
    // Declared before the processor, so the processor is created inside the scoped folder and
    // destroyed before the folder goes.
    ScopedConfigFolder config;
    std::unique_ptr<VeltoAudioProcessor> processor = makeProcessor (2, 48000.0);

    // Sets a parameter by its plain value. The ID must name a parameter of the tree.
    void setPlain (const char* id, float value)
    {
        auto* param = processor->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
};

// Reads a preference as raw text, so a switch reads back as "1" or "0".
juce::String prefText (const char* key) { return Prefs::open ("Velto")->getValue (key); }
} // namespace

TEST_F (EditorTest, CreateEditorMakesTheVeltoEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    EXPECT_NE (dynamic_cast<VeltoAudioProcessorEditor*> (editor.get()), nullptr);
    // The processor is told the editor is going before the unique_ptr deletes it.
    processor->editorBeingDeleted (editor.get());
}

TEST_F (EditorTest, StartSizeFromPreferencesStateAndScreen)
{
    struct Case
    {
        const char* name;
        int screenW, screenH;
        int windowScale1000, windowWidth;   // preferences, 0 = absent
        double uiScale;                     // < 0 = absent
        int width, height;
        double writtenScale;
    };
    // Heights follow width * 766 / 1180, for example 900 gives 584. The sizes come from these
    // factors of 1180: a 1920 x 1080 screen gives 826 (0.7), a per-mille value of 800 gives 944,
    // and a "uiScale" of 0.75 gives 885. A width of 500 is raised to 590, half the design width. A
    // writtenScale of 0 means the state ends with no "uiScale".
    const Case cases[] {
        { "no display: the design size", 0, 0, 0, 0, -1.0, 1180, 766, 0.0 },
        { "1920 x 1080, nothing saved", 1920, 1080, 0, 0, -1.0, 826, 536, 0.0 },
        { "old per-mille preference", 2560, 1600, 800, 0, -1.0, 944, 613, 0.0 },
        { "instance width from the project", 2560, 1600, 0, 0, 0.75, 885, 574, 0.75 },
        { "instance width cut to the screen", 1440, 875, 0, 0, 3.0, 1166, 757, 3.0 },   // the project keeps its own width
        { "saved width raised to the minimum", 2560, 1600, 0, 500, -1.0, 590, 383, 0.0 },
        { "saved width wins over the screen default", 2560, 1600, 0, 900, -1.0, 900, 584, 0.0 },
        { "instance width wins over the saved width", 2560, 1600, 0, 900, 1.25, 1475, 958, 1.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedConfigFolder prefs;
        if (c.windowScale1000 > 0)
            Prefs::set ("Velto", "windowScale1000", c.windowScale1000);
        if (c.windowWidth > 0)
            Prefs::set ("Velto", "windowWidth", c.windowWidth);
        auto p = makeProcessor (2, 48000.0);
        if (c.uiScale >= 0.0)
            p->apvts.state.setProperty ("uiScale", c.uiScale, nullptr);

        // The editor opens on a simulated screen of the given size. A 0 x 0 screen stands for no
        // display.
        OpenEditor editor (*p, screenOf (c.screenW, c.screenH));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_NEAR ((double) p->apvts.state.getProperty ("uiScale"), c.writtenScale, 1e-12);
        if (c.windowScale1000 > 0)
        {
            // The old per-mille value is turned into a width once: 800 per mille of 1180 is 944.
            // The old key is then reset to 0.
            EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 0), 944);
            EXPECT_EQ (Prefs::getInt ("Velto", "windowScale1000", -1), 0);
        }
    }
}

TEST_F (EditorTest, ResizingKeepsTheAspectWithinLimitsAndRecordsTheInstanceWidth)
{
    OpenEditor editor (*processor, screenOf (2560, 1600));   // default width 1180 there
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());

    // Widths are clamped to 590..2360, half to double the design width, so 400 becomes 590 and
    // 3000 becomes 2360. "uiScale" becomes width / 1180, except at exactly 1180, which records 0
    // and clears instanceWidth.
    const std::vector<std::tuple<int, int, int, double>> cases {
        // asked width, then the width and height given, and "uiScale"
        { 900, 900, 584, 900.0 / 1180.0 },
        { 1180, 1180, 766, 0.0 },          // the fallback width: no width of its own
        { 400, 590, 383, 590.0 / 1180.0 },
        { 3000, 2360, 1532, 2.0 },
    };
    for (auto [asked, width, height, scale] : cases)
    {
        SCOPED_TRACE (asked);
        // Asks for a rectangle with the design aspect, stretching from the bottom-right corner.
        constrainer->setBoundsForComponent (editor.editor.get(), { 0, 0, asked, asked * 766 / 1180 }, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), width);
        // The height may be one unit off because of rounding.
        EXPECT_NEAR (editor->getHeight(), height, 1);
        EXPECT_NEAR ((double) processor->apvts.state.getProperty ("uiScale"), scale, 1e-9);
        EXPECT_EQ (editor->instanceWidth.load(), scale == 0.0 ? 0 : width);
        // One transform scales the whole content.
        EXPECT_FLOAT_EQ (editor->content.getTransform().mat00, (float) editor->getWidth() / 1180.0f);
        EXPECT_EQ (editor->content.getBounds(), R (0, 0, 1180, 766));
        EXPECT_FLOAT_EQ (editor->drawer.scale, (float) editor->getWidth() / 1180.0f);
    }
}

TEST_F (EditorTest, ChildrenSitWhereTheLayoutSays)
{
    OpenEditor editor (*processor);
    ASSERT_EQ (editor->getWidth(), 1180);
    // The meters' share is taken from the live spectrum width, so the pure layout is computed with
    // the share the editor chose.
    const auto l = velto::layoutEditor (0.0f, 1116 - editor->spectrum.getWidth());

    // Compares each child's bounds with the given layout, and the visibility of the MATCH children
    // with `open`.
    auto check = [&editor] (const velto::EditorLayout& layout, bool open) {
        const std::vector<std::tuple<const char*, juce::Component*, R>> cases {
            { "top bar", &editor->topBar, layout.topBar },
            { "LISTEN", &editor->listenButton, layout.listenButton },
            { "mode selector", editor->modeSelector.get(), layout.modeSelector },
            { "spectrum", &editor->spectrum, layout.spectrum },
            { "reduction meters", &editor->reductionMeters, layout.reductionMeters },
            { "chain strip", &editor->moduleStrip, layout.moduleStrip },
            { "drawer", &editor->drawer, layout.drawer },
            { "LIMIT", &editor->limitButton, layout.limitButton },
            { "CLIP", &editor->clipButton, layout.clipButton },
            { "input/output panel", &editor->ioPanel, layout.ioPanel },
        };
        for (const auto& [name, component, bounds] : cases)
        {
            SCOPED_TRACE (name);
            ASSERT_NE (component, nullptr);
            EXPECT_EQ (component->getBounds(), bounds);
            EXPECT_TRUE (component->isVisible());
        }
        EXPECT_EQ (editor->dropZone.isVisible(), open);
        EXPECT_EQ (editor->matchFader.isVisible(), open);
        EXPECT_EQ (editor->matchValueBox.isVisible(), open);
        if (open)
        {
            // These rectangles match the 48-unit case of the layout test.
            EXPECT_EQ (editor->dropZone.getBounds(), R (32, 370, 858, 38));
            EXPECT_EQ (editor->matchLabelArea, R (904, 370, 48, 38));
            EXPECT_EQ (editor->matchFader.getBounds(), R (952, 378, 142, 34));
            EXPECT_EQ (editor->matchValueBox.getBounds(), R (1094, 378, 40, 22));
            EXPECT_EQ (editor->spectrum.getHeight(), 244);
        }
        EXPECT_EQ (editor->analyzerPlate, R (16, 72, 1148, 356));
        EXPECT_EQ (editor->displayArea, R (32, 120, 1116, 292));
        EXPECT_EQ (editor->chainPlate, R (16, 444, 1148, 74));
        EXPECT_EQ (editor->outputPlate, R (832, 534, 332, 216));
    };

    {
        SCOPED_TRACE ("MATCH strip closed");
        check (l, false);
        // The meters' width comes from their caption and columns: a sensible share of the display.
        EXPECT_GT (editor->reductionMeters.getWidth(), 60);
        EXPECT_LT (editor->reductionMeters.getWidth(), 300);
        // The display's right edge is 32 + 1116 = 1148, and the meters stop 12 units inside it.
        EXPECT_EQ (editor->reductionMeters.getRight(), 1148 - 12);
    }
    {
        SCOPED_TRACE ("MATCH strip open");
        setPlain ("mode", 1.0f);
        editor.tick (40);
        // Forty ticks are enough for the glide to reach and snap to 48.
        EXPECT_EQ (editor->matchStripHeight, 48.0f);
        check (velto::layoutEditor (48.0f, 1116 - l.spectrum.getWidth()), true);
    }
}

TEST_F (EditorTest, MatchStripGrowsByTheTimerAndCloses)
{
    OpenEditor editor (*processor);
    setPlain ("mode", 1.0f);
    std::vector<float> heights;
    // Stops once the strip reaches 48, or after 30 ticks. The first recorded height, 14.4, is 30%
    // of 48, as stepMatchStrip gives.
    for (int i = 0; i < 30 && editor->matchStripHeight != 48.0f; ++i)
    {
        editor.tick();
        heights.push_back (editor->matchStripHeight);
    }
    ASSERT_FALSE (heights.empty());
    EXPECT_FLOAT_EQ (heights.front(), 14.4f);
    EXPECT_EQ (heights.back(), 48.0f);
    EXPECT_TRUE (editor->matchFader.isVisible());

    setPlain ("mode", 0.0f);
    // Thirty ticks bring the strip back to 0, and the spectrum regains its full 292.
    editor.tick (30);
    EXPECT_EQ (editor->matchStripHeight, 0.0f);
    EXPECT_FALSE (editor->matchFader.isVisible());
    EXPECT_EQ (editor->spectrum.getHeight(), 292);
}

TEST_F (EditorTest, PowerButtonMirrorsTheBypassWithoutSendingItBack)
{
    OpenEditor editor (*processor);
    auto* bypass = processor->getBypassParameter();
    int powerCalls = 0;
    auto original = editor->topBar.onPower;
    // Wraps onPower to count its calls while keeping its behaviour.
    editor->topBar.onPower = [&] (bool on) { ++powerCalls; original (on); };

    EXPECT_TRUE (editor->topBar.powerButton.getToggleState());
    bypass->setValueNotifyingHost (1.0f);   // the host bypasses
    // Created after the host's first change, so the single change counted is the host's second
    // one. The editor's mirroring must add no change and no gesture.
    GestureCounter watch (*bypass);
    editor.tick();
    EXPECT_FALSE (editor->topBar.powerButton.getToggleState());
    bypass->setValueNotifyingHost (0.0f);
    editor.tick();
    EXPECT_TRUE (editor->topBar.powerButton.getToggleState());
    EXPECT_EQ (powerCalls, 0);
    EXPECT_EQ (watch.begins, 0);
    EXPECT_EQ (watch.changes, 1);   // only the host's own change

    // A click on power bypasses inside one gesture.
    GestureCounter click (*bypass);
    // triggerClick posts its click asynchronously, so pending messages are run before the checks.
    editor->topBar.powerButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (powerCalls, 1);
    EXPECT_GE (bypass->getValue(), 0.5f);
    EXPECT_EQ (click.begins, 1);
    EXPECT_EQ (click.ends, 1);
}

TEST_F (EditorTest, TopBarFollowsProgramsAndAB)
{
    OpenEditor editor (*processor);
    EXPECT_EQ (editor->topBar.presetButton.getButtonText(), processor->getProgramName (0));
    processor->setCurrentProgram (4);   // by the host
    editor.tick();
    EXPECT_EQ (editor->topBar.presetButton.getButtonText(), processor->getProgramName (4));

    // onNext wraps from program 5 to 0, and onPrev wraps from 0 back to 5.
    editor->topBar.onNext();
    EXPECT_EQ (processor->getCurrentProgram(), 5);
    editor->topBar.onNext();
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    editor->topBar.onPrev();
    EXPECT_EQ (editor->topBar.presetButton.getButtonText(), processor->getProgramName (5));

    EXPECT_TRUE (editor->topBar.aButton.getToggleState());
    editor->topBar.onAB (1);
    EXPECT_FALSE (editor->topBar.aButton.getToggleState());
    EXPECT_TRUE (editor->topBar.bButton.getToggleState());
}

TEST_F (EditorTest, MenusActThroughTheirResultsAndIgnoreAClosedEditor)
{
    // The launcher stores each result callback instead of showing a menu. The test calls them
    // later, including after the editor is gone.
    std::vector<std::function<void (int)>> pending;
    auto launcher = [&pending] (const juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> done) {
        pending.push_back (std::move (done));
    };

    {
        OpenEditor editor (*processor);
        editor->menuLauncher = launcher;
        editor->topBar.onPresetMenu();
        ASSERT_EQ (pending.size(), 1u);
        pending.back() (0);   // dismissed
        EXPECT_EQ (processor->getCurrentProgram(), 0);
        // Preset item IDs are the program index plus 1, so ID 3 picks program 2. ID 0 means the
        // menu was dismissed.
        pending.back() (3);
        EXPECT_EQ (processor->getCurrentProgram(), 2);
        EXPECT_EQ (editor->topBar.presetButton.getButtonText(), processor->getProgramName (2));

        editor->topBar.onHelp();
        editor->topBar.onPresetMenu();
        // The help menu is at index 1 and the second preset menu at index 2; both are answered
        // after the editor closes.
        ASSERT_EQ (pending.size(), 3u);
    }
    // The editor is gone: late results do nothing.
    pending[1] (velto::helpMenuIds::tooltips);
    pending[2] (1);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
}

TEST_F (EditorTest, HelpMenuSwitchesTooltipsAndSizes)
{
    OpenEditor editor (*processor, screenOf (2560, 1600));
    EXPECT_TRUE (editor->tooltipsEnabled());
    EXPECT_EQ (prefText ("tooltips"), "1");
    EXPECT_EQ (editor->topBar.helpButton.getTooltip(), "Help and options");

    // The tooltips item toggles the setting and stores "0". The power button loses its tip, but
    // LIMIT keeps its text with tips off.
    editor->handleHelpResult (velto::helpMenuIds::tooltips);
    EXPECT_FALSE (editor->tooltipsEnabled());
    EXPECT_EQ (prefText ("tooltips"), "0");
    EXPECT_EQ (editor->topBar.powerButton.getTooltip(), "");
    EXPECT_EQ (editor->limitButton.getTooltip(), "LIMIT: output limiter with look-ahead, so the vocal never goes over -0.3 dBFS");

    editor->handleHelpResult (velto::helpMenuIds::tooltips);
    // After the tips are turned back on, exactly one TooltipWindow is a child, so switching twice
    // adds no second window.
    int windows = 0;
    for (auto* child : editor->getChildren())
        windows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (windows, 1);
    EXPECT_EQ (editor->topBar.aButton.getTooltip(), "Setting A. Click to compare with B");

    // Save 900 as the default: the item is ticked at 900, later editors open at 900, and "Default
    // size" goes back to the screen's.
    juce::PopupMenu shown;
    // This launcher keeps the menu so its tick marks can be inspected.
    editor->menuLauncher = [&shown] (const juce::PopupMenu& menu, juce::PopupMenu::Options, std::function<void (int)>) { shown = menu; };
    auto ticked = [&shown] (int id) {
        for (juce::PopupMenu::MenuItemIterator it (shown, true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isTicked;
        return false;
    };
    // On this screen the default width is 1180, so at 900 neither size item is ticked.
    editor->setSize (900, 584);
    editor->showHelpMenu();
    EXPECT_FALSE (ticked (velto::helpMenuIds::saveSize));
    EXPECT_FALSE (ticked (velto::helpMenuIds::defaultSize));
    EXPECT_TRUE (ticked (velto::helpMenuIds::tooltips));
    editor->handleHelpResult (velto::helpMenuIds::saveSize);
    editor->showHelpMenu();
    EXPECT_TRUE (ticked (velto::helpMenuIds::saveSize));
    EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 0), 900);
    EXPECT_EQ (editor->windowSize.savedWidth, 900);
    // "Default size" returns to the screen's 1180 x 766 but leaves the saved 900 in the
    // preferences.
    editor->handleHelpResult (velto::helpMenuIds::defaultSize);
    EXPECT_EQ (editor->getWidth(), 1180);
    EXPECT_EQ (editor->getHeight(), 766);
    editor->showHelpMenu();
    EXPECT_TRUE (ticked (velto::helpMenuIds::defaultSize));
    EXPECT_FALSE (ticked (velto::helpMenuIds::saveSize));
    EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 0), 900);

    OpenEditor second (*processor, screenOf (2560, 1600));
    EXPECT_EQ (second->getWidth(), 1180);   // this instance recorded its own width (the default, not the saved one)

    auto fresh = makeProcessor (2, 48000.0);
    // A fresh processor has no width of its own, so the saved 900 applies.
    OpenEditor third (*fresh, screenOf (2560, 1600));
    EXPECT_EQ (third->getWidth(), 900);

    // The manual goes through the injected opener.
    int opened = 0;
    // Both openers count, so exactly one call shows that the manual was opened by either route.
    editor->manualOpener.openFile = [&] (const juce::File&) { ++opened; return true; };
    editor->manualOpener.openUrl = [&] (const juce::URL&) { ++opened; return true; };
    editor->handleHelpResult (velto::helpMenuIds::manual);
    EXPECT_EQ (opened, 1);
    // These results must do nothing and must not throw.
    editor->handleHelpResult (0);   // dismissed
    editor->handleHelpResult (3);   // a hint
}

TEST_F (EditorTest, TooltipsOffInThePreferencesStayOff)
{
    // The preference is written before the editor opens, so the editor starts with tips off.
    Prefs::set ("Velto", "tooltips", false);
    OpenEditor editor (*processor);
    EXPECT_FALSE (editor->tooltipsEnabled());
    EXPECT_EQ (editor->topBar.prevButton.getTooltip(), "");
    EXPECT_EQ (editor->clipButton.getTooltip(), "CLIP: lights when the output reaches 0 dBFS. Click to reset");
}

TEST_F (EditorTest, SavedSectionOpensAndSectionsAreRecorded)
{
    // Maps a saved stage to the section that opens: stage 1 is in section 0, stage 5 in 3, stage 7
    // in 4 and stage 8 in 5. An absent value, 9 or -1 opens section 1. After opening, "uiModule"
    // is rewritten to that section's first stage, so a saved 7 becomes 6.
    const std::vector<std::pair<juce::var, int>> cases {
        { juce::var(), 1 }, { 2, 1 }, { 0, 0 }, { 1, 0 }, { 5, 3 }, { 7, 4 }, { 8, 5 }, { 9, 1 }, { -1, 1 },
    };
    for (const auto& [saved, section] : cases)
    {
        SCOPED_TRACE (saved.toString());
        auto p = makeProcessor (2, 48000.0);
        if (! saved.isVoid())
            p->apvts.state.setProperty ("uiModule", saved, nullptr);
        OpenEditor editor (*p);
        EXPECT_EQ (editor->moduleStrip.openSection, section);
        EXPECT_EQ (editor->drawer.section, section);
        EXPECT_EQ ((int) p->apvts.state.getProperty ("uiModule"), velto::sectionSpec (section).stages.front().stage);
    }

    OpenEditor editor (*processor);
    // The strip callback is called directly, with no click.
    editor->moduleStrip.onSectionClicked (4);
    EXPECT_EQ (editor->moduleStrip.openSection, 4);
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("uiModule"), 6);
}

TEST_F (EditorTest, LatencyReadoutFollowsTheProcessor)
{
    OpenEditor editor (*processor);
    // Before the first tick the readout is "0", not the "0.0" that latencyText gives.
    EXPECT_EQ (editor->latencyText, "0");
    editor.tick();
    EXPECT_EQ (editor->latencyText, velto::latencyText (processor->getLatencySamples(), 48000.0));
    processor->setLatencySamples (960);
    editor.tick();
    EXPECT_EQ (editor->latencyText, "20");
}

TEST_F (EditorTest, ClipLatchesUntilClickedAndRelightsWhileClipping)
{
    OpenEditor editor (*processor);
    editor.tick();
    EXPECT_FALSE (editor->clipButton.getToggleState());

    // Setting the flag by hand stands for the output stage having clipped.
    processor->outputStage->clipFlag = true;
    editor.tick();
    EXPECT_TRUE (editor->clipButton.getToggleState());
    processor->outputStage->clipFlag = false;
    // The light stays on after the flag clears; it latches.
    editor.tick (5);
    EXPECT_TRUE (editor->clipButton.getToggleState());   // latched

    processor->outputStage->clipFlag = true;
    // resetClip clears both the button and the flag, so the next tick does not relight it even
    // though the flag was set.
    editor->resetClip();
    EXPECT_FALSE (editor->clipButton.getToggleState());
    EXPECT_FALSE (processor->outputStage->clipFlag.load());
    editor.tick();
    EXPECT_FALSE (editor->clipButton.getToggleState());

    // A held output peak at 0 dB lights it too.
    processor->outputLevel.peakL = 1.0f;
    editor->ioPanel.out.meterLeft.timerCallback();
    editor.tick();
    EXPECT_TRUE (editor->clipButton.getToggleState());
}

TEST_F (EditorTest, TooltipsOverTheChainSitAboveIt)
{
    OpenEditor editor (*processor);
    auto& laf = editor->lookAndFeel;
    EXPECT_EQ (laf.chainBounds, R (16, 444, 1148, 74));
    const R parent (0, 0, 1180, 766);
    // At y 470 the point lies on the chain plate, whose span is 444 to 518. The tip is centred on
    // x, with its bottom 4 units above the plate.
    const auto over = laf.getTooltipBounds ("Open", { 300, 470 }, parent);
    EXPECT_EQ (over.getBottom(), 444 - 4);
    EXPECT_EQ (over.getX(), 300 - over.getWidth() / 2);
    const auto nearEdge = laf.getTooltipBounds ("Open", { 17, 470 }, parent);
    EXPECT_EQ (nearEdge.getX(), 0);   // kept inside the window
    const auto elsewhere = laf.getTooltipBounds ("Open", { 300, 200 }, parent);
    // Away from the chain, the bounds must equal the base look-and-feel's.
    EXPECT_EQ (elsewhere, laf.OruvanLookAndFeel::getTooltipBounds ("Open", { 300, 200 }, parent));
}

TEST_F (EditorTest, OpenCloseManyTimesWhileAudioRunsAndTwoAtOnce)
{
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    // The audio thread feeds random blocks in -1.1..1.1 under the callback lock, as a host would,
    // until `stop` is set.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // A fixed seed makes the noise the same on every run.
        juce::Random random (3);
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.2f - 1.1f);   // clips now and then
            const juce::ScopedLock sl (processor->getCallbackLock());
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Closing while a LISTEN pass and a reference load are in flight.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-editor", "");
    folder.createDirectory();
    const auto reference = folder.getChildFile ("reference.wav");
    writeAudioFile (reference, { voiceLike (44100.0, 2.0) }, 44100.0);

    {
        // `first` stays open while 50 other editors open and close, so two editors exist at once.
        OpenEditor first (*processor);
        for (int i = 0; i < 50; ++i)
        {
            OpenEditor other (*processor);
            other.tick (3);
            first.tick();
            // Every tenth pass starts a LISTEN pass and a reference load, so editors close with
            // this work in flight.
            if (i % 10 == 0)
            {
                processor->adaptEngine.startListening();
                processor->adaptEngine.loadReference (reference);
            }
            dispatchPendingMessages();
        }
        setPlain ("mode", 1.0f);
        first.tick (10);
    }
    for (int i = 0; i < 50; ++i)
    {
        OpenEditor editor (*processor);
        editor.tick (2);
        dispatchPendingMessages();
    }
    // Timers of closed editors never fire: run the loop a while with none open.
    runMessagesUntil ([this] { return processor->adaptEngine.refState.load() != ReferenceState::Analysing; });
    runMessagesUntil ([] { return false; }, 100);
    stop = true;
    audio.join();
    // At least one processed block shows that the audio thread ran while the editors came and
    // went.
    EXPECT_GT (blocks.load(), 0);
    folder.deleteRecursively();
}
