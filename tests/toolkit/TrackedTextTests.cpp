/*
 * Tests trackedWidth and drawTracked, which lay text out one character at a time with a fixed
 * extra gap, the tracking, between characters. It also tests glowArc, which draws an arc with a
 * wider, faint halo around it. trackedWidth is compared with the font's own widths for each
 * character. drawTracked is painted into an image and measured with inkBounds, so placement is
 * checked against justification, baseline and the rounding of each character's position. Two
 * goldens cover a title block and a mixed monospace line.
 */
#include <gtest/gtest.h>
#include "tests/support/InkBounds.h"
#include "tests/support/PaintFixture.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

using namespace oruvan::ui;
using velto::test::inkBounds;
using velto::test::paintImage;

namespace
{
// The font's plain width of a string, used as a character's advance when it is measured alone.
float widthOf (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

// Paints white text onto a 400 by 120 image, so inkBounds measures only what drawTracked drew.
juce::Image drawn (const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
                   float tracking, const juce::Font& font = sansFont (20.0f))
{
    return paintImage (400, 120, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        drawTracked (g, text, area, justification, tracking);
    });
}
} // namespace

TEST (TrackedText, WidthIsTheCharactersAdvancesPlusTrackingBetweenThem)
{
    const auto font = sansFont (12.0f);
    // Empty text is 0 wide, and one character gets no tracking because tracking goes only between
    // characters. So "A V" is three advances plus two gaps, 2 × 2.8 = 5.6.
    EXPECT_EQ (trackedWidth (font, "", 2.8f), 0.0f);
    EXPECT_FLOAT_EQ (trackedWidth (font, "W", 2.8f), widthOf (font, "W"));
    EXPECT_NEAR (trackedWidth (font, "A V", 2.8f), widthOf (font, "A") + widthOf (font, " ") + widthOf (font, "V") + 5.6f,
                 1.0e-4f);
    // Characters are measured alone: no kerning, and a space counts with its advance.
    EXPECT_GT (widthOf (font, " "), 0.0f);
    // With zero tracking the width is the sum of the lone advances, so any kerning the font would
    // apply to the pair is left out.
    EXPECT_NEAR (trackedWidth (font, "AV", 0.0f), widthOf (font, "A") + widthOf (font, "V"), 1.0e-4f);
    // Code points, not bytes: the minus sign and the arrow count once each.
    EXPECT_NEAR (trackedWidth (monoFont (10.0f), juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "3\xe2\x86\x92")), 1.0f),
                 3.0f * 6.0f + 2.0f, 1.0e-3f);
}

TEST (TrackedText, EmptyTextDrawsNothing)
{
    // With empty text nothing is inked anywhere in the image.
    const auto image = drawn ("", { 0, 0, 400, 120 }, juce::Justification::centred, 2.0f);
    EXPECT_TRUE (inkBounds (image, 1).isEmpty());
}

TEST (TrackedText, HorizontalPlacementFollowsTheJustification)
{
    const juce::String text ("VELTO");
    const float tracking = 6.0f;
    const auto font = sansFont (20.0f);
    // The tracked width is the reference for every expected shift below.
    const float width = trackedWidth (font, text, tracking);
    const juce::Rectangle<float> area (100.0f, 20.0f, 200.0f, 40.0f);
    const auto left = inkBounds (drawn (text, area, juce::Justification::centredLeft, tracking));
    ASSERT_FALSE (left.isEmpty());
    // Ink starts at the first letter's side bearing and spans the tracked letters.
    EXPECT_NEAR (left.getX(), 100, 2);
    // The tolerance of 3 allows for the side bearings of the first and last letters.
    EXPECT_NEAR (left.getWidth(), width, 3.0f);

    struct Case { juce::Justification justification; float shift; };
    // The area spans x 100 to 300, so centred moves the text (200 - width) / 2 = 100 - width / 2
    // from the left placement and right moves it 200 - width. horizontallyCentred must act like
    // centred.
    for (auto c : { Case { juce::Justification::centred, 100.0f - width * 0.5f },
                    Case { juce::Justification::horizontallyCentred, 100.0f - width * 0.5f },
                    Case { juce::Justification::centredRight, 200.0f - width } })
    {
        SCOPED_TRACE (c.justification.getFlags());
        const auto ink = inkBounds (drawn (text, area, c.justification, tracking));
        EXPECT_NEAR (ink.getX() - left.getX(), c.shift, 1.0f);
        // Justification moves the text without changing its ink width.
        EXPECT_EQ (ink.getWidth(), left.getWidth());
    }
}

TEST (TrackedText, WiderTextOverhangsWithoutClippingOrShortening)
{
    const juce::String text ("OVERHANG");
    const juce::Rectangle<float> narrow (180.0f, 20.0f, 40.0f, 40.0f);
    // The reference width comes from a 400-wide area where the text fits.
    const auto full = inkBounds (drawn (text, { 0.0f, 20.0f, 400.0f, 40.0f }, juce::Justification::centredLeft, 4.0f));
    // A 40-wide area from 180 to 220, much narrower than the text.
    const auto centred = inkBounds (drawn (text, narrow, juce::Justification::centred, 4.0f));
    EXPECT_EQ (centred.getWidth(), full.getWidth());
    EXPECT_LT (centred.getX(), 180);
    EXPECT_GT (centred.getRight(), 220);
    EXPECT_NEAR (180 - centred.getX(), centred.getRight() - 220, 3);   // both sides alike
    // Right justification ends the ink at the area's right edge, 220, and lets the start run past
    // the left edge.
    const auto right = inkBounds (drawn (text, narrow, juce::Justification::centredRight, 4.0f));
    EXPECT_NEAR (right.getRight(), 220, 2);
    EXPECT_LT (right.getX(), 180);
}

TEST (TrackedText, BaselineFollowsTheVerticalFlags)
{
    // "HH" sits on the baseline: its lowest inked row is the one just above it.
    const auto font = sansFont (20.0f);
    // The area runs from y 10 to 100, with its centre at 55.
    const float ascent = font.getAscent(), descent = font.getDescent();
    const juce::Rectangle<float> area (20.0f, 10.0f, 300.0f, 90.0f);
    struct Case { const char* name; juce::Justification justification; float baseline; };
    // Top puts the baseline at 10 + ascent and bottom at 100 - descent. Centred puts the midpoint
    // of ascent and descent at 55. The horizontal flag alone, and no flags at all, also centre
    // vertically.
    for (auto c : { Case { "top", juce::Justification::topLeft, 10.0f + ascent },
                    Case { "bottom", juce::Justification::bottomLeft, 100.0f - descent },
                    Case { "centred", juce::Justification::centredLeft, 55.0f + (ascent - descent) * 0.5f },
                    Case { "horizontal flag only", juce::Justification::horizontallyCentred, 55.0f + (ascent - descent) * 0.5f },
                    Case { "no flag", juce::Justification (0), 55.0f + (ascent - descent) * 0.5f } })
    {
        SCOPED_TRACE (c.name);
        const auto ink = inkBounds (drawn ("HH", area, c.justification, 1.0f));
        EXPECT_EQ (ink.getBottom(), juce::roundToInt (c.baseline));
    }
}

TEST (TrackedText, EachCharacterStartsAtItsRoundedTrackedPosition)
{
    // Two narrow letters far apart: the second one's ink starts a full advance plus tracking later.
    const auto font = monoFont (20.0f);   // every advance 12
    // The area starts at x 10, so the first letter sits near 10 and the second near 10 + 12 + 30 =
    // 52.
    const auto image = drawn ("II", { 10.0f, 0.0f, 380.0f, 120.0f }, juce::Justification::centredLeft, 30.0f, font);
    // Threshold 128 skips faint edge pixels, and splitting at x 40 separates the two letters.
    const auto first = inkBounds (image, 128, { 0, 0, 40, 120 });
    const auto second = inkBounds (image, 128, { 40, 0, 360, 120 });
    // One advance of 12 plus tracking of 30; both letters have the same side bearing, so their ink
    // starts differ by exactly that step.
    EXPECT_EQ (second.getX() - first.getX(), 42);
}

TEST (GlowArc, AnglesCloserThanATenThousandthDrawNothing)
{
    // 0, 0.00005 and -0.00009 are all under 0.0001 in size, which covers either direction.
    for (float delta : { 0.0f, 0.00005f, -0.00009f })
    {
        SCOPED_TRACE (delta);
        const auto image = paintImage (100, 100, [&] (juce::Graphics& g)
        {
            glowArc (g, { 50.0f, 50.0f }, 30.0f, 1.0f, 1.0f + delta, 3.0f, juce::Colours::orange);
        });
        EXPECT_TRUE (inkBounds (image, 1).isEmpty());
    }
}

TEST (GlowArc, CoreInTheColourWithAFaintWiderHalo)
{
    const juce::Colour colour (0xFFF0A63C);
    // A quarter arc from twelve to three o'clock, radius 30 about (50, 50).
    const auto image = paintImage (100, 100, [&] (juce::Graphics& g)
    {
        glowArc (g, { 50.0f, 50.0f }, 30.0f, 0.0f, juce::MathConstants<float>::halfPi, 3.0f, colour);
    });
    // Offsets of (21, -21) lie at 45 degrees, about 29.7 from the centre, so this pixel is in the
    // core on radius 30.
    const auto onArc = image.getPixelAt (50 + 21, 50 - 21);      // 45 degrees, on the radius
    EXPECT_EQ (onArc.getARGB(), colour.getARGB());
    const auto halo = image.getPixelAt (50 + 23, 50 - 23);       // 2.8 units outside: only the halo
    // The halo alone is drawn at alpha 0x33.
    EXPECT_EQ (halo.getAlpha(), 0x33);
    // Stored premultiplied at a low alpha, so the colour comes back within a few steps.
    EXPECT_NEAR (halo.getRed(), colour.getRed(), 5);
    EXPECT_NEAR (halo.getGreen(), colour.getGreen(), 5);
    EXPECT_NEAR (halo.getBlue(), colour.getBlue(), 5);
    // Nothing on the far side of the circle.
    EXPECT_EQ (image.getPixelAt (50 - 21, 50 + 21).getAlpha(), 0);
}

TEST (TrackedText, ATitleLooksEvenlySpaced)
{
    // Three lines on a fixed background: a large tracked title, a small subtitle, and a centred
    // monospace line with tracking 0.5.
    const auto image = paintImage (420, 110, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xFFC9CED6));
        g.setFont (sansFont (22.0f));
        drawTracked (g, "VELTO", { 20.0f, 10.0f, 380.0f, 34.0f }, juce::Justification::centredLeft, 6.0f);
        g.setColour (juce::Colour (0xFF6D7683));
        g.setFont (sansFont (9.0f));
        drawTracked (g, "VOCAL CHAIN & SHAPER", { 20.0f, 44.0f, 380.0f, 16.0f }, juce::Justification::centredLeft, 1.4f);
        g.setColour (juce::Colour (0xFFF0A63C));
        g.setFont (monoFont (14.0f));
        drawTracked (g, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "12.5 dB \xc2\xb7 4.2 kHz \xe2\x86\x92 0.0")),
                     { 20.0f, 66.0f, 380.0f, 30.0f }, juce::Justification::centred, 0.5f);
    }, juce::Colour (0xFF181B20));
    EXPECT_TRUE (velto::test::matchesGolden (image, "toolkit/tracked-title"));
}
