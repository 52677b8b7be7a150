/*
 * Covers how SegmentedControl maps a parameter value to a selected segment, how mouse clicks
 * select and report to the host, and how it paints, then SegmentTips' tooltip lookup and
 * LedButton's colours. Controls are bound either to the plain float parameter from floatLayout,
 * which can take values no choice parameter would, or to BoundProcessor's parameters.
 * GestureCounter records the begin, change and end calls on one parameter, so each click's
 * gestures can be counted. Painting is checked through single pixels and goldens drawn over a
 * fixed background.
 */
#include "tests/support/GestureCounter.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/ParameterHost.h"
#include "tests/support/PaintFixture.h"
#include "tests/toolkit/ControlTestSupport.h"
#include "toolkit/surface/SegmentTips.h"
#include "toolkit/ui/LedButton.h"
#include "toolkit/ui/SegmentedControl.h"

#include <gtest/gtest.h>

using namespace velto::test;
using oruvan::ui::LedButton;
using oruvan::ui::SegmentedControl;

namespace
{
// One plain float parameter from -2 to 6, for values between the choices that a choice
// parameter never takes.
juce::AudioProcessorValueTreeState::ParameterLayout floatLayout()
{
    // The default is 0 and the range is -2 to 6, so cases can set values below 0, between integers
    // and past the last index.
    return { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X", juce::NormalisableRange<float> (-2.0f, 6.0f), 0.0f) };
}

// The fill passed for the selected segment; the paint checks compare pixels with it exactly.
const juce::Colour fill { 0xFF4FB3D9 };

::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // Absolute difference of two channel bytes. closeTo accepts a colour when every channel, alpha
    // included, is within tolerance, and otherwise reports both colours in display form.
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
        && d (actual.getBlue(), expected.getBlue()) <= tolerance && d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace

TEST (SegmentedControl, SelectionFollowsTheParameterRoundedHalfToEven)
{
    struct Case
    {
        float plain;
        int selected;
    };
    // Three labels; the parameter runs from -2 to 6.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, 1 }, { 1.4f, 1 }, { 1.5f, 2 }, { 0.5f, 0 },
                           { 2.5f, 2 }, { 2.6f, 2 }, { 5.0f, 2 }, { -1.0f, 0 }, { -2.0f, 0 } };
    // Traced: the value rounds half to even and then clamps to 0..2. So 0.5 gives 0, 1.5 gives 2
    // and 1.4 gives 1. 2.6 rounds to 3 and 5.0 to 5, both clamped to 2, and -1 and -2 clamp to 0.
    ParameterHost p (floatLayout());
    auto& parameter = *p.apvts.getParameter ("x");
    SegmentedControl control (parameter, { "A", "B", "C" }, fill);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plain);
        // The parameter takes normalised values, so each plain value goes through convertTo0to1;
        // the control follows the parameter change with no call made on the control itself.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (c.plain));
        EXPECT_EQ (control.getSelected(), c.selected);
    }
    // 2.6 selects segment 3 when there is one.
    SegmentedControl four (parameter, { "A", "B", "C", "D" }, fill);
    // The same 2.6 now gives 3, a valid index with four labels, which shows that the three-label
    // case was clamped from 3 and not truncated to 2.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (2.6f));
    EXPECT_EQ (four.getSelected(), 3);
}

TEST (SegmentedControl, StartsOnTheParametersChoice)
{
    BoundProcessor host;
    // Set before the control exists, so the selection must come from the parameter's value at
    // construction.
    host.set ("fx_delay_style", 2.0f);
    SegmentedControl control (host.parameter ("fx_delay_style"), { "SLAP", "TAPE", "DIGITAL", "DUB" }, fill);
    EXPECT_EQ (control.getSelected(), 2);
}

TEST (SegmentedControl, AClickSelectsBySegmentTruncatingAndSendsOneGesture)
{
    struct Case
    {
        bool vertical;
        juce::Point<float> at;
        int expected;
    };
    // At 300 wide the three segments are 100 each, and x / 100 truncates: 199.9 gives 1, 200 gives
    // 2, and 350, past the right edge, clamps to 2. At 90 high the segments are 30 each along y,
    // so 59.9 gives 1 and 60 gives 2.
    const Case cases[] = { { false, { 200.0f, 10.0f }, 2 }, { false, { 199.9f, 10.0f }, 1 }, { false, { 0.0f, 10.0f }, 0 },
                           { false, { 299.9f, 10.0f }, 2 }, { false, { 350.0f, 10.0f }, 2 },
                           { true, { 5.0f, 60.0f }, 2 }, { true, { 5.0f, 59.9f }, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.vertical ? "vertical " : "") + c.at.toString());
        BoundProcessor host;
        // Each case starts on segment 0 with a fresh host and control.
        host.set ("fx_verb_style", 0.0f);
        auto& parameter = host.parameter ("fx_verb_style");
        SegmentedControl control (parameter, { "V.PLATE", "B.PLATE", "STUDIO" }, fill);
        control.setVertical (c.vertical);
        control.setSize (c.vertical ? 60 : 300, c.vertical ? 90 : 22);
        GestureCounter gestures (parameter);
        click (control, c.at);
        EXPECT_EQ (control.getSelected(), c.expected);
        EXPECT_EQ (juce::roundToInt (host.value ("fx_verb_style")), c.expected);
        // Clicking segment 0 leaves the value at 0 and sends no gesture; any other segment sends
        // exactly one begin and one end.
        const int expectedGestures = c.expected == 0 ? 0 : 1;
        EXPECT_EQ (gestures.begins, expectedGestures);
        EXPECT_EQ (gestures.ends, expectedGestures);
        // On failure, prints the recorded call sequence.
        EXPECT_TRUE (gestures.wellFormed()) << gestures.sequence;
    }
}

TEST (SegmentedControl, WithoutLabelsClicksDoNothing)
{
    BoundProcessor host;
    auto& parameter = host.parameter ("mode");
    SegmentedControl control (parameter, {}, fill);
    control.setSize (120, 22);
    GestureCounter gestures (parameter);
    click (control, { 100.0f, 10.0f });
    EXPECT_EQ (gestures.begins, 0);
    // segmentAt gives -1 when there are no segments, and the click above started no gesture.
    EXPECT_EQ (control.segmentAt (100.0f), -1);
    // Background and outline only.
    const auto image = paintComponent (control);
    // The middle of the control shows only the background colour, with no fill.
    EXPECT_EQ (pixelAt (image, 60, 11), juce::Colour (0xFF101317));
}

TEST (SegmentedControl, PaintsTheSelectedSegmentInItsColourWithDividersOnBothEdges)
{
    BoundProcessor host;
    // The host is set after construction, so the paint also checks that the control followed the
    // change.
    SegmentedControl three (host.parameter ("fx_delay_sync"), { "1/16", "1/8", "1/4" }, fill);
    host.set ("fx_delay_sync", 1.0f);
    // At 150 wide the segments are 50 each, and the selected middle one spans x 50 to 100.
    three.setSize (150, 22);
    const auto image = paintComponent (three);
    EXPECT_EQ (pixelAt (image, 55, 4), fill);          // inside the selected middle segment
    // x 25 and x 125 fall in the unselected first and third segments, which keep the background.
    EXPECT_EQ (pixelAt (image, 25, 4), juce::Colour (0xFF101317));
    EXPECT_EQ (pixelAt (image, 125, 4), juce::Colour (0xFF101317));
    // Dividers at both edges of the selected segment, drawn over its fill.
    EXPECT_NE (pixelAt (image, 50, 11), fill);
    // x 50 and x 99 are the first and last columns of the selected segment.
    EXPECT_NE (pixelAt (image, 99, 11), fill);

    // One label fills the whole width.
    SegmentedControl one (host.parameter ("mode"), { "ONLY" }, fill);
    one.setSize (80, 22);
    const auto single = paintComponent (one);
    // Opposite corners of the 80 by 22 control are both filled, so one label's segment covers the
    // whole width.
    EXPECT_EQ (pixelAt (single, 5, 4), fill);
    EXPECT_EQ (pixelAt (single, 75, 18), fill);
}

TEST (SegmentedControl, MatchesItsGoldens)
{
    BoundProcessor host;
    host.set ("fx_delay_style", 1.0f);
    SegmentedControl across (host.parameter ("fx_delay_style"), { "SLAP", "TAPE", "DIGITAL", "DUB" }, fill);
    across.setSize (256, 22);
    // Painted at scale 3 over a fixed background; the vertical golden stacks four segments in 88
    // pixels.
    EXPECT_TRUE (matchesGolden (paintComponent (across, 3.0f, juce::Colour (0xFF1B1F25)), "toolkit/segmented-horizontal"));

    host.set ("fx_verb_style", 3.0f);
    SegmentedControl stacked (host.parameter ("fx_verb_style"), { "V.PLATE", "B.PLATE", "STUDIO", "HALL" }, fill);
    stacked.setVertical (true);
    stacked.setSize (70, 88);
    EXPECT_TRUE (matchesGolden (paintComponent (stacked, 3.0f, juce::Colour (0xFF1B1F25)), "toolkit/segmented-vertical"));
}

TEST (SegmentTips, TheTipUnderTheMouseIsChosenAlongX)
{
    BoundProcessor host;
    // SegmentTips wraps a SegmentedControl and adds a tips list that tipAt picks from by x.
    oruvan::surface::SegmentTips<SegmentedControl> control (host.parameter ("mode"), { "ADAPT", "MATCH", "X" }, fill);
    control.setSize (90, 22);
    // With no tips set, any x gives an empty string.
    EXPECT_EQ (control.tipAt (10.0f), "");   // no tips yet
    control.tips = { "first", "second", "third" };
    struct Case
    {
        float x;
        const char* tip;
    };
    // 90 wide with three labels: the boundary between the first and second tips lies between 29.4
    // and 29.6. x past the right edge gives the last tip, and negative x gives the first.
    const Case cases[] = { { 0.0f, "first" }, { 29.4f, "first" }, { 29.6f, "second" }, { 60.0f, "third" }, { 89.0f, "third" }, { 200.0f, "third" }, { -5.0f, "first" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (control.tipAt (c.x), c.tip);
    }
    // At zero width tipAt gives an empty string even though tips are set.
    control.setSize (0, 22);
    EXPECT_EQ (control.tipAt (0.0f), "");
}

TEST (LedButton, EachRoleLightsInItsColours)
{
    struct Case
    {
        LedButton::Role role;
        juce::uint32 text, frame, fill;
    };
    // limit has the same three colours as accent, and clip is the only role with an opaque fill.
    const Case cases[] = {
        { LedButton::Role::accent, 0xFFF0A63C, 0xFFA97728, 0x17F0A63C },
        { LedButton::Role::warning, 0xFFFF4530, 0x80FF4530, 0x1AFF4530 },
        { LedButton::Role::engaged, 0xFF57D97A, 0x7357D97A, 0x1757D97A },
        { LedButton::Role::limit, 0xFFF0A63C, 0xFFA97728, 0x17F0A63C },
        { LedButton::Role::clip, 0xFF12151A, 0xFFFF4530, 0xFFFF4530 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.role);
        // The second argument is the on state. When off, text and frame are the same for every
        // role, and a true third argument gives another fixed pair.
        const auto on = LedButton::coloursFor (c.role, true, false);
        EXPECT_EQ (on.text.getARGB(), c.text);
        EXPECT_EQ (on.frame.getARGB(), c.frame);
        EXPECT_EQ (on.fill.getARGB(), c.fill);
        const auto off = LedButton::coloursFor (c.role, false, false);
        EXPECT_EQ (off.text.getARGB(), 0xFF6D7683u);
        EXPECT_EQ (off.frame.getARGB(), 0xFF2E343Cu);
        const auto hot = LedButton::coloursFor (c.role, false, true);
        EXPECT_EQ (hot.text.getARGB(), 0xFFC9CED6u);
        EXPECT_EQ (hot.frame.getARGB(), 0xFF3D4551u);

        // Painted: an opaque fill shows as itself, a faint one over black as a tint; off is unfilled.
        LedButton button ("LIMIT", c.role, 8.0f, 1.4f, 3.0f);
        button.setSize (54, 20);
        button.setToggleState (true, juce::dontSendNotification);
        const auto lit = paintComponent (button, 1.0f, juce::Colours::black);
        const auto filled = juce::Colours::black.overlaidWith (juce::Colour (c.fill));
        // (3,3) is inside the face, clear of the frame. Over black the expected colour is the fill
        // blended onto black, which for clip's opaque fill is the fill itself.
        EXPECT_TRUE (closeTo (pixelAt (lit, 3, 3), filled));
        // (27,0) is the middle of the top edge, where the frame is blended over the fill.
        EXPECT_TRUE (closeTo (pixelAt (lit, 27, 0), filled.overlaidWith (juce::Colour (c.frame))));
        button.setToggleState (false, juce::dontSendNotification);
        const auto dark = paintComponent (button, 1.0f, juce::Colours::black);
        // Off paints no fill, so the inside stays the black background.
        EXPECT_EQ (pixelAt (dark, 3, 3), juce::Colours::black);
        EXPECT_TRUE (closeTo (pixelAt (dark, 27, 0), juce::Colour (0xFF2E343C)));
    }
}

TEST (LedButton, MatchesItsGoldens)
{
    struct Case
    {
        const char* name;
        const char* text;
        LedButton::Role role;
        bool on;
        float size, tracking, corner;
        int w, h;
    };
    const Case cases[] = {
        { "toolkit/led-limit-on", "LIMIT", LedButton::Role::limit, true, 8.0f, 1.4f, 3.0f, 54, 20 },
        { "toolkit/led-clip-on", "CLIP", LedButton::Role::clip, true, 8.0f, 1.4f, 3.0f, 54, 20 },
        { "toolkit/led-clip-off", "CLIP", LedButton::Role::clip, false, 8.0f, 1.4f, 3.0f, 54, 20 },
        { "toolkit/led-engaged-on", "SOLO S", LedButton::Role::engaged, true, 9.0f, 1.2f, 4.0f, 96, 21 },
        { "toolkit/led-warning-on", "WARN", LedButton::Role::warning, true, 9.0f, 1.2f, 4.0f, 64, 21 },
        { "toolkit/led-accent-on", "ON", LedButton::Role::accent, true, 9.0f, 1.2f, 4.0f, 64, 21 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LedButton button (c.text, c.role, c.size, c.tracking, c.corner);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setSize (c.w, c.h);
        // Each face is painted at scale 3 over a fixed background and compared with its golden.
        EXPECT_TRUE (matchesGolden (paintComponent (button, 3.0f, juce::Colour (0xFF1B1F25)), c.name));
    }
}
