/*
 * Tests the strip of stage tiles built on a processor's parameters: where tiles, cells and bars
 * land, how values are written, what each mouse action does to an amount or bypass parameter and
 * to host gestures, which cells a timer tick repaints, and how it paints. Each case builds a fresh
 * fixture, so parameter values and repaint counters never carry over. A timer tick is what pulls
 * parameter changes into the cells, so tests that set values tick before checking repaints or
 * pixels.
 */
#include "editor/ModuleStrip.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PaintFixture.h"
#include "tests/toolkit/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace velto::test;
using velto::ModuleStrip;
using velto::StageCell;

namespace
{
// The strip as the editor places it, on a real processor's parameters.
struct StripOnProcessor
{
    BoundProcessor bound;
    // Declared after bound, so the parameters it attaches to already exist when it is built.
    ModuleStrip strip { bound.processor.apvts };
    // Section indices passed to onSectionClicked, in call order; counting them tells a click that
    // opens from a drag that doesn't.
    std::vector<int> opened;

    StripOnProcessor()
    {
        strip.setBounds (24, 452, 1132, 58);
        strip.onSectionClicked = [this] (int section) { opened.push_back (section); };
    }

    StageCell& cell (int stage) { return *strip.cellFor (stage); }

    // Totals repaint requests over every cell of every tile, so a test can show a tick touched no
    // other cell.
    int repaints() const
    {
        int n = 0;
        for (auto& tile : strip.tiles)
            for (auto& c : tile->cells)
                n += c->repaintRequests;
        return n;
    }
};

// Background the cells and strip are painted onto for pixel and golden checks.
const juce::Colour chainPlate { 0xFF1B1F25 };
} // namespace

TEST (ModuleStrip, TilesAndBarsSitWhereTheStripPutsThem)
{
    StripOnProcessor s;
    // Six 177-wide tiles with 14-unit gaps: 6 × 177 + 5 × 14 = 1132, the strip width, so tile i
    // starts at 191 × i.
    const int tileX[] { 0, 191, 382, 573, 764, 955 };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (s.strip.tiles[(size_t) i]->getBounds(), juce::Rectangle<int> (tileX[i], 0, 177, 58));
    }

    // A one-stage tile: one cell over the whole tile, its bar 160 wide.
    EXPECT_EQ (s.cell (2).getBounds(), juce::Rectangle<int> (0, 0, 177, 58));
    // 8.5 units of margin each side: 177 − 2 × 8.5 = 160.
    EXPECT_EQ (s.cell (2).bar, juce::Rectangle<float> (8.5f, 44.5f, 160.0f, 4.0f));

    // A two-stage tile: cells 88 and 89 wide, bars 74 wide at tile x 8.5 and 94.5.
    struct Case { int stage; juce::Rectangle<int> bounds; float barTileX; };
    for (const auto& c : { Case { 0, { 0, 0, 88, 58 }, 8.5f }, Case { 1, { 88, 0, 89, 58 }, 94.5f } })
    {
        SCOPED_TRACE (c.stage);
        auto& cell = s.cell (c.stage);
        EXPECT_EQ (cell.getBounds(), c.bounds);
        // The bar is held relative to its cell; adding the cell's x gives tile x, so stage 1's bar
        // at cell x 6.5 sits at 88 + 6.5 = 94.5.
        EXPECT_FLOAT_EQ (cell.bar.getX() + (float) cell.getX(), c.barTileX);
        EXPECT_FLOAT_EQ (cell.bar.getWidth(), 74.0f);
        EXPECT_FLOAT_EQ (cell.bar.getY(), 44.5f);
    }
}

TEST (ModuleStrip, ValueTextsCarryTheUnitAndNoSignOnZero)
{
    struct Case { float value; const char* unit; const char* text; };
    // Zero takes no sign once rounded: −0.03 and 0.04 both read 0.0, while 0.05 reads +0.1. Hz and
    // % round to whole units, so 2.5 % reads 3 and 0.4 % reads 0.
    const Case cases[] {
        { -0.03f, " dB", "0.0 dB" }, { 3.96f, " dB", "+4.0 dB" }, { -2.5f, " dB", "-2.5 dB" },
        { 0.04f, " dB", "0.0 dB" }, { 0.05f, " dB", "+0.1 dB" }, { 80.0f, " Hz", "80 Hz" },
        { 35.0f, " %", "35 %" }, { 2.5f, " %", "3 %" }, { 0.4f, " %", "0 %" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (velto::stripValueText (c.value, c.unit), c.text);
    }
}

// The strip's mouse table on the gate's cell (the right cell of the first tile, its bar at cell
// x 6.5, its dot at (11, 33.5)), the amount starting at half travel.
TEST (ModuleStrip, MouseTableWithOneGesturePerAction)
{
    enum Action { click, clickOffDot, clickOutside, dragBy, shiftDragBy, altDragBy, doubleClick };
    struct Case
    {
        const char* name;
        bool onDot;
        Action action;
        juce::Point<float> move;
        float amountAfter;       // normalised
        bool bypassedAfter;
        int amountGestures, bypassGestures, opens;
    };
    const juce::Point<float> none;
    // Drag arithmetic: 110 units move the amount by 0.5, so the full range is 220 units and 3
    // units give 3/220; with Shift, 110 units count as 27.5, adding 0.125 to end at 0.625. Resets
    // land on 0.0; a move under 3 units is a click that opens section 0.
    const Case cases[] {
        { "dot click toggles", true, click, none, 0.5f, true, 0, 1, 0 },
        { "dot press, release off the dot, does nothing", true, clickOffDot, { 30.0f, 0.0f }, 0.5f, false, 0, 0, 0 },
        { "dot press, release outside the cell, does nothing", true, clickOutside, { 200.0f, 0.0f }, 0.5f, false, 0, 0, 0 },
        { "a move under 3 units is a click and opens", false, dragBy, { 2.0f, 1.0f }, 0.5f, false, 0, 0, 1 },
        { "a move of 3 units drags and does not open", false, dragBy, { 3.0f, 0.0f }, 0.5f + 3.0f / 220.0f, false, 1, 0, 0 },
        { "+110 units sweep half the range", false, dragBy, { 110.0f, 0.0f }, 1.0f, false, 1, 0, 0 },
        { "Shift drags four times finer", false, shiftDragBy, { 110.0f, 0.0f }, 0.625f, false, 1, 0, 0 },
        { "beyond the range clamps", false, dragBy, { -300.0f, 0.0f }, 0.0f, false, 1, 0, 0 },
        { "vertical travel sets nothing", false, dragBy, { 0.0f, 40.0f }, 0.5f, false, 1, 0, 0 },
        { "dragging the dot does nothing", true, dragBy, { 60.0f, 0.0f }, 0.5f, false, 0, 0, 0 },
        { "Alt-click resets at the press; its drag and release do nothing", false, altDragBy, { 60.0f, 0.0f }, 0.0f, false, 1, 0, 0 },
        { "double-click resets (the first click opens)", false, doubleClick, none, 0.0f, false, 1, 0, 2 },
        { "double-click on the dot resets nothing", true, doubleClick, none, 0.5f, false, 0, 2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripOnProcessor s;
        // 50 puts the gate amount at the 0.5 every case measures from.
        s.bound.set ("gate_amount", 50.0f);
        auto& cell = s.cell (1);
        // Guards the dot position the dot cases press on.
        ASSERT_EQ (cell.dotCentre(), juce::Point<float> (11.0f, 33.5f));
        auto& amount = s.bound.parameter ("gate_amount");
        auto& bypass = s.bound.parameter ("bypass_gate");
        GestureCounter amountHost (amount), bypassHost (bypass);

        // Inside the cell but away from the dot, so these presses act on the amount.
        const auto at = c.onDot ? cell.dotCentre() : juce::Point<float> (50.0f, 20.0f);
        switch (c.action)
        {
            case click: velto::test::click (cell, at); break;
            case clickOffDot:
            case clickOutside:
            {
                // Down and up are sent alone, so the release lands at the offset with no drag
                // between.
                MouseGesture g { cell, at, withMouse() };
                g.down();
                g.up (c.move);
                break;
            }
            case dragBy: drag (cell, at, c.move.x, c.move.y); break;
            case shiftDragBy: drag (cell, at, c.move.x, c.move.y, withMouse (juce::ModifierKeys::shiftModifier)); break;
            case altDragBy: drag (cell, at, c.move.x, c.move.y, withMouse (juce::ModifierKeys::altModifier)); break;
            case doubleClick: velto::test::doubleClick (cell, at); break;
        }

        EXPECT_NEAR (amount.getValue(), c.amountAfter, 1.0e-6f);
        // A bypass reads as on at 0.5 or above.
        EXPECT_EQ (bypass.getValue() >= 0.5f, c.bypassedAfter);
        EXPECT_EQ (amountHost.begins, c.amountGestures);
        // Each begun amount gesture must also end; a vertical drag still opens and closes one
        // while setting nothing.
        EXPECT_EQ (amountHost.ends, c.amountGestures);
        EXPECT_EQ (bypassHost.begins, c.bypassGestures);
        EXPECT_TRUE (amountHost.wellFormed()) << amountHost.sequence;
        EXPECT_TRUE (bypassHost.wellFormed()) << bypassHost.sequence;
        EXPECT_EQ ((int) s.opened.size(), c.opens);
        for (auto section : s.opened)
            EXPECT_EQ (section, 0);
    }
}

TEST (ModuleStrip, ADragCutShortByClosingTheWindowStillEndsItsGesture)
{
    BoundProcessor bound;
    // Made outside the strip's scope so it outlives the strip and sees the end sent when the strip
    // is destroyed.
    GestureCounter host (bound.parameter ("lev_amount"));
    {
        ModuleStrip strip (bound.processor.apvts);
        strip.setBounds (24, 452, 1132, 58);
        MouseGesture g { *strip.cellFor (4), { 40.0f, 20.0f }, withMouse() };
        g.down();
        g.dragBy (30.0f, 0.0f);
        EXPECT_EQ (host.begins, 1);
        // Mid-drag, begun but not ended; the closing brace destroys the strip with the mouse still
        // down.
        EXPECT_EQ (host.ends, 0);
    }
    EXPECT_EQ (host.ends, 1);
    EXPECT_TRUE (host.wellFormed()) << host.sequence;
}

TEST (ModuleStrip, DotClickSwitchesABypassAtExactlyHalfOn)
{
    StripOnProcessor s;
    auto& bypass = s.bound.parameter ("bypass_air");
    // Exactly 0.5 counts as on, so the click switches the bypass off, to 0.
    bypass.setValueNotifyingHost (0.5f);
    auto& cell = s.cell (7);
    click (cell, cell.dotCentre());
    EXPECT_EQ (bypass.getValue(), 0.0f);
}

TEST (ModuleStrip, OpenSectionMarksOnlyItsTilesCells)
{
    StripOnProcessor s;
    s.strip.setOpenSection (4);
    EXPECT_EQ (s.strip.openSection, 4);
    for (int stage = 0; stage < velto::numStages; ++stage)
    {
        SCOPED_TRACE (stage);
        // Section 4 is the tile holding stages 6 and 7; every other cell stays unmarked.
        EXPECT_EQ (s.cell (stage).isInOpenSection(), stage == 6 || stage == 7);
    }
}

TEST (ModuleStrip, RefreshRepaintsOnlyTheCellsThatChanged)
{
    StripOnProcessor s;
    // The first tick records current values; later ticks repaint only cells whose values differ
    // from that record.
    s.strip.timerCallback();
    const int before = s.repaints();
    for (int i = 0; i < 30; ++i)
        s.strip.timerCallback();
    EXPECT_EQ (s.repaints(), before) << "ticks with nothing changing repaint nothing";

    // One value moving: that cell only, once per tick in which it moved.
    std::vector<int> cellsBefore;
    for (int stage = 0; stage < velto::numStages; ++stage)
        cellsBefore.push_back (s.cell (stage).repaintRequests);
    for (int i = 1; i <= 5; ++i)
    {
        // Two ticks per change: the first sees the new value and repaints stage 6, the second
        // finds nothing new, so five changes give five repaints.
        s.bound.set ("ds_amount", (float) i * 10.0f);
        s.strip.timerCallback();
        s.strip.timerCallback();
    }
    for (int stage = 0; stage < velto::numStages; ++stage)
    {
        SCOPED_TRACE (stage);
        EXPECT_EQ (s.cell (stage).repaintRequests - cellsBefore[(size_t) stage], stage == 6 ? 5 : 0);
    }

    // A bypass and an engage change count as changes of their own cell too.
    s.bound.set ("bypass_fx", 1.0f);
    s.bound.set ("eq_mud_gain", 3.0f);
    const int fx = s.cell (8).repaintRequests, eq = s.cell (2).repaintRequests, total = s.repaints();
    // One tick picks up both changes: one repaint each for stages 8 and 2, and none elsewhere, as
    // the total shows.
    s.strip.timerCallback();
    EXPECT_EQ (s.cell (8).repaintRequests, fx + 1);
    EXPECT_EQ (s.cell (2).repaintRequests, eq + 1);
    EXPECT_EQ (s.repaints(), total + 2);
}

TEST (ModuleStrip, AnAmountAtItsMinimumShowsTheTrackOnlyAndASmallOneAtLeastFourUnits)
{
    StripOnProcessor s;
    s.strip.setOpenSection (5);
    auto& cell = s.cell (8);
    const auto barColour = [&] (float normalised, float x) {
        s.bound.parameter ("fx_mix").setValueNotifyingHost (normalised);
        cell.refresh();
        const auto image = paintComponent (cell, 1.0f, chainPlate);
        // Refreshes the cell for the new fx_mix value, paints it at 1× and samples the bar's row x
        // units from its left edge.
        return pixelAt (image, juce::roundToInt (cell.bar.getX() + x), juce::roundToInt (cell.bar.getCentreY() - 0.5f));
    };
    const auto track = juce::Colour (0xFF0A0C0F);
    // At 0.002 the pixel 1.5 units in is still track colour: no fill is drawn.
    EXPECT_EQ (barColour (0.002f, 1.5f).getARGB(), track.getARGB());
    // 0.3 % of 160 units would be half a unit; the fill keeps 4.
    EXPECT_NE (barColour (0.003f, 2.5f).getARGB(), track.getARGB());
    // The fill keeps 4 units from the bar's left edge, so 2.5 units in is filled but 6.5 units in
    // is track.
    EXPECT_EQ (barColour (0.003f, 6.5f).getARGB(), track.getARGB());
}

TEST (ModuleStrip, MatchesItsGoldens)
{
    struct Case { const char* name; int open; const char* bypass; };
    // Closed, section 1 open, and section 4 open with the de-esser bypassed, each compared against
    // its stored image.
    for (const auto& c : { Case { "editor/strip-closed", -1, nullptr }, Case { "editor/strip-open", 1, nullptr },
                           Case { "editor/strip-bypassed", 4, "bypass_ds" } })
    {
        SCOPED_TRACE (c.name);
        StripOnProcessor s;
        // Some stages engaged, some idle, a dB amount and a cutoff.
        s.bound.set ("hpf_freq", 80.0f);
        s.bound.set ("gate_amount", 35.0f);
        s.bound.set ("eq_mud_gain", -3.0f);
        s.bound.set ("punch_amount", 60.0f);
        s.bound.set ("ds_amount", 45.0f);
        s.bound.set ("air_gain", 3.96f);
        s.bound.set ("fx_verb_amt", 30.0f);
        if (c.bypass != nullptr)
            s.bound.set (c.bypass, 1.0f);
        s.strip.setOpenSection (c.open);
        // Pulls the values set above into the cells before painting at 2× scale.
        s.strip.timerCallback();
        EXPECT_TRUE (matchesGolden (paintComponent (s.strip, 2.0f, chainPlate), c.name));
    }
}
