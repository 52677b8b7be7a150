/*
 * Checks the drawer that shows one section's stage panels (StageBlock items), each bound to a real
 * processor's parameters. DrawerOnProcessor builds a drawer at the editor's 800 by 216 size and
 * opens a section. The tests then read block layout (control rectangles, divider x positions,
 * caption areas), value texts, typed frequencies, bypass fading, panel rebuilds and drag
 * sensitivity. Parameter changes reach a panel's display only when its timerCallback runs, so
 * tests that expect a visible change call it before reading.
 */
#include "editor/ProDrawer.h"
#include "tests/support/GestureCounter.h"
#include "tests/toolkit/ControlTestSupport.h"
#include "toolkit/ui/LedButton.h"
#include "toolkit/ui/SegmentedControl.h"

#include <gtest/gtest.h>

using namespace velto::test;
using velto::ProDrawer;
using velto::StageBlock;

namespace
{
// A drawer on a real processor, at the editor's drawer size.
struct DrawerOnProcessor
{
    // Declared before drawer because members initialise in declaration order and the drawer takes
    // bound.processor.apvts.
    BoundProcessor bound;
    ProDrawer drawer { bound.processor.apvts };

    explicit DrawerOnProcessor (int section)
    {
        // Blocks are positioned relative to the drawer, so block 0 starts at (0, 0) whatever these
        // coordinates are.
        drawer.setBounds (16, 534, 800, 216);
        drawer.showSection (section);
    }

    // blocks.at throws on an index past the panels shown, instead of reading out of range.
    StageBlock& block (size_t i = 0) { return *drawer.blocks.at (i); }
    juce::Component& control (const char* id, size_t i = 0) { return *block (i).itemFor (id)->control; }
    // The reference dynamic_cast throws std::bad_cast if the control under that id is not a
    // slider.
    juce::Slider& knob (const char* id, size_t i = 0) { return dynamic_cast<juce::Slider&> (control (id, i)); }
};
} // namespace

TEST (StagePanels, FrequencyTexts)
{
    struct Case { double hz; const char* text; };
    // Below 1000 the text is whole Hz, so 20.4 gives "20 Hz". From 1000 up it is kHz with trailing
    // zeros dropped, so 1250 gives "1.25 kHz" and 10000 gives "10 kHz". 999.6 prints as "1000 Hz",
    // so the unit is chosen before rounding.
    for (const auto& c : { Case { 300.0, "300 Hz" }, Case { 999.6, "1000 Hz" }, Case { 1000.0, "1 kHz" },
                           Case { 1250.0, "1.25 kHz" }, Case { 9000.0, "9 kHz" }, Case { 10000.0, "10 kHz" },
                           Case { 12500.0, "12.5 kHz" }, Case { 20.4, "20 Hz" }, Case { 3200.0, "3.2 kHz" } })
    {
        SCOPED_TRACE (c.hz);
        EXPECT_EQ (velto::hzText (c.hz), c.text);
    }
}

TEST (StagePanels, ColumnsDividersAndSelectorsWhereTheGridPutsThem)
{
    struct Placed { const char* id; juce::Rectangle<int> bounds; };
    struct Case
    {
        int section;
        size_t block;
        std::vector<Placed> controls;
        std::vector<int> dividers;
        std::vector<int> captionXs;
    };
    // Columns step by the block's pitch and knobs are 100 wide, centred in their column. For FX at
    // pitch 130, AMOUNT's column runs 140 to 270 with centre 205, so its knob sits at 205 - 50 =
    // 155. For SCULPT at pitch 180, the first column is 40 to 220, which puts its knob at 80.
    const Case cases[] {
        // FX: DELAY+TIME, AMOUNT, REVERB, AMOUNT, DUCK, MIX at pitch 130.
        { 5, 0,
          { { "fx_delay_style", { 11, 82, 68, 76 } }, { "fx_delay_sync", { 86, 72, 52, 95 } },
            { "fx_verb_style", { 295, 82, 80, 76 } }, { "fx_delay_amt", { 155, 70, 100, 100 } },
            { "fx_mix", { 675, 70, 100, 100 } } },
          { 270, 530 }, { 10, 140, 270, 400, 530, 660 } },
        // SCULPT: AMOUNT, MUD, NASAL, HARSH at pitch 180.
        { 1, 0, { { "eq_amount", { 80, 70, 100, 100 } }, { "eq_harsh_gain", { 620, 70, 100, 100 } } }, { 220 }, { 40, 220, 400, 580 } },
        // The low cut, 400 wide: FREQ centred, SLOPE in the header row.
        { 0, 0, { { "hpf_freq", { 150, 70, 100, 100 } }, { "hpf_slope", { 256, 9, 128, 22 } } }, {}, { 110 } },
        // The de-esser, 320 wide at pitch 150, SOLO S in the header row.
        { 4, 0, { { "ds_amount", { 35, 70, 100, 100 } }, { "ds_listen", { 208, 9, 96, 21 } } }, {}, { 10, 160 } },
        // COLOR: DRIVE | TONE, MIX.
        { 3, 0, { { "sat_tone", { 350, 70, 100, 100 } } }, { 310 }, { 130, 310, 490 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (velto::sectionSpec (c.section).name);
        DrawerOnProcessor d (c.section);
        auto& block = d.block (c.block);
        for (const auto& placed : c.controls)
        {
            SCOPED_TRACE (placed.id);
            EXPECT_EQ (block.itemFor (placed.id)->control->getBounds(), placed.bounds);
        }
        EXPECT_EQ (block.dividers, c.dividers);
        std::vector<int> captions;
        // Only items with a caption area are collected, so header-row controls such as SLOPE add
        // no x. Each caption sits at y 50 and is exactly one pitch wide.
        for (auto& item : block.items)
            if (! item->captionArea.isEmpty())
            {
                captions.push_back (item->captionArea.getX());
                EXPECT_EQ (item->captionArea.getY(), 50);
                EXPECT_EQ (item->captionArea.getWidth(), block.columnPitch);
            }
        EXPECT_EQ (captions, c.captionXs);
    }

    // A knob's value box sits under it.
    DrawerOnProcessor fx (5);
    // The 72-wide box is centred under the 100-wide knob at x 155: 155 + 14 = 169. It starts at y
    // 176, 6 below the knob's bottom edge at 70 + 100.
    EXPECT_EQ (fx.block().itemFor ("fx_delay_amt")->valueBox->getBounds(), juce::Rectangle<int> (169, 176, 72, 22));
}

TEST (StagePanels, PanelsShareTheDrawerByTheirWidths)
{
    // Section 4 holds two panels, the de-esser (320) and the air stage (480), which share the 800
    // width. Its hint stays hidden because the section is shared, while SCULPT, alone in section
    // 1, shows its hint.
    DrawerOnProcessor d (4);
    ASSERT_EQ (d.drawer.blocks.size(), 2u);
    EXPECT_EQ (d.block (0).getBounds(), juce::Rectangle<int> (0, 0, 320, 216));
    EXPECT_EQ (d.block (1).getBounds(), juce::Rectangle<int> (320, 0, 480, 216));
    EXPECT_FALSE (d.block (0).showHint);
    DrawerOnProcessor one (1);
    EXPECT_TRUE (one.block().showHint);
}

TEST (StagePanels, KnobTextsSignsAndFrequencies)
{
    struct Case { int section; size_t block; const char* id; float value; const char* text; };
    // Gains show a sign and one decimal, so 0.06 gives "+0.1", while ±0.04 round to an unsigned
    // "0.0". Frequencies use hzText, and the fx_mix case 42.5 gives "43".
    const Case cases[] {
        { 1, 0, "eq_mud_gain", 0.06f, "+0.1" }, { 1, 0, "eq_mud_gain", 0.04f, "0.0" }, { 1, 0, "eq_mud_gain", -0.04f, "0.0" },
        { 1, 0, "eq_mud_gain", -2.5f, "-2.5" }, { 4, 1, "air_freq", 12500.0f, "12.5 kHz" }, { 4, 0, "ds_freq", 6500.0f, "6.5 kHz" },
        { 0, 0, "hpf_freq", 300.0f, "300 Hz" }, { 0, 0, "hpf_freq", 80.0f, "80 Hz" }, { 5, 0, "fx_mix", 42.5f, "43" },
        { 2, 0, "punch_amount", 35.0f, "35" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        DrawerOnProcessor d (c.section);
        d.bound.set (c.id, c.value);
        auto& knob = d.knob (c.id, c.block);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.text);
    }
}

TEST (StagePanels, TypedFrequenciesTakeK)
{
    struct Case { const char* typed; float hz; };
    // A k or K suffix multiplies by 1000, so "4.5k" gives 4500. "9000" stays 9000, and a bare "3"
    // also ends at 3000 Hz. The tolerance is 0.5 Hz.
    for (const auto& c : { Case { "4.5k", 4500.0f }, Case { "3K", 3000.0f }, Case { "9000", 9000.0f }, Case { "3", 3000.0f } })
    {
        SCOPED_TRACE (c.typed);
        DrawerOnProcessor d (4);
        auto* item = d.block (0).itemFor ("ds_freq");
        EXPECT_EQ (item->valueBox->getAllowedCharacters(), oruvan::surface::ProValueBox::frequencyCharacters);
        // Counts host gestures on ds_freq, so a typed entry must arrive as exactly one begin and a
        // well-formed sequence.
        GestureCounter host (d.bound.parameter ("ds_freq"));
        item->valueBox->beginTyping();
        item->valueBox->getTypingEditor()->setText (c.typed, false);
        // true commits the typed text to the parameter.
        item->valueBox->finishTyping (true);
        EXPECT_NEAR (d.bound.value ("ds_freq"), c.hz, 0.5f);
        EXPECT_EQ (host.begins, 1);
        EXPECT_TRUE (host.wellFormed()) << host.sequence;
    }
    // Number boxes keep to numbers.
    DrawerOnProcessor gate (0);
    // Section 0 shows the low cut in block 0 and the gate in block 1.
    EXPECT_EQ (gate.block (1).itemFor ("gate_thresh")->valueBox->getAllowedCharacters(),
               oruvan::surface::ProValueBox::numberCharacters);
}

TEST (StagePanels, BypassFadesTheColumnsButNotTheHeaderRow)
{
    struct Case { int section; size_t block; const char* bypass; const char* column; const char* header; };
    // The FX panel has no header-row control, so its header is nullptr and that check is skipped.
    for (const auto& c : { Case { 0, 0, "bypass_hpf", "hpf_freq", "hpf_slope" }, Case { 4, 0, "bypass_ds", "ds_freq", "ds_listen" },
                           Case { 5, 0, "bypass_fx", "fx_delay_style", nullptr } })
    {
        SCOPED_TRACE (c.bypass);
        DrawerOnProcessor d (c.section);
        auto& block = d.block (c.block);
        d.bound.set (c.bypass, 1.0f);
        // Called directly because the panel reads the bypass only on its timer tick.
        block.timerCallback();
        EXPECT_FALSE (block.on);
        auto* item = block.itemFor (c.column);
        EXPECT_FLOAT_EQ (item->control->getAlpha(), 97.0f / 255.0f) << "0.38 as the framework keeps it: a transparency byte of 158";
        if (item->valueBox != nullptr)
        {
            EXPECT_FLOAT_EQ (item->valueBox->getAlpha(), 97.0f / 255.0f);
        }
        if (c.header != nullptr)
        {
            EXPECT_FLOAT_EQ (block.itemFor (c.header)->control->getAlpha(), 1.0f);
        }

        // Clearing the bypass and ticking again brings the column back to full opacity.
        d.bound.set (c.bypass, 0.0f);
        block.timerCallback();
        EXPECT_FLOAT_EQ (item->control->getAlpha(), 1.0f);
    }
}

TEST (StagePanels, CompanionFrequencyFollowsTheParameter)
{
    DrawerOnProcessor d (1);
    auto& block = d.block();
    auto* mud = block.itemFor ("eq_mud_gain");
    // Before any change, the mud item already shows its companion frequency text, "300 Hz", taken
    // from the parameter.
    EXPECT_EQ (mud->hzValueText, "300 Hz");
    d.bound.set ("eq_nasal_freq", 1000.0f);
    // 499.6 rounds to whole Hz and shows as "500 Hz".
    d.bound.set ("eq_mud_freq", 499.6f);
    block.timerCallback();
    EXPECT_EQ (block.itemFor ("eq_nasal_gain")->hzValueText, "1 kHz");
    EXPECT_EQ (mud->hzValueText, "500 Hz");
    // AMOUNT has no companion frequency, so its text stays empty.
    EXPECT_TRUE (block.itemFor ("eq_amount")->hzValueText.isEmpty());
}

TEST (StagePanels, ReopeningKeepsThePanelsAndAnotherSectionRebuildsThem)
{
    DrawerOnProcessor d (2);
    auto* first = &d.block (0);
    // Reopening the section already shown returns false and keeps the same block object. A
    // different section returns true and rebuilds the blocks: section 3 holds only stage 5.
    EXPECT_FALSE (d.drawer.showSection (2));
    EXPECT_EQ (&d.block (0), first);
    EXPECT_TRUE (d.drawer.showSection (3));
    ASSERT_EQ (d.drawer.blocks.size(), 1u);
    EXPECT_EQ (d.block().stageIndex, 5);
}

TEST (StagePanels, KnobDragFollowsTheWindowScale)
{
    DrawerOnProcessor d (2);
    EXPECT_EQ (d.knob ("punch_amount").getMouseDragSensitivity(), 190);
    d.drawer.setScale (0.5f);
    // Halving the scale doubles the drag distance from 190 to 380, and every knob of the open
    // section follows.
    EXPECT_EQ (d.knob ("punch_amount").getMouseDragSensitivity(), 380);
    EXPECT_EQ (d.knob ("lev_mix", 1).getMouseDragSensitivity(), 380);
    // A panel built after the resize takes the scale too.
    d.drawer.showSection (5);
    // showSection builds the new panel with the scale already stored, so FX picks up 380 without
    // another setScale.
    EXPECT_EQ (d.knob ("fx_duck").getMouseDragSensitivity(), 380);
}

TEST (StagePanels, ChoicesKnobsAndSwitchesAreBoundToTheirParameters)
{
    DrawerOnProcessor fx (5);
    // A plain value of 3 selects segment 3 of the reverb style control.
    fx.bound.set ("fx_verb_style", 3.0f);
    EXPECT_EQ (dynamic_cast<oruvan::ui::SegmentedControl&> (fx.control ("fx_verb_style")).getSelected(), 3);
    EXPECT_EQ (dynamic_cast<oruvan::ui::SegmentedControl&> (fx.control ("fx_delay_sync")).getNumSegments(), 5);
    DrawerOnProcessor hpf (0);
    auto& slope = dynamic_cast<oruvan::ui::SegmentedControl&> (hpf.control ("hpf_slope"));
    EXPECT_FALSE (slope.isVertical());
    EXPECT_EQ (slope.getNumSegments(), 2);
    DrawerOnProcessor ds (4);
    ds.bound.set ("ds_listen", 1.0f);
    EXPECT_TRUE (dynamic_cast<juce::Button&> (ds.control ("ds_listen")).getToggleState());
    ds.bound.set ("ds_amount", 40.0f);
    EXPECT_DOUBLE_EQ (ds.knob ("ds_amount").getValue(), 40.0);
    // A double-click on the de-esser amount knob returns it to 0.
    EXPECT_DOUBLE_EQ (ds.knob ("ds_amount").getDoubleClickReturnValue(), 0.0);
}
