#include <gtest/gtest.h>
#include "tests/support/InkBounds.h"
#include "tests/support/PaintFixture.h"
#include "toolkit/surface/Plate.h"

using namespace oruvan::surface;
using velto::test::inkBounds;
using velto::test::paintImage;

namespace
{
const juce::Colour backdrop (0xFF14171B);   // the editor's background, near enough

juce::Image plateImage (juce::Rectangle<float> r, int headerHeight, const juce::String& title,
                        const juce::String& subtitle, int width = 360, int height = 240)
{
    return paintImage (width, height, [&] (juce::Graphics& g)
    {
        drawPlate (g, r, headerHeight, title, subtitle);
    }, backdrop);
}

// Mean brightness of one row between two columns, which averages the grain away.
float rowBrightness (const juce::Image& image, int y, int x0, int x1)
{
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x)
        sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return sum / (float) (x1 - x0);
}

// Pixels that are text: brighter than the plate, its grain and its top highlight ever get.
juce::Image textOnly (const juce::Image& image, float threshold = 0.3f)
{
    auto out = image.createCopy();
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
            out.setPixelAt (x, y, image.getPixelAt (x, y).getPerceivedBrightness() > threshold ? juce::Colours::white
                                                                                            : juce::Colours::transparentBlack);
    return out;
}
} // namespace

TEST (Grain, TheTextureIsTheSeededNoiseRowByRow)
{
    const auto& grain = grainImage();
    ASSERT_EQ (grain.getWidth(), 128);
    ASSERT_EQ (grain.getHeight(), 128);
    EXPECT_EQ (&grainImage(), &grain);

    // The draws of one generator seeded 24301 fill the rows in order: a low draw is a faint white
    // pixel (alpha up to 64), a high one a darker black pixel (alpha up to 115).
    juce::Random random (24301);
    int white = 0, maxWhiteAlpha = 0, maxBlackAlpha = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const float v = random.nextFloat();
            const bool light = v < 0.5f;
            const int alpha = juce::roundToInt ((light ? v * 0.5f : (v - 0.5f) * 0.9f) * 255.0f);
            const auto pixel = grain.getPixelAt (x, y);
            if (pixel.getAlpha() != alpha || (alpha > 16 && (pixel.getRed() > 128) != light))
            {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << pixel.toString() << " for draw " << v;
                return;
            }
            white += light ? 1 : 0;
            (light ? maxWhiteAlpha : maxBlackAlpha) = std::max (light ? maxWhiteAlpha : maxBlackAlpha, alpha);
        }
    EXPECT_NEAR (white, 8192, 400);
    EXPECT_EQ (maxWhiteAlpha, 64);
    EXPECT_GT (maxBlackAlpha, 110);
    EXPECT_LE (maxBlackAlpha, 115);
}

TEST (Grain, FillGrainTilesFromTheOriginAtTheOpacity)
{
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 256.0f, 256.0f);
    const auto image = paintImage (256, 256, [&] (juce::Graphics& g) { fillGrain (g, square, 1.0f); });
    for (auto p : { juce::Point<int> (3, 5), juce::Point<int> (77, 100), juce::Point<int> (127, 127) })
    {
        SCOPED_TRACE (p.toString());
        const auto source = grainImage().getPixelAt (p.x, p.y).getPixelARGB();
        for (auto q : { p, p + juce::Point<int> (128, 0), p + juce::Point<int> (0, 128), p + juce::Point<int> (128, 128) })
        {
            // Drawing an image at full opacity may round an alpha by one step.
            const auto drawn = image.getPixelAt (q.x, q.y).getPixelARGB();
            EXPECT_NEAR (drawn.getAlpha(), source.getAlpha(), 1);
            EXPECT_NEAR (drawn.getRed(), source.getRed(), 1);
        }
    }
}

TEST (Plate, HeaderRuleOnlyWhenThePlateIsTallerThanTheHeader)
{
    // Plate at (20, 20), 320 x 200; the rule sits at header height + 0.5 below the top.
    const auto titled = plateImage ({ 20.0f, 20.0f, 320.0f, 200.0f }, 40, "", "");
    const auto plain = plateImage ({ 20.0f, 20.0f, 320.0f, 200.0f }, 1000, "", "");
    const float ruleRow = rowBrightness (titled, 60, 40, 320);
    const float body = rowBrightness (titled, 57, 40, 320);
    EXPECT_LT (ruleRow, body * 0.5f);
    EXPECT_GT (rowBrightness (titled, 61, 40, 320), body);                  // the faint highlight under it
    EXPECT_NEAR (rowBrightness (plain, 60, 40, 320), rowBrightness (plain, 57, 40, 320), 0.01f);
    // The rule crosses the plate edge to edge; the rule is nearly black.
    EXPECT_LT (titled.getPixelAt (21, 60).getPerceivedBrightness(), 0.06f);
    EXPECT_LT (titled.getPixelAt (338, 60).getPerceivedBrightness(), 0.06f);

    // Just too short for a rule: h = header + 4.
    const auto shortPlate = plateImage ({ 20.0f, 20.0f, 320.0f, 44.0f }, 40, "", "");
    EXPECT_GT (rowBrightness (shortPlate, 60, 40, 320), 0.08f);
}

TEST (Plate, TitleAndSubtitleAreCentredInTheHeaderBand)
{
    const auto image = plateImage ({ 20.0f, 20.0f, 320.0f, 200.0f }, 40, "DYNAMICS", "LEVELER");
    const auto text = inkBounds (textOnly (image), 128, { 20, 20, 320, 40 });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getX(), 36, 2);                          // x + 16
    EXPECT_NEAR (text.getCentreY(), 40, 2);                     // middle of the band
    // Nothing bright below the header.
    EXPECT_TRUE (inkBounds (textOnly (image), 128, { 20, 62, 320, 158 }).isEmpty());

    // Too short for a rule, the title is still centred in the band of the header height.
    const auto band = plateImage ({ 20.0f, 20.0f, 320.0f, 40.0f }, 40, "DYNAMICS", "");
    EXPECT_NEAR (inkBounds (textOnly (band), 128, { 20, 20, 320, 40 }).getCentreY(), 40, 2);
}

TEST (Plate, SubtitleFollowsTheTitleOrStartsAtTwentyEightWithoutOne)
{
    const auto subtitleOnly = plateImage ({ 20.0f, 20.0f, 320.0f, 100.0f }, 40, "", "LEVELER");
    const auto ink = inkBounds (textOnly (subtitleOnly), 128, { 20, 22, 320, 36 });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getX(), 48, 2);                           // x + 28

    const auto both = plateImage ({ 20.0f, 20.0f, 320.0f, 100.0f }, 40, "EQ", "SCULPT");
    const auto titleOnly = plateImage ({ 20.0f, 20.0f, 320.0f, 100.0f }, 40, "EQ", "");
    const auto withSubtitle = inkBounds (textOnly (both), 128, { 20, 22, 320, 36 });
    const auto withoutSubtitle = inkBounds (textOnly (titleOnly), 128, { 20, 22, 320, 36 });
    EXPECT_GT (withSubtitle.getRight(), withoutSubtitle.getRight() + 20);
}

TEST (Plate, PlatesLookTheHouseWay)
{
    const auto image = paintImage (560, 320, [] (juce::Graphics& g)
    {
        drawPlate (g, { 16.0f, 16.0f, 300.0f, 180.0f }, 40, "DYNAMICS", "OPTO LEVELER");
        drawPlate (g, { 332.0f, 16.0f, 212.0f, 180.0f }, 1000, "", "");
        drawPlate (g, { 16.0f, 212.0f, 528.0f, 44.0f }, 40, "", "NO TITLE, SUBTITLE ONLY");
        drawPlate (g, { 16.0f, 268.0f, 528.0f, 36.0f }, 36, "SHORT", "NO RULE");
    }, backdrop);
    EXPECT_TRUE (velto::test::matchesGolden (image, "toolkit/plates"));
}
