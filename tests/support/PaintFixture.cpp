/*
 * Renders components or drawing callbacks into ARGB images, compares two images pixel by pixel,
 * and keeps golden PNGs under the source tree. matchesGolden ties these together. When the update
 * variable names the golden, it overwrites the golden with the actual image. Otherwise it loads
 * the golden, runs compareImages, and on a failure writes the actual and diff images into the
 * paint output folder. paintComponent goes through paintImage, so both fill the background before
 * any drawing. Actual and diff files left by an earlier run are deleted before each comparison, so
 * only current failures leave files behind.
 */
#include "tests/support/PaintFixture.h"

#include <cstdlib>

namespace velto::test
{
namespace
{
// Largest absolute difference over the four channels, 0..255. For example, (255,10,20,30) against
// (255,14,20,22) gives 8, which the default tolerance of 8 still accepts because only deltas above
// the tolerance count.
int channelDelta (juce::PixelARGB a, juce::PixelARGB b)
{
    return std::max ({ std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                       std::abs ((int) a.getRed()   - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue()  - (int) b.getBlue()) });
}

// Reads the pixel as a Colour and turns it back into a premultiplied PixelARGB, so the colour
// channels are compared weighted by alpha: two fully transparent pixels compare equal whatever
// colour they store.
juce::PixelARGB premultipliedAt (const juce::Image::BitmapData& data, int x, int y)
{
    return data.getPixelColour (x, y).getPixelARGB();
}

// "1" (or "all") refreshes every golden compared; anything else is a wildcard on golden names.
bool refreshRequested (const juce::String& name)
{
    const auto* env = std::getenv ("VELTO_UPDATE_GOLDENS");
    // An empty value counts as unset.
    if (env == nullptr || *env == 0)
        return false;
    const juce::String pattern (env);
    return pattern == "1" || pattern == "all" || name.matchesWildcard (pattern, false);
}

juce::File outputFile (const juce::String& name, const juce::String& suffix)
{
    // A name with folders lands in matching subfolders; savePng creates them.
    return paintOutputFolder().getChildFile (name + suffix);
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    // The parent is created because names may hold folders.
    file.getParentDirectory().createDirectory();
    // FileOutputStream writes at the end of an existing file, so the old file is removed first;
    // otherwise the new PNG would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // False when the stream could not open or the encoder failed.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

juce::Image paintComponent (juce::Component& component, float scale, juce::Colour background)
{
    // At least one pixel each way, so a zero-size component still gives a valid image. For
    // example, 100x40 at scale 2 gives 200x80.
    const int width = std::max (1, juce::roundToInt ((float) component.getWidth() * scale));
    const int height = std::max (1, juce::roundToInt ((float) component.getHeight() * scale));
    return paintImage (width, height, [&] (juce::Graphics& g)
    {
        // The scale is applied before painting, so the component draws in its own coordinates.
        g.addTransform (juce::AffineTransform::scale (scale));
        // The second argument makes the component's own alpha setting be ignored.
        component.paintEntireComponent (g, true);
    }, background);
}

juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                        juce::Colour background)
{
    // The final argument clears the new image to transparent.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    // An invalid image or out-of-range coordinates give transparent black instead of reading
    // outside the bitmap.
    if (! image.isValid() || ! juce::isPositiveAndBelow (x, image.getWidth()) || ! juce::isPositiveAndBelow (y, image.getHeight()))
        return juce::Colours::transparentBlack;
    return image.getPixelAt (x, y);
}

ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int channelTolerance)
{
    ImageDifference result;
    // Two invalid images never count as the same size.
    result.sameSize = actual.isValid() && expected.isValid() && actual.getBounds() == expected.getBounds();
    // The comparison spans the larger extent of the two images. For example, 10x10 against 12x8
    // covers 12x10, which is 120 pixels.
    const int width = std::max (actual.getWidth(), expected.getWidth());
    const int height = std::max (actual.getHeight(), expected.getHeight());
    result.totalPixels = width * height;
    // The diff is at least 1x1, so it stays a valid image to save even when both inputs are empty.
    result.diff = juce::Image (juce::Image::ARGB, std::max (1, width), std::max (1, height), true);
    if (width == 0 || height == 0)
        return result;

    // Both images are converted to ARGB so the two BitmapData reads see one format.
    const auto a = actual.convertedToFormat (juce::Image::ARGB);
    const auto e = expected.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData ad (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData ed (e, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dd (result.diff, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool inBoth = x < a.getWidth() && y < a.getHeight() && x < e.getWidth() && y < e.getHeight();
            // A pixel outside either image gets 255, which exceeds any tolerance below 255.
            const int delta = inBoth ? channelDelta (premultipliedAt (ad, x, y), premultipliedAt (ed, x, y)) : 255;
            result.largestChannelDelta = std::max (result.largestChannelDelta, delta);

            juce::Colour shown;
            if (delta > channelTolerance)
            {
                ++result.differingPixels;
                shown = juce::Colours::red;
            }
            else if (delta > 0)
                shown = juce::Colour (0xFFB07800);
            else
                shown = juce::Colour::greyLevel (0.25f * ed.getPixelColour (x, y).getPerceivedBrightness());
            dd.setPixelColour (x, y, shown);
        }
    return result;
}

juce::File paintOutputFolder()
{
    const auto* env = std::getenv ("VELTO_PAINT_OUTPUT");
    // A relative VELTO_PAINT_OUTPUT resolves against the working directory; without it, the folder
    // sits beside the test executable.
    const auto folder = env != nullptr && *env != 0
        ? juce::File::getCurrentWorkingDirectory().getChildFile (env)
        : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("paint-output");
    folder.createDirectory();
    return folder;
}

juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = outputFile (name, ".png");
    savePng (image, file);
    return file;
}

juce::File goldenFile (const juce::String& name)
{
    // VELTO_SOURCE_DIR is fixed at compile time, so goldens are read from the source tree wherever
    // the tests run.
    return juce::File (VELTO_SOURCE_DIR).getChildFile ("tests/goldens").getChildFile (name + ".png");
}

::testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name,
                                          GoldenTolerance tolerance)
{
    const auto golden = goldenFile (name);
    // A requested refresh skips the comparison entirely and passes once the golden has been
    // written.
    if (refreshRequested (name))
    {
        if (! savePng (actual, golden))
            return ::testing::AssertionFailure() << "could not write the golden " << golden.getFullPathName();
        return ::testing::AssertionSuccess() << "golden refreshed: " << golden.getFullPathName();
    }

    const auto actualFile = outputFile (name, ".actual.png");
    const auto diffFile = outputFile (name, ".diff.png");
    // Results from an earlier run are removed so that leftover files always belong to the latest
    // failure.
    actualFile.deleteFile();
    diffFile.deleteFile();

    // With no golden there is nothing to compare, so only the actual image is written, and the
    // message names the variable setting that accepts it.
    if (! golden.existsAsFile())
    {
        savePng (actual, actualFile);
        return ::testing::AssertionFailure()
               << "no golden " << golden.getFullPathName() << "; the actual image is "
               << actualFile.getFullPathName() << " (VELTO_UPDATE_GOLDENS=" << name << " takes it)";
    }

    const auto expected = juce::ImageFileFormat::loadFrom (golden);
    if (! expected.isValid())
        return ::testing::AssertionFailure() << "unreadable golden " << golden.getFullPathName();

    const auto difference = compareImages (actual, expected, tolerance.channel);
    // For example, a 200x100 image has 20000 pixels; the default share of 0.002 allows 40 of them
    // to differ. The max guards against a zero total.
    const double share = (double) difference.differingPixels / (double) std::max (1, difference.totalPixels);
    // A size mismatch fails even when the differing share is within bounds.
    if (difference.sameSize && share <= tolerance.share)
        return ::testing::AssertionSuccess();

    savePng (actual, actualFile);
    savePng (difference.diff, diffFile);
    auto failure = ::testing::AssertionFailure() << "image differs from " << golden.getFullPathName() << ": ";
    if (! difference.sameSize)
        failure << actual.getWidth() << "x" << actual.getHeight() << " against " << expected.getWidth() << "x"
                << expected.getHeight() << ", ";
    return failure << difference.differingPixels << " of " << difference.totalPixels
                   << " pixels beyond " << tolerance.channel << " per channel (allowed share " << tolerance.share
                   << "), largest delta " << difference.largestChannelDelta << "; actual "
                   << actualFile.getFullPathName() << ", diff " << diffFile.getFullPathName();
}
} // namespace velto::test
