/*
 * Tests the chain strip and section drawer from outside the editor. Sections are opened with
 * clicks on strip cells, parameters are moved through the processor, and each control is read back
 * to check that it follows. A helper gathers one reading closure per control, keyed by parameter
 * ID, so a parameter shown by several controls is checked against each of them. The other tests
 * check that opening a section records its first stage in the state's "uiModule" property, that a
 * drag on a strip cell moves an amount in one host gesture, and that each open section paints like
 * its golden image.
 */
#include "editor/StageModel.h"
#include "processor/ToggleParameter.h"
#include "tests/support/Audio.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PaintFixture.h"
#include "toolkit/ui/SegmentedControl.h"

#include <gtest/gtest.h>
#include <map>

using namespace velto::test;

namespace
{
// Opens a section the way a user does: a click on the middle of one of its strip cells.
void clickSection (VeltoAudioProcessorEditor& editor, int section)
{
    // The click goes to the first cell of the section's tile, at half its width and 20 units down.
    // So the first cell of every tile must be one that opens its section.
    auto& cell = *editor.moduleStrip.tiles[(size_t) section]->cells.front();
    click (cell, { (float) cell.getWidth() * 0.5f, 20.0f });
}

// What each control shows of its parameter, normalised, read back from the control itself.
using Reading = std::function<float()>;

// Converts a plain value, as a control holds it, to the 0..1 range of the parameter with this ID.
// This lets a control reading be compared with the parameter's getValue(). The ID must name a
// parameter of the tree.
float normalisedOf (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, double plain)
{
    return apvts.getParameter (id)->convertTo0to1 ((float) plain);
}

Reading sliderReading (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, juce::Slider& s)
{
    // The tree and the slider are captured by reference, so the closure is valid only while the
    // processor and editor live. The slider is read when the closure is called, not when it is
    // made.
    return [&apvts, id, &s] { return normalisedOf (apvts, id, s.getValue()); };
}

// Readings come from whatever the editor shows at the moment of the call. The drawer's blocks
// change with the open section, so this runs again after each section click.
void collectEditorControls (OpenEditor& editor, std::multimap<juce::String, Reading>& found)
{
    auto& apvts = editor.processor.apvts;
    for (auto& tile : editor->moduleStrip.tiles)
        for (auto& cell : tile->cells)
        {
            auto* c = cell.get();
            // Each strip cell gives two readings. The amount is read after refresh(), so the shown
            // value catches up with the parameter. The bypass is read inverted, because a cell
            // that is on means its bypass parameter sits at 0.
            found.insert ({ c->amount->getParameterID(), [c] { c->refresh(); return c->shownAmount; } });
            found.insert ({ c->state.bypass->getParameterID(), [c] { c->refresh(); return c->on ? 0.0f : 1.0f; } });
        }
    for (auto& block : editor->drawer.blocks)
        for (auto& item : block->items)
        {
            const juce::String id (item->spec.id);
            // A drawer item is tried as a slider, then as a segmented control, then as a button.
            // An item of none of these kinds adds no reading. The selected index of a segment is a
            // plain value and is converted like a slider value. A button is read straight as 1 or
            // 0.
            if (auto* slider = dynamic_cast<juce::Slider*> (item->control.get()))
                found.insert ({ id, sliderReading (apvts, id, *slider) });
            else if (auto* segments = dynamic_cast<oruvan::ui::SegmentedControl*> (item->control.get()))
                found.insert ({ id, [&apvts, id, segments] { return normalisedOf (apvts, id, segments->getSelected()); } });
            else if (auto* button = dynamic_cast<juce::Button*> (item->control.get()))
                found.insert ({ id, [button] { return button->getToggleState() ? 1.0f : 0.0f; } });
        }
    // These controls sit outside the drawer, so they are collected for every section.
    found.insert ({ "in_gain", sliderReading (apvts, "in_gain", editor->ioPanel.in.fader) });
    found.insert ({ "out_gain", sliderReading (apvts, "out_gain", editor->ioPanel.out.fader) });
    found.insert ({ "match_amount", sliderReading (apvts, "match_amount", editor->matchFader) });
    found.insert ({ "out_limiter", [&editor] { return editor->limitButton.getToggleState() ? 1.0f : 0.0f; } });
    auto* mode = editor->modeSelector.get();
    found.insert ({ "mode", [&apvts, mode] { return normalisedOf (apvts, "mode", mode->getSelected()); } });
    // The power button is on while the plugin runs, so it reads 0 when on. tick() runs before the
    // read so the button can catch up with a bypass change, which the other readings do not need.
    found.insert ({ "bypass", [&editor] { editor.tick(); return editor->topBar.powerButton.getToggleState() ? 0.0f : 1.0f; } });
}
} // namespace

// Walks the parameter layout: every parameter has a control in the open editor (the strip, a
// panel of some section, the top bar, the MATCH strip or the input/output panel), and that
// control follows the parameter when it moves.
TEST (ChainViews, EveryParameterHasABoundControlInTheEditor)
{
    ScopedConfigFolder config;
    auto p = makeProcessor (2, 48000.0);
    OpenEditor editor (*p);

    // Parameters whose control lives elsewhere: the band frequencies are dragged on the spectrum
    // display; the input, match and output stages have no switch of their own.
    const juce::StringArray elsewhere { "eq_mud_freq", "eq_nasal_freq", "eq_harsh_freq", "bypass_in", "bypass_match", "bypass_out" };

    // Counts the readings checked for each ID over all sections. An ID reached in any section
    // counts as bound, which is why the verdict waits until after the loop.
    std::map<juce::String, int> reached;
    for (int section = 0; section < velto::numSections; ++section)
    {
        SCOPED_TRACE (velto::sectionSpec (section).name);
        clickSection (*editor, section);
        // A section that did not open would leave another section's drawer in place, so the test
        // stops here.
        ASSERT_EQ (editor->drawer.section, section);
        std::multimap<juce::String, Reading> found;
        collectEditorControls (editor, found);

        for (auto* param : p->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->getParameterID();
            auto [first, last] = found.equal_range (id);
            // A parameter with no control in this section is skipped. Whether it was reached
            // anywhere is judged after all sections.
            if (first == last)
                continue;
            SCOPED_TRACE (id);
            const float before = ranged->getValue();
            // Away from where it is; a switch all the way, a choice to its nearest step.
            const bool isSwitch = dynamic_cast<oruvan::ToggleParameter*> (ranged) != nullptr || ranged->isBoolean();
            // A switch flips fully, and any other value jumps at least 0.3 away: 0.3 goes to 0.8
            // and 0.6 goes to 0.2. A choice parameter snaps to its nearest step, so the value
            // actually set is read back below.
            ranged->setValueNotifyingHost (isSwitch ? (before < 0.5f ? 1.0f : 0.0f) : (before < 0.5f ? 0.8f : 0.2f));
            const float now = ranged->getValue();
            // If the parameter stayed put, the checks below would pass without showing anything,
            // so the test stops here.
            ASSERT_NE (now, before);
            for (auto it = first; it != last; ++it)
            {
                // The tolerance of 0.01 absorbs the float round trip between plain and normalised
                // values.
                EXPECT_NEAR (it->second(), now, 0.01f);
                ++reached[id];
            }
            // Restores the old value, so every later parameter and section starts from the same
            // state.
            ranged->setValueNotifyingHost (before);
        }
    }

    juce::StringArray missing, unexpected;
    for (auto* param : p->getParameters())
    {
        // This cast is not checked for null here because the loop above already asserted that
        // every parameter is ranged.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        const bool has = reached.count (id) > 0;
        // A parameter listed in `elsewhere` must not be reached. Every other parameter must be
        // reached in at least one section.
        if (! has && ! elsewhere.contains (id))
            missing.add (id);
        if (has && elsewhere.contains (id))
            unexpected.add (id);
    }
    // Pins the size of the parameter layout. Adding a parameter fails this test until that
    // parameter gets a control or joins `elsewhere`.
    EXPECT_EQ (p->getParameters().size(), 49);
    EXPECT_TRUE (missing.isEmpty()) << "no control for " << missing.joinIntoString (", ");
    EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString (", ");
}

TEST (ChainViews, OpeningASectionFromTheStripRecordsItAndReopeningKeepsThePanels)
{
    ScopedConfigFolder config;
    auto p = makeProcessor (2, 48000.0);
    OpenEditor editor (*p);

    // The stage expected in "uiModule" after each section opens. For example, opening section 2
    // records stage 3, which the second half of this test relies on.
    const int firstStage[] { 0, 2, 3, 5, 6, 8 };
    for (int section = 0; section < velto::numSections; ++section)
    {
        SCOPED_TRACE (section);
        clickSection (*editor, section);
        EXPECT_EQ (editor->moduleStrip.openSection, section);
        EXPECT_EQ ((int) p->apvts.state.getProperty ("uiModule"), firstStage[section]);
        // Exactly one tile, the clicked one, reports itself open.
        for (size_t t = 0; t < editor->moduleStrip.tiles.size(); ++t)
            EXPECT_EQ (editor->moduleStrip.tiles[t]->isOpen(), (int) t == section);
    }

    clickSection (*editor, 2);
    auto* panel = editor->drawer.blocks.front().get();
    auto& knob = dynamic_cast<juce::Slider&> (*panel->itemFor ("punch_amount")->control);
    knob.setValue (40.0, juce::sendNotificationSync);
    // Overwrites the recorded stage, so the second click on the already open section must write 3
    // again. The drawer must keep the same panel object, and the knob must keep 40.
    p->apvts.state.setProperty ("uiModule", 0, nullptr);
    clickSection (*editor, 2);
    EXPECT_EQ (editor->drawer.blocks.front().get(), panel) << "the open section's panels stay";
    EXPECT_EQ ((int) p->apvts.state.getProperty ("uiModule"), 3) << "but the section is recorded again";
    EXPECT_DOUBLE_EQ (knob.getValue(), 40.0);
}

TEST (ChainViews, AStripDragInTheEditorMovesTheAmountAsOneGestureAndOpensNothing)
{
    ScopedConfigFolder config;
    auto p = makeProcessor (2, 48000.0);
    OpenEditor editor (*p);
    clickSection (*editor, 1);
    // Stage 6 belongs to section 4, not to the open section 1. So the final check that openSection
    // stays 1 shows that the drag opened nothing.
    auto& cell = *editor->moduleStrip.cellFor (6);
    auto& amount = *p->apvts.getParameter ("ds_amount");
    // Counts the host gesture begins and ends on the parameter. One of each means the whole drag
    // was a single gesture.
    GestureCounter host (amount);
    drag (cell, { 40.0f, 20.0f }, 55.0f, 2.0f);
    EXPECT_NEAR (amount.getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (editor->moduleStrip.openSection, 1);
}

TEST (ChainViews, EachSectionOpenMatchesItsGolden)
{
    ScopedConfigFolder config;
    auto p = makeProcessor (2, 48000.0);
    // A little of everything, so the panels show values, fills and frequencies.
    const std::pair<const char*, float> settings[] {
        { "hpf_freq", 90.0f }, { "gate_amount", 30.0f }, { "eq_mud_gain", -3.0f }, { "eq_harsh_gain", 2.5f },
        { "eq_nasal_freq", 1250.0f }, { "punch_amount", 45.0f }, { "lev_amount", 60.0f }, { "sat_drive", 25.0f },
        { "sat_tone", 20.0f }, { "ds_amount", 40.0f }, { "air_gain", 3.0f }, { "fx_verb_amt", 35.0f },
        { "fx_delay_amt", 20.0f },
    };
    // The plain values are set before the editor opens, so the editor is built with them.
    for (auto [id, value] : settings)
    {
        auto* param = p->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    OpenEditor editor (*p);
    ASSERT_EQ (editor->getWidth(), 1180);
    for (int section = 0; section < velto::numSections; ++section)
    {
        SCOPED_TRACE (section);
        // "bypass_ds" is set from section 4 on and never reset, so the goldens for sections 4 and
        // 5 are painted with that stage bypassed.
        if (section == 4)
            p->apvts.getParameter ("bypass_ds")->setValueNotifyingHost (1.0f);
        // The section is chosen directly rather than by a click. The strip and block timers are
        // then run by hand, so their shown values are current before painting.
        editor->selectSection (section);
        editor->moduleStrip.timerCallback();
        for (auto& block : editor->drawer.blocks)
            block->timerCallback();
        editor.tick (40);
        const auto image = paintComponent (*editor);
        ASSERT_EQ (image.getHeight(), 766);
        // The golden name is the section's name in lower case after "editor/section-".
        EXPECT_TRUE (matchesGolden (image, "editor/section-" + juce::String (velto::sectionSpec (section).name).toLowerCase()));
    }
}
