#include <gtest/gtest.h>
#include "tests/support/InkBounds.h"
#include "tests/support/PaintFixture.h"
#include "toolkit/ui/Fonts.h"

using namespace oruvan::ui;

namespace
{
// Every character the editor may draw.
juce::Array<juce::juce_wchar> houseCharacters()
{
    juce::Array<juce::juce_wchar> set;
    const auto range = [&] (int from, int to) { for (int c = from; c <= to; ++c) set.add ((juce::juce_wchar) c); };
    range (0x20, 0x7E);
    for (int c : { 0xA0, 0xAB, 0xB0, 0xB1, 0xB5, 0xB7, 0xBB })
        set.add ((juce::juce_wchar) c);
    range (0xC0, 0xFF);
    range (0x2013, 0x2014);
    range (0x2018, 0x201A);
    range (0x201C, 0x201E);
    for (int c : { 0x2039, 0x203A, 0x2192, 0x2212 })
        set.add ((juce::juce_wchar) c);
    return set;
}

juce::String outlineOf (const juce::Font& font, juce::juce_wchar c)
{
    juce::Path path;
    font.getTypefacePtr()->getOutlineForGlyph ((int) c, path);
    return path.toString();
}

// Rows of a rendered string that hold a pixel at least half covered.
int inkHeight (const juce::Font& font, const juce::String& text)
{
    const auto image = velto::test::paintImage (300, 300, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 200);
    });
    return velto::test::inkBounds (image).getHeight();
}
} // namespace

TEST (Fonts, TheEmbeddedFacesAreIBMPlexSansSemiBoldAndMonoRegular)
{
    const auto sans = sansFont (12.0f).getTypefacePtr();
    const auto mono = monoFont (12.0f).getTypefacePtr();
    ASSERT_NE (sans, nullptr);
    ASSERT_NE (mono, nullptr);
    // The SemiBold cut names itself as a family of its own.
    EXPECT_EQ (sans->getName(), "IBM Plex Sans SemiBold");
    EXPECT_EQ (sans->getStyle(), "Regular");
    EXPECT_EQ (mono->getName(), "IBM Plex Mono");
    EXPECT_EQ (mono->getStyle(), "Regular");
    // Made once, shared by every font.
    EXPECT_EQ (sansFont (30.0f).getTypefacePtr(), sans);
}

TEST (Fonts, FrameworkHeightIsOnePointThreeTimesTheSize)
{
    for (float size : { 9.0f, 12.0f, 12.5f, 40.0f })
    {
        SCOPED_TRACE (size);
        EXPECT_NEAR (sansFont (size).getHeight(), 1.3f * size, 1.0e-4f);
        EXPECT_NEAR (monoFont (size).getHeight(), 1.3f * size, 1.0e-4f);
        // The ascender is 1025 units of a 1000-unit em.
        EXPECT_NEAR (sansFont (size).getAscent(), 1.025f * size, 1.0e-3f);
    }
}

TEST (Fonts, SizeIsTheEmSoGlyphsHaveTheirDesignedDimensions)
{
    // IBM Plex: "H" advances 719 units (sans) and every mono glyph 600; the capitals are 698 high.
    EXPECT_NEAR (sansFont (100.0f).getStringWidthFloat ("H"), 71.9f, 0.05f);
    EXPECT_NEAR (monoFont (100.0f).getStringWidthFloat ("W"), 60.0f, 0.05f);
    EXPECT_NEAR (monoFont (100.0f).getStringWidthFloat ("i"), 60.0f, 0.05f);
    // A point-height font on Linux would draw this about 68 pixels tall.
    EXPECT_NEAR (inkHeight (sansFont (100.0f), "H"), 69.8, 1.0);
    EXPECT_NEAR (inkHeight (monoFont (100.0f), "H"), 69.8, 1.0);
}

TEST (Fonts, BothFacesHoldEveryHouseCharacterAndNoOthers)
{
    for (auto font : { sansFont (20.0f), monoFont (20.0f) })
    {
        SCOPED_TRACE (font.getTypefaceName());
        // Characters outside the set fall on the subset's empty placeholder glyph.
        EXPECT_TRUE (outlineOf (font, 0x0416).isEmpty());
        EXPECT_TRUE (outlineOf (font, 0x2665).isEmpty());
        for (auto c : houseCharacters())
        {
            SCOPED_TRACE (juce::String::toHexString ((int) c));
            const bool blank = c == 0x20 || c == 0xA0;
            EXPECT_EQ (outlineOf (font, c).isEmpty(), blank);
            EXPECT_GT (font.getStringWidthFloat (juce::String::charToString (c)), 0.0f);
        }
    }
}
