/*
 * Pins the geometry, callbacks, accessibility names and painting of ProTopBar, a bar 56 pixels
 * high that the Bar fixture lays out at a chosen width. Layout checks compare each button's bounds
 * with fixed numbers at 1180 and on either side of the 828 compact threshold. The compact preset
 * field and the maker-name cut-off are derived from trackedWidth, so those checks follow the
 * fonts. Clicks are delivered through the message loop, so each click is followed by
 * dispatchPendingMessages before callbacks or toggle states are read.
 */
#include "tests/support/MessageLoop.h"
#include "tests/support/PaintFixture.h"
#include "toolkit/surface/ProTopBar.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

#include <gtest/gtest.h>

using namespace velto::test;
using oruvan::surface::ProTopBar;

namespace
{
// Owns one bar with a fixed title and subtitle and lays it out at the given width; setBounds is
// what runs the layout, so every expectation depends on the width passed here.
struct Bar
{
    ProTopBar bar { "VELTO", "VOCAL CHAIN & SHAPER" };

    explicit Bar (int width) { bar.setBounds (0, 0, width, 56); }

    // Looks a button up by short name; std::map::at throws std::out_of_range for a name not in the
    // table, so a mistyped name fails the test instead of yielding a null button.
    juce::Rectangle<int> bounds (const juce::String& which)
    {
        std::map<juce::String, juce::Button*> buttons { { "prev", &bar.prevButton }, { "preset", &bar.presetButton },
                                                        { "next", &bar.nextButton }, { "A", &bar.aButton },
                                                        { "B", &bar.bButton }, { "help", &bar.helpButton },
                                                        { "power", &bar.powerButton } };
        return buttons.at (which)->getBounds();
    }
};

// The maker name's drawn width at size 11.8 and tracking 3.2; the maker-name cases add it to the
// field's right edge to find the bar width at which the name stops fitting.
float makerWidth()
{
    return oruvan::ui::trackedWidth (oruvan::ui::sansFont (11.8f), ProTopBar::makerName, 3.2f);
}
} // namespace

TEST (ProTopBar, AtTheEditorsWidthTheButtonsSitWhereTheLayoutSays)
{
    Bar b (1180);
    struct Case
    {
        const char* button;
        juce::Rectangle<int> expected;
    };
    // The right group is placed from the right edge: power ends at 1164, 16 in from 1180, and
    // help, B and A follow leftwards 24 apart, so A lands at 1180 - 140 = 1040. The preset group
    // starts at 440: prev 28, preset 184 and next 28, ending at 680.
    const Case cases[] = { { "power", { 1112, 14, 52, 28 } }, { "help", { 1088, 14, 24, 28 } }, { "B", { 1064, 14, 24, 28 } },
                           { "A", { 1040, 14, 24, 28 } },     { "prev", { 440, 14, 28, 28 } },  { "preset", { 468, 14, 184, 28 } },
                           { "next", { 652, 14, 28, 28 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        EXPECT_EQ (b.bounds (c.button), c.expected);
    }
    // The preset area is the union of prev, preset and next: 28 + 184 + 28 = 240.
    EXPECT_EQ (b.bar.getPresetArea(), juce::Rectangle<int> (440, 14, 240, 28));
    EXPECT_FALSE (b.bar.isCompact());
    EXPECT_TRUE (b.bar.isMakerShown());
    EXPECT_EQ (b.bar.getLogoX(), 16.0f);
    EXPECT_EQ (b.bar.getTitleX(), 56.0f);
}

TEST (ProTopBar, BelowWidth828TheBarTurnsCompact)
{
    // 828 is the narrowest normal bar, and A still sits at 828 - 140 = 688.
    Bar normal (828);
    EXPECT_FALSE (normal.bar.isCompact());
    EXPECT_EQ (normal.bounds ("A"), juce::Rectangle<int> (688, 14, 24, 28));

    // One pixel narrower switches to compact: power is 44 wide and ends at 817, 10 in from 827,
    // and help, B and A are 18 wide, which puts A at 719.
    Bar compact (827);
    EXPECT_TRUE (compact.bar.isCompact());
    EXPECT_FALSE (compact.bar.isMakerShown());
    EXPECT_EQ (compact.bar.getLogoX(), 12.0f);
    EXPECT_EQ (compact.bar.getTitleX(), 46.0f);
    EXPECT_EQ (compact.bounds ("power"), juce::Rectangle<int> (773, 14, 44, 28));
    EXPECT_EQ (compact.bounds ("help"), juce::Rectangle<int> (755, 14, 18, 28));
    EXPECT_EQ (compact.bounds ("B"), juce::Rectangle<int> (737, 14, 18, 28));
    EXPECT_EQ (compact.bounds ("A"), juce::Rectangle<int> (719, 14, 18, 28));

    // The preset field starts 8 after the title and ends 6 before the A button.
    const auto field = compact.bar.getPresetArea();
    // The title starts at the compact title x of 46 and spans the title's tracked width at size 18
    // with tracking 5.4, rounded the same way the field's left edge is.
    const auto titleEnd = juce::roundToInt (oruvan::ui::trackedWidth (oruvan::ui::sansFont (18.0f), "VELTO", 5.4f) + 46.0f);
    EXPECT_EQ (field.getX(), titleEnd + 8);
    EXPECT_EQ (field.getRight(), 719 - 6);
    // In compact mode prev and next shrink to 16, and preset takes the rest of the field, its
    // width minus 32.
    EXPECT_EQ (compact.bounds ("prev"), juce::Rectangle<int> (field.getX(), 14, 16, 28));
    EXPECT_EQ (compact.bounds ("preset"), juce::Rectangle<int> (field.getX() + 16, 14, field.getWidth() - 32, 28));
    EXPECT_EQ (compact.bounds ("next"), juce::Rectangle<int> (field.getRight() - 16, 14, 16, 28));
}

TEST (ProTopBar, TheCompactPresetFieldIsNeverNarrowerThan48)
{
    // At 240 the gap between the title and A is under 48 or negative, so the field is held at 48.
    Bar tiny (240);
    EXPECT_EQ (tiny.bar.getPresetArea().getWidth(), 48);
}

TEST (ProTopBar, TheMakersNameNeedsRoomAndThePresetFieldNarrowsFirst)
{
    // Normal layout: the A button is at w - 140 and the preset field starts at 440.
    const auto mw = makerWidth();
    // Inverts the normal rule A = width - 140. floor gives the integer x at or below the wanted A
    // position, so the result is the bar width that puts A there; the cases add or subtract 1 to
    // land just either side.
    const auto widthFor = [] (float aButtonX) { return (int) std::floor (aButtonX) + 140; };
    struct Case
    {
        const char* what;
        int width;
        int fieldWidth;
        bool maker;
    };
    // Traced through the cases: the 240 field and the name both fit while A lies past 680 + name +
    // 32. Just short of that, the field narrows to 200, ending at 640, and the name stays. Once A
    // falls short of 640 + name + 32 the name is hidden as well.
    const Case cases[] = {
        { "room for both", 1180, 240, true },
        { "just room for the wide field and the name", widthFor (680.0f + mw + 32.0f) + 1, 240, true },
        { "the field narrows for the name", widthFor (680.0f + mw + 32.0f) - 1, 200, true },
        { "just room for the name beside the narrow field", widthFor (640.0f + mw + 32.0f) + 1, 200, true },
        { "no room for the name", widthFor (640.0f + mw + 32.0f) - 1, 200, false },
        { "the narrowest normal bar", 828, 200, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (c.width));
        Bar b (c.width);
        // ASSERT, because the expected field rectangles hold only for the normal layout.
        ASSERT_FALSE (b.bar.isCompact());
        EXPECT_EQ (b.bar.getPresetArea(), juce::Rectangle<int> (440, 14, c.fieldWidth, 28));
        EXPECT_EQ (b.bounds ("next").getRight(), 440 + c.fieldWidth);
        EXPECT_EQ (b.bar.isMakerShown(), c.maker);
    }
}

TEST (ProTopBar, ClicksReachTheCallbacksAndEmptyCallbacksDoNothing)
{
    Bar b (1180);
    // First pass with no callbacks set: clicking with empty std::function members must do nothing.
    for (auto* button : { &b.bar.prevButton, &b.bar.presetButton, &b.bar.nextButton, &b.bar.aButton, &b.bar.bButton, &b.bar.helpButton })
        button->triggerClick();
    dispatchPendingMessages();   // nothing is set: nothing happens

    std::vector<juce::String> calls;
    b.bar.onPrev = [&] { calls.push_back ("prev"); };
    b.bar.onNext = [&] { calls.push_back ("next"); };
    b.bar.onPresetMenu = [&] { calls.push_back ("menu"); };
    b.bar.onHelp = [&] { calls.push_back ("help"); };
    b.bar.onAB = [&] (int slot) { calls.push_back ("AB" + juce::String (slot)); };
    b.bar.onPower = [&] (bool on) { calls.push_back (on ? "on" : "off"); };

    // Power appears twice so that it toggles: it starts on, so the first click reports off and the
    // second reports on.
    for (auto* button : { &b.bar.prevButton, &b.bar.presetButton, &b.bar.nextButton, &b.bar.aButton, &b.bar.bButton,
                          &b.bar.helpButton, &b.bar.powerButton, &b.bar.powerButton })
    {
        button->triggerClick();
        dispatchPendingMessages();
    }
    // A and B share onAB, reporting slot 0 and slot 1.
    const std::vector<juce::String> expected { "prev", "menu", "next", "AB0", "AB1", "help", "off", "on" };
    EXPECT_EQ (calls, expected);
    // A and B do not toggle themselves: the owner shows the compare state.
    EXPECT_FALSE (b.bar.aButton.getToggleState());
    EXPECT_FALSE (b.bar.bButton.getToggleState());
}

TEST (ProTopBar, PowerStartsOnAndFlipsItselfEvenWithoutACallback)
{
    Bar b (1180);
    // Power is built toggled on, and its own click flips it without onPower being set.
    EXPECT_TRUE (b.bar.powerButton.getToggleState());
    b.bar.powerButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_FALSE (b.bar.powerButton.getToggleState());
}

TEST (ProTopBar, ButtonsAreNamedForAccessibilityAndTakeNoFocus)
{
    Bar b (1180);
    EXPECT_EQ (b.bar.prevButton.getTitle(), "Previous preset");
    EXPECT_EQ (b.bar.nextButton.getTitle(), "Next preset");
    EXPECT_EQ (b.bar.presetButton.getTitle(), "Preset");
    EXPECT_EQ (b.bar.aButton.getTitle(), "Setting A");
    EXPECT_EQ (b.bar.bButton.getTitle(), "Setting B");
    EXPECT_EQ (b.bar.helpButton.getTitle(), "Help");
    EXPECT_EQ (b.bar.powerButton.getTitle(), "Power");
    EXPECT_EQ (b.bar.presetButton.getButtonText(), "Init");
    for (auto* button : { &b.bar.prevButton, &b.bar.presetButton, &b.bar.nextButton, &b.bar.aButton, &b.bar.bButton, &b.bar.helpButton, &b.bar.powerButton })
        EXPECT_FALSE (button->getWantsKeyboardFocus());
}

TEST (ProTopBar, PaintsThePowerDotAndTheCompareUnderline)
{
    Bar b (1180);
    // Only A is toggled, so the underline must show under A and not under B.
    b.bar.aButton.setToggleState (true, juce::dontSendNotification);
    auto image = paintComponent (b.bar);
    const auto accent = juce::Colour (0xFFF0A63C);
    // Power dot centred at (9.5, 28) in the button; the A underline 1.5 above its bottom.
    EXPECT_EQ (pixelAt (image, 1112 + 9, 28), accent);
    // x 1040 + 12 is the middle of the 24-wide A button, and y 14 + 26 is its underline row.
    EXPECT_EQ (pixelAt (image, 1040 + 12, 14 + 26), accent);
    EXPECT_NE (pixelAt (image, 1064 + 12, 14 + 26), accent);

    b.bar.powerButton.setToggleState (false, juce::dontSendNotification);
    b.bar.aButton.setToggleState (false, juce::dontSendNotification);
    image = paintComponent (b.bar);
    // With power off, the dot is drawn in a different fixed colour.
    EXPECT_EQ (pixelAt (image, 1112 + 9, 28), juce::Colour (0xFF3B434E));
    EXPECT_NE (pixelAt (image, 1040 + 12, 14 + 26), accent);
}

TEST (ProTopBar, MatchesItsGoldens)
{
    {
        Bar b (1180);
        b.bar.presetButton.setButtonText ("Modern Pop Vocal");
        b.bar.aButton.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (matchesGolden (paintComponent (b.bar), "toolkit/topbar-1180"));
    }
    {
        Bar b (700);
        b.bar.presetButton.setButtonText ("A preset name that is far too long for the field at this width");
        b.bar.bButton.setToggleState (true, juce::dontSendNotification);
        b.bar.powerButton.setToggleState (false, juce::dontSendNotification);
        // Painted at scale 2 with an over-long preset name, to cover the compact layout with text
        // that does not fit.
        EXPECT_TRUE (matchesGolden (paintComponent (b.bar, 2.0f), "toolkit/topbar-compact-700"));
    }
}
