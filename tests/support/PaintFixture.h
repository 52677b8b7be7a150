#pragma once

// Seeing what we paint, with no display: components and drawing functions painted into images,
// pixels read back, and whole images compared with committed golden PNGs.
//
// The test runner's main() holds a ScopedJuceInitialiser_GUI, so components, fonts and images
// work headless (with DISPLAY unset the framework finds no X server and carries on).
//
// Goldens live in tests/goldens/<name>.png (a name may hold folders: "toolkit/plate"). On a
// mismatch, or a missing golden, the actual image and a diff image are written to the paint
// output folder (build/paint-output/<name>.actual.png and <name>.diff.png; VELTO_PAINT_OUTPUT
// chooses another folder). To take new goldens on purpose, run the tests with
// VELTO_UPDATE_GOLDENS=1 (every golden compared) or a wildcard ("toolkit/*"), then look at the
// new PNGs before committing them.
//
// Text in the system's sans face (DejaVu here: popup menus, combo boxes, tooltips) differs
// between machines: keep it out of golden images, or test such items with pixel probes.

#include <functional>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velto::test
{
// Paints `component` with its children into a new ARGB image of its size times `scale`, over
// `background` (transparent by default).
juce::Image paintComponent (juce::Component& component, float scale = 1.0f,
                            juce::Colour background = juce::Colours::transparentBlack);

// Paints with `paint` into a new ARGB image of width x height, filled with `background` first.
juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                        juce::Colour background = juce::Colours::transparentBlack);

// The pixel's colour, not premultiplied; transparent black outside the image.
juce::Colour pixelAt (const juce::Image& image, int x, int y);

// How far an image may stray from its golden: a pixel differs when any channel (alpha, red, green,
// blue, premultiplied) is more than `channel` apart; the images match while at most `share` of
// the pixels differ.
struct GoldenTolerance
{
    int channel = 8;
    double share = 0.002;
};

struct ImageDifference
{
    bool sameSize = false;
    int differingPixels = 0;     // beyond the channel tolerance
    int totalPixels = 0;
    int largestChannelDelta = 0;
    juce::Image diff;            // differing pixels red, smaller deltas amber, the rest a dim copy
};

ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int channelTolerance);

// Where tests write the images they produce (created on first use).
juce::File paintOutputFolder();
// Writes `image` as <paint output>/<name>.png and returns the file; for images to look at.
juce::File writePng (const juce::Image& image, const juce::String& name);

// tests/goldens/<name>.png in the source tree.
juce::File goldenFile (const juce::String& name);

// Compares `actual` with the golden `name`; use as EXPECT_TRUE (matchesGolden (image, "toolkit/plate")).
::testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name,
                                          GoldenTolerance tolerance = {});
} // namespace velto::test
