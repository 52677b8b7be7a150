/*
 * Tests for the rotary knob: how its value maps to a pointer angle on a 270-degree sweep, where it
 * paints the pointer and value arc, whether its faces match stored golden images, and how mouse
 * actions reach the host as parameter gestures. Pixel checks sample the painted image at polar
 * points around the centre of a 100 × 100 knob and classify each point with a colour test for the
 * accent. The bound tests attach the knob to a live processor parameter through a slider
 * attachment and count begin, change and end gestures.
 */
#include "tests/support/GestureCounter.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PaintFixture.h"
#include "tests/toolkit/ControlTestSupport.h"
#include "toolkit/surface/ProKnob.h"

#include <gtest/gtest.h>

using namespace velto::test;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The pointer's own pixel: halfway along it, on the knob's angle.
juce::Colour pointerPixel (const juce::Image& image, float angle, float radius)
{
    // Angles run clockwise from straight up: x grows with sin and y shrinks with cos, about the
    // centre (50, 50) of a 100 × 100 knob.
    return pixelAt (image, juce::roundToInt (50.0f + radius * std::sin (angle)), juce::roundToInt (50.0f - radius * std::cos (angle)));
}

// Amber, as the accent is, even under the cap's soft shadow; the knob's own greys are not.
bool isAccent (juce::Colour c)
{
    // A hue test instead of an exact colour, so shaded and antialiased pointer pixels still pass:
    // strong red, much more red than blue, and green between 100 and the red value.
    return c.getRed() > 170 && c.getRed() > c.getBlue() + 100 && c.getGreen() > 100 && c.getGreen() < c.getRed();
}

struct AngleCase
{
    double value;
    float degrees;
};
} // namespace

TEST (Knob, PointerAngleFollowsTheValueThroughThe270DegreeSweep)
{
    // Values 0..100 spread over -135..+135 degrees at 2.7 degrees per unit, so 25 gives -67.5.
    const AngleCase cases[] = { { 0.0, -135.0f }, { 25.0, -67.5f }, { 50.0, 0.0f }, { 75.0, 67.5f }, { 100.0, 135.0f } };
    oruvan::surface::ProKnob knob (testAccent);
    knob.setRange (0.0, 100.0);
    knob.setSize (100, 100);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_NEAR (knob.valueAngle() * 180.0f / pi, c.degrees, 0.01f);
        // Drawn where it says: the pointer's middle is the accent, the opposite side is not.
        const auto image = paintComponent (knob);
        const auto a = c.degrees * pi / 180.0f;
        EXPECT_TRUE (isAccent (pointerPixel (image, a, 18.0f)));
        // The point half a turn away from the pointer checks that the accent is not drawn
        // everywhere.
        EXPECT_FALSE (isAccent (pointerPixel (image, a + pi, 18.0f)));
    }
}

TEST (Knob, SkewedRangeMovesThePointerByProportionNotByValue)
{
    oruvan::surface::ProKnob knob (testAccent);
    // A skew of 0.6309 places the geometric middle, 6000, at proportion ((6000 - 3000) /
    // 9000)^0.6309 = (1/3)^0.6309 ≈ 0.5, so the pointer points straight up.
    knob.setNormalisableRange ({ 3000.0, 12000.0, 0.0, 0.63092977 });
    knob.setValue (std::sqrt (3000.0 * 12000.0), juce::dontSendNotification);   // the geometric middle
    EXPECT_NEAR (knob.valueAngle(), 0.0f, 0.01f);
}

TEST (Knob, ValueArcRunsFromTheOriginAndIsAbsentAtIt)
{
    struct Case
    {
        bool bipolar;
        double value;
        float probeDegrees;   // a point on the arc's radius
        bool arcExpected;
    };
    // Probes at radius 33 lie on the arc. Unipolar arcs start at -135 degrees, so 50 covers
    // -135..0. Bipolar arcs start at the top, so 75 covers 0..67.5, 25 covers -67.5..0, and 50
    // draws no arc.
    const Case cases[] = {
        { false, 0.0, -120.0f, false },   // unipolar at its minimum: no arc
        { false, 50.0, -60.0f, true },
        { false, 50.0, 60.0f, false },
        { true, 50.0, -30.0f, false },    // bipolar at the centre: no arc on either side
        { true, 50.0, 30.0f, false },
        { true, 75.0, 30.0f, true },
        { true, 75.0, -30.0f, false },
        { true, 25.0, -30.0f, true },
    };
    oruvan::surface::ProKnob knob (testAccent);
    knob.setRange (0.0, 100.0);
    knob.setSize (100, 100);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bipolar ? "bipolar " : "unipolar ") + juce::String (c.value) + " at " + juce::String (c.probeDegrees));
        knob.setBipolar (c.bipolar);
        knob.setValue (c.value, juce::dontSendNotification);
        const auto image = paintComponent (knob);
        EXPECT_EQ (isAccent (pointerPixel (image, c.probeDegrees * pi / 180.0f, 33.0f)), c.arcExpected);
    }
}

TEST (Knob, FacesMatchTheirGoldens)
{
    struct Case
    {
        const char* name;
        bool bipolar;
        double value;
        bool kit;
    };
    const Case cases[] = {
        { "toolkit/proknob-min", false, 0.0, false },
        { "toolkit/proknob-centre", false, 50.0, false },
        { "toolkit/proknob-max", false, 100.0, false },
        { "toolkit/proknob-bipolar-centre", true, 50.0, false },
        { "toolkit/proknob-bipolar-low", true, 20.0, false },
        { "toolkit/knob-centre", false, 65.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Kit cases use the base Knob and the others use ProKnob, both through the same base
        // pointer, so every face is set up identically.
        std::unique_ptr<oruvan::ui::Knob> knob;
        if (c.kit)
            knob = std::make_unique<oruvan::ui::Knob> (testAccent);
        else
            knob = std::make_unique<oruvan::surface::ProKnob> (testAccent);
        knob->setRange (0.0, 100.0);
        knob->setBipolar (c.bipolar);
        knob->setValue (c.value, juce::dontSendNotification);
        knob->setSize (100, 100);
        EXPECT_TRUE (matchesGolden (paintComponent (*knob, 2.0f, juce::Colour (0xFF1B1F25)), c.name));
    }
}

// A knob bound the way a stage panel binds it: attachment, default on double-click and Alt.
struct BoundKnob
{
    BoundProcessor host;
    oruvan::surface::ProKnob knob { testAccent };
    // Members are built in declaration order: the attachment needs host and knob to exist already,
    // and it is destroyed before them.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    GestureCounter gestures;

    explicit BoundKnob (const juce::String& id)
        : attachment (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (host.processor.apvts, id, knob)),
          gestures (host.parameter (id))
    {
        auto& p = host.parameter (id);
        // Double-click, or Alt-click, returns to the parameter's default, converted from its
        // normalised 0..1 value to the real range.
        knob.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()), juce::ModifierKeys::altModifier);
        knob.setSize (100, 100);
    }
};

TEST (Knob, EachUserActionIsOneHostGestureAndNoneWhenNothingChanges)
{
    const juce::Point<float> centre (50.0f, 50.0f);
    struct Case
    {
        const char* action;
        float start;                 // sat_tone, default 0
        std::function<void (juce::Component&)> act;
        int gestures;
        bool expectDefault;
    };
    // Each case starts from its own value. A reset that lands on the value already held, or a
    // click that moves nothing, must send no gesture at all.
    const Case cases[] = {
        { "drag up", 0.0f, [=] (juce::Component& k) { drag (k, centre, 0.0f, -40.0f); }, 1, false },
        { "click without moving", 20.0f, [=] (juce::Component& k) { click (k, centre); }, 0, false },
        { "alt-click away from the default", 20.0f, [=] (juce::Component& k) { click (k, centre, withMouse (juce::ModifierKeys::altModifier)); }, 1, true },
        { "alt-click at the default", 0.0f, [=] (juce::Component& k) { click (k, centre, withMouse (juce::ModifierKeys::altModifier)); }, 0, true },
        { "double-click away from the default", -40.0f, [=] (juce::Component& k) { doubleClick (k, centre); }, 1, true },
        { "double-click at the default", 0.0f, [=] (juce::Component& k) { doubleClick (k, centre); }, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        BoundKnob bound ("sat_tone");
        bound.host.set ("sat_tone", c.start);
        // Clears anything counted while the start value was being set, so only the action under
        // test is counted.
        bound.gestures.reset();
        c.act (bound.knob);
        EXPECT_EQ (bound.gestures.begins, c.gestures);
        EXPECT_EQ (bound.gestures.ends, c.gestures);
        EXPECT_TRUE (bound.gestures.wellFormed()) << bound.gestures.sequence;
        if (c.expectDefault)
        {
            EXPECT_EQ (bound.host.value ("sat_tone"), 0.0f);
        }
        if (c.gestures > 0)
        {
            EXPECT_GT (bound.gestures.changes, 0);
        }
    }
}

TEST (Knob, DragUpRaisesTheValueAndFullTravelIs190Pixels)
{
    BoundKnob bound ("sat_mix");   // 0..100
    bound.host.set ("sat_mix", 0.0f);
    bound.gestures.reset();
    // Full travel is 190 units, so dragging 95 units up covers half of 0..100, about 50.
    drag (bound.knob, { 50.0f, 50.0f }, 0.0f, -95.0f);
    EXPECT_NEAR (bound.host.value ("sat_mix"), 50.0f, 1.0f);
    // A drag beyond full travel clamps at the maximum.
    drag (bound.knob, { 50.0f, 50.0f }, 0.0f, -200.0f);
    EXPECT_EQ (bound.host.value ("sat_mix"), 100.0f);
    EXPECT_EQ (bound.gestures.begins, 2);
    EXPECT_TRUE (bound.gestures.wellFormed());
}

TEST (Knob, AltClickWithoutAResetValueIsAPlainPressThatCanDrag)
{
    BoundKnob bound ("sat_mix");
    // With no return value set, Alt no longer resets.
    bound.knob.setDoubleClickReturnValue (false, 0.0);
    bound.host.set ("sat_mix", 40.0f);
    bound.gestures.reset();
    click (bound.knob, { 50.0f, 50.0f }, withMouse (juce::ModifierKeys::altModifier));
    EXPECT_EQ (bound.host.value ("sat_mix"), 40.0f);
    EXPECT_EQ (bound.gestures.begins, 0);
    // 19 units is a tenth of 190, so 40 rises by 10 to about 50.
    drag (bound.knob, { 50.0f, 50.0f }, 0.0f, -19.0f, withMouse (juce::ModifierKeys::altModifier));
    EXPECT_NEAR (bound.host.value ("sat_mix"), 50.0f, 1.0f);
    EXPECT_EQ (bound.gestures.begins, 1);
    EXPECT_EQ (bound.gestures.ends, 1);
}

TEST (Knob, TakesNoKeyboardFocusAndAllowsShiftForFineDrag)
{
    oruvan::surface::ProKnob knob (testAccent);
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_FALSE (knob.getVelocityBasedMode());
    // Velocity mode is off and can be swapped in by key; when active it runs at sensitivity 0.25
    // with threshold 1.
    EXPECT_EQ (knob.getVelocitySensitivity(), 0.25);
    EXPECT_EQ (knob.getVelocityThreshold(), 1);
    EXPECT_TRUE (knob.getVelocityModeIsSwappable());
    EXPECT_EQ (knob.getMouseDragSensitivity(), 190);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
}
