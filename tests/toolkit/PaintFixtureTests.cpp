#include <cstdlib>
#include <gtest/gtest.h>
#include "tests/support/PaintFixture.h"
#include "toolkit/surface/Plate.h"

using namespace velto::test;

namespace
{
// The refresh switch off for the duration, so a planted change can never become a golden.
struct NoGoldenRefresh
{
    NoGoldenRefresh()
    {
        if (const auto* value = std::getenv ("VELTO_UPDATE_GOLDENS"))
            saved = value;
        unsetenv ("VELTO_UPDATE_GOLDENS");
    }
    ~NoGoldenRefresh()
    {
        if (saved.isNotEmpty())
            setenv ("VELTO_UPDATE_GOLDENS", saved.toRawUTF8(), 1);
    }
    juce::String saved;
};

juce::Image referencePlate()
{
    return paintImage (240, 140, [] (juce::Graphics& g)
    {
        oruvan::surface::drawPlate (g, { 10.0f, 10.0f, 220.0f, 120.0f }, 40, "DYNAMICS", "OPTO");
    }, juce::Colour (0xFF14171B));
}

struct Square : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::blue);
        g.setColour (juce::Colours::yellow);
        g.fillRect (0, 0, 5, 5);
    }
};
} // namespace

TEST (PaintFixture, PaintsAComponentHeadlessAtAScale)
{
    Square square;
    square.setSize (20, 10);
    const auto image = paintComponent (square, 2.0f);
    ASSERT_EQ (image.getWidth(), 40);
    ASSERT_EQ (image.getHeight(), 20);
    EXPECT_EQ (pixelAt (image, 9, 9), juce::Colours::yellow);
    EXPECT_EQ (pixelAt (image, 10, 10), juce::Colours::blue);
    EXPECT_EQ (pixelAt (image, 39, 19), juce::Colours::blue);
    EXPECT_EQ (pixelAt (image, 40, 0), juce::Colours::transparentBlack);   // outside
}

TEST (PaintFixture, ComparisonCountsPixelsBeyondTheChannelTolerance)
{
    const auto base = paintImage (10, 10, [] (juce::Graphics&) {}, juce::Colour (0xFF808080));
    auto nudged = base.createCopy();
    nudged.setPixelAt (2, 3, juce::Colour (0xFF868080));   // red 6 up
    nudged.setPixelAt (4, 4, juce::Colour (0xFF809080));   // green 16 up

    const auto difference = compareImages (nudged, base, 8);
    EXPECT_TRUE (difference.sameSize);
    EXPECT_EQ (difference.totalPixels, 100);
    EXPECT_EQ (difference.differingPixels, 1);
    EXPECT_EQ (difference.largestChannelDelta, 16);
    EXPECT_EQ (pixelAt (difference.diff, 4, 4), juce::Colours::red);
    EXPECT_NE (pixelAt (difference.diff, 2, 3), juce::Colours::red);
    EXPECT_EQ (compareImages (nudged, base, 16).differingPixels, 0);

    const auto larger = paintImage (10, 11, [] (juce::Graphics&) {}, juce::Colour (0xFF808080));
    const auto mismatch = compareImages (larger, base, 8);
    EXPECT_FALSE (mismatch.sameSize);
    EXPECT_EQ (mismatch.differingPixels, 10);   // the extra row
}

TEST (PaintFixture, TheReferencePlateMatchesItsGolden)
{
    EXPECT_TRUE (matchesGolden (referencePlate(), "toolkit/paint-fixture-plate"));
}

TEST (PaintFixture, APlantedRowChangeFailsAndLeavesActualAndDiffImages)
{
    NoGoldenRefresh noRefresh;
    const juce::String name ("toolkit/paint-fixture-plate");
    ASSERT_TRUE (goldenFile (name).existsAsFile());

    auto planted = referencePlate();
    for (int x = 0; x < planted.getWidth(); ++x)
        planted.setPixelAt (x, 70, juce::Colours::white);

    const auto result = matchesGolden (planted, name);
    EXPECT_FALSE (result);
    const juce::String message (result.message());
    EXPECT_TRUE (message.contains ("240 of 33600")) << message;

    const auto actualFile = paintOutputFolder().getChildFile (name + ".actual.png");
    const auto diffFile = paintOutputFolder().getChildFile (name + ".diff.png");
    ASSERT_TRUE (actualFile.existsAsFile());
    ASSERT_TRUE (diffFile.existsAsFile());
    EXPECT_TRUE (message.contains (diffFile.getFullPathName()));

    const auto diff = juce::ImageFileFormat::loadFrom (diffFile);
    ASSERT_EQ (diff.getBounds(), planted.getBounds());
    for (int y : { 69, 70, 71 })
    {
        int red = 0;
        for (int x = 0; x < diff.getWidth(); ++x)
            red += diff.getPixelAt (x, y) == juce::Colours::red ? 1 : 0;
        EXPECT_EQ (red, y == 70 ? diff.getWidth() : 0) << "row " << y;
    }
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (actualFile).getPixelAt (5, 70), juce::Colours::white);

    // A golden that passes clears the images of an earlier failure.
    EXPECT_TRUE (matchesGolden (referencePlate(), name));
    EXPECT_FALSE (diffFile.existsAsFile());
}

TEST (PaintFixture, AMissingGoldenFailsAndWritesTheActualImage)
{
    NoGoldenRefresh noRefresh;
    const juce::String name ("toolkit/never-taken");
    ASSERT_FALSE (goldenFile (name).existsAsFile());
    const auto result = matchesGolden (referencePlate(), name);
    EXPECT_FALSE (result);
    EXPECT_TRUE (paintOutputFolder().getChildFile (name + ".actual.png").existsAsFile());
    EXPECT_FALSE (goldenFile (name).existsAsFile());
}
