/*
 * Tests for a gain fader, two dB text formatters, a ballistic bar meter and the panel that
 * combines an input row and an output row of them. Meters and the panel have their timers stopped
 * and are advanced by calling timerCallback by hand, so each tick is one exact step of rise, decay
 * or peak hold. The panel fixture binds the rows to a live processor's level objects and to its
 * in_gain and out_gain parameters. Tests write levels or parameter values on the processor side,
 * then read back layout, text, pixels and host gesture counts on the UI side.
 */
#include "tests/support/GestureCounter.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PaintFixture.h"
#include "tests/toolkit/ControlTestSupport.h"
#include "toolkit/surface/InOutPanel.h"

#include <gtest/gtest.h>

using namespace velto::test;
using oruvan::surface::InOutPanel;
using oruvan::ui::BarMeter;
using oruvan::ui::Fader;

namespace
{
// U+2212, the typographic minus sign. Peak readouts use it, while signedDbText uses the ASCII
// hyphen, so expected strings for negative peaks must be built with this.
const juce::String minus = juce::String::charToString (0x2212);

// Converts decibels to linear amplitude: -6 dB gives about 0.501 and 0 dB gives 1.
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// A meter on its own two atomics, ticked by hand.
struct Meter
{
    // Level and peak as linear gains, in the kind of atomics an audio thread writes; the meter
    // reads them on each tick.
    std::atomic<float> level { 0.0f }, peak { 0.0f };
    BarMeter meter { level, peak };

    // With the timer stopped, tick() is the only thing that advances the meter, so the number of
    // ticks a test asks for is exact.
    Meter() { meter.stopTimer(); }
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            meter.timerCallback();
    }
};
} // namespace

TEST (Fader, CentreZeroPutsZeroInTheMiddleOfAnAsymmetricRange)
{
    struct Case
    {
        double low, high;
        bool centreZero;
        double value, proportion;
    };
    // With centre-zero on a range that straddles zero, each side maps linearly onto its own half.
    // -60..0 goes to 0..0.5, so -30 is 0.25; 0..12 goes to 0.5..1, so 6 is 0.75. Without
    // centre-zero, 0 sits at 60/72 of the length. A symmetric range, or one with no zero inside,
    // gives the linear answer either way.
    const Case cases[] = {
        { -60.0, 12.0, true, 0.0, 0.5 },   { -60.0, 12.0, true, 12.0, 1.0 },  { -60.0, 12.0, true, -60.0, 0.0 },
        { -60.0, 12.0, true, -30.0, 0.25 }, { -60.0, 12.0, true, 6.0, 0.75 },
        { -60.0, 12.0, false, 0.0, 60.0 / 72.0 },                                // plain linear
        { -24.0, 24.0, true, 0.0, 0.5 },   { -24.0, 24.0, true, 12.0, 0.75 },  // symmetric: linear already
        { 0.0, 100.0, true, 25.0, 0.25 },                                       // no zero inside: linear
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + ".." + juce::String (c.high) + (c.centreZero ? " centre-zero " : " ") + juce::String (c.value));
        Fader fader (juce::Colour (0xFFF0A63C), {});
        fader.setRange (c.low, c.high);
        fader.setCentreZero (c.centreZero);
        // Both directions are checked, so the mapping must invert exactly in every case.
        EXPECT_NEAR (fader.valueToProportionOfLength (c.value), c.proportion, 1e-9);
        EXPECT_NEAR (fader.proportionOfLengthToValue (c.proportion), c.value, 1e-9);
    }
}

TEST (Fader, ThumbAndFillArePaintedAtTheValue)
{
    // 212 wide: the track runs from x = 10 to 202, so -60..+12 centre-zero puts 0 dB at 106.
    Fader fader (juce::Colour (0xFFF0A63C), {});
    fader.setRange (-60.0, 12.0);
    fader.setCentreZero (true);
    fader.setSize (212, 24);
    fader.setValue (6.0, juce::dontSendNotification);
    // 0 dB sits at the track's midpoint, 10 + 96 = 106; 6 dB is three quarters along, 10 + 0.75 ×
    // 192 = 154.
    EXPECT_FLOAT_EQ (fader.xForValue (0.0), 106.0f);
    EXPECT_FLOAT_EQ (fader.xForValue (6.0), 154.0f);
    const auto image = paintComponent (fader, 1.0f, juce::Colours::black);
    // The thumb's centre line in the fader colour at the value, the fill between 0 and the value.
    EXPECT_EQ (pixelAt (image, 154, 10).getARGB(), 0xFFF0A63Cu);
    // x = 130 lies between 0 dB (106) and the value (154), so it is inside the fill; x = 80 lies
    // below 0 dB and stays dark on the black background.
    const auto filled = pixelAt (image, 130, 11);
    EXPECT_GT (filled.getRed(), 60);
    const auto empty = pixelAt (image, 80, 11);
    EXPECT_LT (empty.getRed(), 30);
}

TEST (Fader, MatchesItsGoldens)
{
    struct Case
    {
        const char* name;
        double low, high, value;
        juce::Array<float> marks;
    };
    const Case cases[] = {
        { "toolkit/fader-centre-zero", -60.0, 12.0, -12.0, {} },
        { "toolkit/fader-marks", -24.0, 24.0, 6.0, { -24.0f, -12.0f, 0.0f, 12.0f, 24.0f } },
        { "toolkit/fader-at-zero", -24.0, 24.0, 0.0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fader fader (juce::Colour (0xFFF0A63C), c.marks);
        fader.setRange (c.low, c.high);
        fader.setCentreZero (true);
        fader.setValue (c.value, juce::dontSendNotification);
        // The fader is 34 high when marks are given and 24 otherwise; each golden was drawn at
        // that size and at paint scale 3.
        fader.setSize (212, c.marks.isEmpty() ? 24 : 34);
        EXPECT_TRUE (matchesGolden (paintComponent (fader, 3.0f, juce::Colour (0xFF1B1F25)), c.name));
    }
}

TEST (GainText, SignedWithOneDecimalAndNoSignOnZero)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Values that round to 0.0 show no sign from either side. 0.05 formats as 0.1 with no plus,
    // while 0.06 gives +0.1. Negatives use the ASCII hyphen.
    const Case cases[] = { { -0.04, "0.0" }, { 0.04, "0.0" }, { 0.05, "0.1" }, { 0.06, "+0.1" }, { -3.0, "-3.0" },
                           { 12.0, "+12.0" }, { -24.0, "-24.0" }, { 0.0, "0.0" }, { -10.0, "-10.0" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (oruvan::ui::signedDbText (c.value), c.text);
    }
}

TEST (PeakReading, MinusInfinityBelow99AndTheRealMinusSign)
{
    struct Case
    {
        float db;
        juce::String text;
    };
    // Anything at or below -99 dB reads as minus infinity, while -98.9 still reads as a number.
    // Readings that round to 0.0 carry no sign; positive readings carry a plus.
    const Case cases[] = { { 0.0f, "0.0" },           { 0.1f, "+0.1" },           { -0.04f, "0.0" },
                           { -12.34f, minus + "12.3" }, { -98.9f, minus + "98.9" }, { -99.0f, minus + "inf" },
                           { -100.0f, minus + "inf" }, { 6.0f, "+6.0" },           { -10.0f, minus + "10.0" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (oruvan::surface::peakReadingText (c.db), c.text);
    }
}

TEST (BarMeter, LevelRisesFastAndFallsSlowly)
{
    Meter m;
    // A fresh meter starts at its -100 dB floor.
    EXPECT_EQ (m.meter.getLevelDb(), -100.0f);
    m.level = 1.0f;   // 0 dB
    m.tick();
    // Each rising tick closes 70 % of the gap: from -100 to 0 dB that leaves 30 dB, giving -30.
    EXPECT_NEAR (m.meter.getLevelDb(), -30.0f, 0.01f);   // 70 % of the way in one tick
    // Three more ticks leave 30 × 0.3³ ≈ 0.81 dB of gap, which is above -1.
    m.tick (3);
    EXPECT_GT (m.meter.getLevelDb(), -1.0f);              // there within four ticks (133 ms)

    m.level = 0.0f;   // silence
    m.tick();
    // From about -0.8 dB, one falling tick reaches about -0.8 - 0.11 × 99.2 ≈ -11.7 dB.
    EXPECT_GT (m.meter.getLevelDb(), -12.0f);             // 11 % of the way down in one tick
    // After 30 falling ticks, 0.89^30 ≈ 0.03 of the 99 dB gap remains, about -97 dB: low, but not
    // yet at the floor.
    m.tick (29);
    EXPECT_LT (m.meter.getLevelDb(), -95.0f);             // about gone after a second
    EXPECT_GT (m.meter.getLevelDb(), -100.0f);
}

TEST (BarMeter, HeldPeakIsTakenOnceAndFalls11DbPerSecond)
{
    Meter m;
    // With consuming on, each tick takes the peak and writes zero back, so the processor side
    // starts its next peak from nothing.
    m.meter.setConsumePeak (true);
    m.peak = dbToGain (-6.0f);
    m.tick();
    EXPECT_NEAR (m.meter.getPeakDb(), -6.0f, 0.001f);
    EXPECT_EQ (m.peak.load(), 0.0f);   // taken: the next peak starts from nothing
    // 30 ticks at 11/30 ≈ 0.367 dB each bring the held -6 dB down to -17.
    m.tick (30);
    EXPECT_NEAR (m.meter.getPeakDb(), -17.0f, 0.01f);
    // A louder peak between two ticks is held at once; a quieter one does not pull it down.
    m.peak = dbToGain (-3.0f);
    m.tick();
    EXPECT_NEAR (m.meter.getPeakDb(), -3.0f, 0.001f);
    m.peak = dbToGain (-20.0f);
    m.tick();
    // -20 dB is below the held -3 dB, so the held value only falls by one tick's 0.367 dB.
    EXPECT_NEAR (m.meter.getPeakDb(), -3.0f - 0.36666667f, 0.001f);
}

TEST (BarMeter, WithoutConsumingThePeakIsOnlyRead)
{
    Meter m;
    m.peak = 0.5f;
    m.tick();
    // Without consuming, a tick only reads the atomic and leaves it unchanged.
    EXPECT_EQ (m.peak.load(), 0.5f);
    m.meter.setConsumePeak (true);
    // Turning consuming on clears the atomic at once, before any tick.
    EXPECT_EQ (m.peak.load(), 0.0f);
}

TEST (BarMeter, PaintsNoPeakMarkerInSilenceAndKeepsANearLeftMarkerInside)
{
    Meter m;
    m.meter.setSize (192, 5);
    m.tick();
    const auto silent = paintComponent (m.meter);
    // In silence no pixel along the middle row has the marker colour, so no marker is drawn at the
    // floor.
    for (int x = 1; x < 191; ++x)
        ASSERT_NE (pixelAt (silent, x, 2).getARGB(), 0xFFC9CED6u) << x;

    Meter low;
    low.meter.setSize (192, 5);
    low.peak = dbToGain (-59.5f);   // just inside the scale, at its left edge
    low.tick();
    const auto image = paintComponent (low.meter);
    // Drawn from x = 1, two units wide.
    EXPECT_EQ (pixelAt (image, 2, 2).getARGB(), 0xFFC9CED6u);
    EXPECT_NE (pixelAt (image, 4, 2).getARGB(), 0xFFC9CED6u);

    Meter hot;
    hot.meter.setSize (192, 5);
    hot.peak = 1.0f;   // 0 dB: red
    hot.tick();
    const auto red = paintComponent (hot.meter);
    // 0 dB sits at 174.5; the marker spans 173.5 to 175.5.
    EXPECT_EQ (pixelAt (red, 174, 2).getARGB(), 0xFFFF4530u);
}

TEST (BarMeter, MatchesItsGoldens)
{
    Meter m;
    m.meter.setSize (192, 5);
    m.level = dbToGain (-14.0f);
    m.peak = dbToGain (-4.0f);
    // Ten ticks let the level and the held peak settle before the golden is drawn at paint scale
    // 4.
    m.tick (10);
    EXPECT_TRUE (matchesGolden (paintComponent (m.meter, 4.0f, juce::Colour (0xFF1B1F25)), "toolkit/meter-held-peak"));

    Meter narrow;
    // A 3-unit-wide meter at full level, drawn at scale 8, covers the narrow case.
    narrow.meter.setSize (3, 5);
    narrow.level = 1.0f;
    narrow.tick (10);
    EXPECT_TRUE (matchesGolden (paintComponent (narrow.meter, 8.0f, juce::Colour (0xFF1B1F25)), "toolkit/meter-narrow"));
}

// The panel on a real processor's levels and gain parameters, ticked by hand.
struct Panel
{
    BoundProcessor host;
    // The panel reads the processor's input and output level objects directly; tests write them
    // with store() and then tick.
    InOutPanel panel { host.processor.inputLevel, host.processor.outputLevel };

    Panel()
    {
        // The panel and its four meters each run a timer; all are stopped so that only tick()
        // advances them.
        for (auto* t : std::initializer_list<juce::Timer*> { &panel, &panel.in.meterLeft, &panel.in.meterRight, &panel.out.meterLeft, &panel.out.meterRight })
            t->stopTimer();
        // Attaching binds each row to its parameter, so parameter changes appear in the row's
        // fader and value box.
        panel.in.attach (host.processor.apvts, "in_gain");
        panel.out.attach (host.processor.apvts, "out_gain");
        // 300 × 216 is the size the layout test's numbers assume.
        panel.setSize (300, 216);
    }

    void tick()
    {
        // The meters tick first and the panel's own callback runs last, so every tick() follows
        // one fixed order.
        for (auto* row : { &panel.in, &panel.out })
        {
            row->meterLeft.timerCallback();
            row->meterRight.timerCallback();
        }
        panel.timerCallback();
    }
};

TEST (InOutPanel, RowsSitCentredBelowTheHeader)
{
    Panel p;
    struct Case
    {
        const char* what;
        juce::Component* child;
        juce::Rectangle<int> expected;
    };
    // 216 high: y0 = 40 + (216 - 40 - 77) / 2 = 89.
    const Case cases[] = {
        { "IN fader", &p.panel.in.fader, { 34, 88, 212, 24 } },      { "IN box", &p.panel.in.valueBox, { 238, 89, 62, 22 } },
        { "IN left", &p.panel.in.meterLeft, { 44, 114, 192, 5 } },   { "IN right", &p.panel.in.meterRight, { 44, 119, 192, 5 } },
        { "OUT fader", &p.panel.out.fader, { 34, 130, 212, 24 } },   { "OUT box", &p.panel.out.valueBox, { 238, 131, 62, 22 } },
        { "OUT left", &p.panel.out.meterLeft, { 44, 156, 192, 5 } }, { "OUT right", &p.panel.out.meterRight, { 44, 161, 192, 5 } },
    };
    // Within a row, the fader sits one unit above y0 and the 22-high box sits at y0. The two
    // 5-high meters follow at y0 + 25 and y0 + 30. The OUT row repeats the pattern 42 units lower.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.child->getBounds(), c.expected);
        EXPECT_TRUE (c.child->isVisible());
        EXPECT_EQ (c.child->getParentComponent(), &p.panel);
    }
    p.panel.setSize (300, 200);   // odd remainder truncates: 40 + 83 / 2 = 81
    EXPECT_EQ (p.panel.in.fader.getBounds(), juce::Rectangle<int> (34, 80, 212, 24));
}

TEST (InOutPanel, RowFadersShowSignedDbAndResetToZeroAsOneGesture)
{
    Panel p;
    auto& parameter = p.host.parameter ("in_gain");
    p.host.set ("in_gain", -6.0f);
    EXPECT_EQ (p.panel.in.valueBox.valueText(), "-6.0");
    p.host.set ("in_gain", 3.0f);
    EXPECT_EQ (p.panel.in.valueBox.valueText(), "+3.0");
    EXPECT_TRUE (p.panel.in.fader.usesCentreZeroMapping() == false);   // -24..+24 is symmetric

    GestureCounter gestures (parameter);
    // Alt-click resets to the default of 0 dB; the counter must see exactly one begin and one end
    // around that change.
    click (p.panel.in.fader, { 50.0f, 12.0f }, withMouse (juce::ModifierKeys::altModifier));
    EXPECT_EQ (p.host.value ("in_gain"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    p.host.set ("in_gain", -9.0f);
    gestures.reset();
    // Double-click from -9 dB is the other reset path and must also be one well-formed gesture.
    doubleClick (p.panel.in.fader, { 50.0f, 12.0f });
    EXPECT_EQ (p.host.value ("in_gain"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (gestures.wellFormed()) << gestures.sequence;
}

TEST (InOutPanel, ADragOnARowFaderIsOneGesture)
{
    Panel p;
    GestureCounter gestures (p.host.parameter ("out_gain"));
    drag (p.panel.out.fader, { 106.0f, 12.0f }, 48.0f, 0.0f);   // a quarter of the 192-unit track
    // The drag starts at x = 106, the middle of the 10..202 track. A 48-unit drag is a quarter of
    // the 48 dB span, so the result is about +12 dB.
    EXPECT_NEAR (p.host.value ("out_gain"), 12.0f, 0.5f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (gestures.wellFormed()) << gestures.sequence;
}

TEST (InOutPanel, ATypedGainGoesThroughTheParametersOwnReadingAsOneGesture)
{
    struct Case
    {
        const char* typed;
        float expected;
    };
    // Typed text goes through the parameter's own text-to-value conversion. A comma works as the
    // decimal point, 30 is clamped to the +24 top, and a lone minus leaves the value at 1.0.
    const Case cases[] = { { "-3", -3.0f }, { "+4,5", 4.5f }, { "30", 24.0f }, { "-", 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        Panel p;
        // Starting at 1.0 makes an unchanged result detectable: any case expected to end at 1.0
        // must produce no gesture.
        p.host.set ("out_gain", 1.0f);
        GestureCounter gestures (p.host.parameter ("out_gain"));
        auto& box = p.panel.out.valueBox;
        box.beginTyping();
        box.getTypingEditor()->selectAll();
        box.getTypingEditor()->insertTextAtCaret (c.typed);
        box.getTypingEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Lets any message posted by the Return key run before the value is read.
        dispatchPendingMessages();
        EXPECT_EQ (p.host.value ("out_gain"), c.expected);
        const int expectedGestures = c.expected == 1.0f ? 0 : 1;
        EXPECT_EQ (gestures.begins, expectedGestures);
        EXPECT_EQ (gestures.ends, expectedGestures);
        // Return must also close the editor.
        EXPECT_FALSE (box.isTyping());
    }
}

TEST (InOutPanel, PeakReadoutFollowsTheLouderSideAndTakesEachPeakOnce)
{
    Panel p;
    // With no peak yet, the readout is minus infinity.
    p.tick();
    EXPECT_EQ (p.panel.in.peakText, minus + "inf");
    // The last two arguments are the peaks, as the readout shows: left -12.34 dB and right -3 dB.
    // The louder one, -3.0, is displayed.
    p.host.processor.inputLevel.store (0.1f, 0.1f, dbToGain (-12.34f), dbToGain (-3.0f));
    p.tick();
    EXPECT_EQ (p.panel.in.peakText, minus + "3.0");
    // That single tick consumes both peaks.
    EXPECT_EQ (p.host.processor.inputLevel.peakL.load(), 0.0f);
    EXPECT_EQ (p.host.processor.inputLevel.peakR.load(), 0.0f);
    EXPECT_EQ (p.panel.out.peakText, minus + "inf");
    // Peaks of 1.0 and 0.5: the louder is 0 dB, which is shown without a sign.
    p.host.processor.outputLevel.store (0.5f, 0.5f, 1.0f, 0.5f);
    p.tick();
    EXPECT_EQ (p.panel.out.peakText, "0.0");
}

TEST (InOutPanel, MatchesItsGolden)
{
    Panel p;
    p.host.set ("in_gain", 4.5f);
    p.host.set ("out_gain", -2.0f);
    p.host.processor.inputLevel.store (dbToGain (-18.0f), dbToGain (-21.0f), dbToGain (-8.0f), dbToGain (-9.5f));
    p.host.processor.outputLevel.store (dbToGain (-9.0f), dbToGain (-10.0f), dbToGain (0.4f), dbToGain (-1.0f));
    // Eight ticks let the meters rise toward the stored levels and hold their peaks before the
    // golden is painted at scale 2.
    for (int i = 0; i < 8; ++i)
        p.tick();
    EXPECT_TRUE (matchesGolden (paintComponent (p.panel, 2.0f, juce::Colour (0xFF1B1F25)), "toolkit/inout-panel"));
}
