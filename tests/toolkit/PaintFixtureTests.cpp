/*
 * Tests the paint fixture: painting a component headless at a scale, counting pixels that differ
 * beyond a per-channel tolerance, and matching golden images, including the actual and diff images
 * left after a failure. The reference plate is painted into a 240 by 140 image and matched against
 * the golden "toolkit/paint-fixture-plate". The failure tests whiten one row of it so the match
 * has to fail. Each failure test holds a PlantedFailure for its whole body, so its environment
 * changes stay inside that test.
 */
#include <gtest/gtest.h>
#include "tests/support/PaintFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "toolkit/surface/Plate.h"

using namespace velto::test;

namespace
{
// The refresh switch off, so a planted change can never become a golden, and the images of a
// failure in a folder of their own.
struct PlantedFailure
{
    // The initialiser list reads folder's path, which works because folder is declared before
    // output; swapping those two fields would read a File that is not yet built.
    explicit PlantedFailure (const juce::String& folderName)
        : folder (paintOutputFolder().getChildFile (folderName)),
          output ("VELTO_PAINT_OUTPUT", folder.getFullPathName().toRawUTF8())
    {
    }
    ScopedEnvironment noRefresh { "VELTO_UPDATE_GOLDENS" };
    juce::File folder;
    ScopedEnvironment output;
};

// Every pixel of one row turns white. On the 240-wide plate that is 240 changed pixels, the count
// the failure message is checked for.
juce::Image plantedRow (juce::Image image, int row)
{
    for (int x = 0; x < image.getWidth(); ++x)
        image.setPixelAt (x, row, juce::Colours::white);
    return image;
}

juce::Image referencePlate()
{
    // 240 by 140 gives the 33600 total that appears in the failure message.
    return paintImage (240, 140, [] (juce::Graphics& g)
    {
        oruvan::surface::drawPlate (g, { 10.0f, 10.0f, 220.0f, 120.0f }, 40, "DYNAMICS", "OPTO");
    }, juce::Colour (0xFF14171B));
}

// A blue component with a 5 by 5 yellow corner, so the scale shows up as the corner's size.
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
    // At scale 2 the 20 by 10 component becomes 40 by 20, and the yellow corner covers pixels 0 to
    // 9.
    const auto image = paintComponent (square, 2.0f);
    ASSERT_EQ (image.getWidth(), 40);
    ASSERT_EQ (image.getHeight(), 20);
    EXPECT_EQ (pixelAt (image, 9, 9), juce::Colours::yellow);
    EXPECT_EQ (pixelAt (image, 10, 10), juce::Colours::blue);
    EXPECT_EQ (pixelAt (image, 39, 19), juce::Colours::blue);
    // Column 40 is one past the right edge, so the pixel read is expected to be transparent black.
    EXPECT_EQ (pixelAt (image, 40, 0), juce::Colours::transparentBlack);   // outside
}

TEST (PaintFixture, ComparisonCountsPixelsBeyondTheChannelTolerance)
{
    const auto base = paintImage (10, 10, [] (juce::Graphics&) {}, juce::Colour (0xFF808080));
    auto nudged = base.createCopy();
    nudged.setPixelAt (2, 3, juce::Colour (0xFF868080));   // red 6 up
    nudged.setPixelAt (4, 4, juce::Colour (0xFF809080));   // green 16 up

    // With a tolerance of 8, the red delta of 6 passes and the green delta of 16 counts, giving
    // one differing pixel. At a tolerance of 16 the same pixel passes, so only a delta above the
    // tolerance counts.
    const auto difference = compareImages (nudged, base, 8);
    EXPECT_TRUE (difference.sameSize);
    EXPECT_EQ (difference.totalPixels, 100);
    EXPECT_EQ (difference.differingPixels, 1);
    EXPECT_EQ (difference.largestChannelDelta, 16);
    EXPECT_EQ (pixelAt (difference.diff, 4, 4), juce::Colours::red);
    EXPECT_NE (pixelAt (difference.diff, 2, 3), juce::Colours::red);
    EXPECT_EQ (compareImages (nudged, base, 16).differingPixels, 0);

    const auto larger = paintImage (10, 11, [] (juce::Graphics&) {}, juce::Colour (0xFF808080));
    // A 10 by 11 image against a 10 by 10 one: each of the 10 pixels in the extra row counts as
    // differing.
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
    // The images stay in build/paint-output/planted/ to be looked at.
    PlantedFailure planted ("planted");
    const juce::String name ("toolkit/paint-fixture-plate");
    // The golden must exist, or the failure below would come from a missing golden rather than
    // from the planted row.
    ASSERT_TRUE (goldenFile (name).existsAsFile());

    const auto image = plantedRow (referencePlate(), 70);
    const auto result = matchesGolden (image, name);
    EXPECT_FALSE (result);
    const juce::String message (result.message());
    EXPECT_TRUE (message.contains ("240 of 33600")) << message;

    const auto actualFile = planted.folder.getChildFile (name + ".actual.png");
    const auto diffFile = planted.folder.getChildFile (name + ".diff.png");
    ASSERT_TRUE (actualFile.existsAsFile());
    ASSERT_TRUE (diffFile.existsAsFile());
    EXPECT_TRUE (message.contains (diffFile.getFullPathName()));

    const auto diff = juce::ImageFileFormat::loadFrom (diffFile);
    ASSERT_EQ (diff.getBounds(), image.getBounds());
    // The neighbouring rows 69 and 71 must carry no red, so the diff marks only the changed pixels
    // and does not spread.
    for (int y : { 69, 70, 71 })
    {
        int red = 0;
        for (int x = 0; x < diff.getWidth(); ++x)
            red += diff.getPixelAt (x, y) == juce::Colours::red ? 1 : 0;
        EXPECT_EQ (red, y == 70 ? diff.getWidth() : 0) << "row " << y;
    }
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (actualFile).getPixelAt (5, 70), juce::Colours::white);
}

TEST (PaintFixture, APassingComparisonClearsTheImagesOfAnEarlierFailure)
{
    PlantedFailure planted ("cleared");
    const juce::String name ("toolkit/paint-fixture-plate");
    // The failure writes the diff and actual images; the passing match that follows must delete
    // both.
    EXPECT_FALSE (matchesGolden (plantedRow (referencePlate(), 3), name));
    const auto diffFile = planted.folder.getChildFile (name + ".diff.png");
    ASSERT_TRUE (diffFile.existsAsFile());
    EXPECT_TRUE (matchesGolden (referencePlate(), name));
    EXPECT_FALSE (diffFile.existsAsFile());
    EXPECT_FALSE (planted.folder.getChildFile (name + ".actual.png").existsAsFile());
}

TEST (PaintFixture, AMissingGoldenFailsAndWritesTheActualImage)
{
    PlantedFailure planted ("missing");
    const juce::String name ("toolkit/never-taken");
    ASSERT_FALSE (goldenFile (name).existsAsFile());
    EXPECT_FALSE (matchesGolden (referencePlate(), name));
    EXPECT_TRUE (planted.folder.getChildFile (name + ".actual.png").existsAsFile());
    // The refresh switch is unset, so a missing golden fails without being created.
    EXPECT_FALSE (goldenFile (name).existsAsFile());
}

TEST (PaintFixture, TheRefreshSwitchTakesOnlyTheNamedGoldens)
{
    // A pattern that names another golden leaves this one compared, and failing.
    PlantedFailure planted ("refresh");
    ScopedEnvironment refresh ("VELTO_UPDATE_GOLDENS", "editor/*");
    EXPECT_FALSE (matchesGolden (plantedRow (referencePlate(), 3), "toolkit/paint-fixture-plate"));
    // The unchanged plate still matches, which shows the failing call above left the golden
    // untouched.
    EXPECT_TRUE (matchesGolden (referencePlate(), "toolkit/paint-fixture-plate"));
}
