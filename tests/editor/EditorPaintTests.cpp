/*
 * Tests the editor's background renderer and takes whole-editor snapshots. The background is built
 * by free functions: one sizes the image for a pixel scale, one decides when a cached image must
 * be rebuilt, one reads the scale from a graphics context, and render paints the backdrop, the
 * plates and the display well. The render is checked by comparing pixel brightness at chosen
 * points, not against a golden. The snapshot test paints a full editor with the MATCH strip closed
 * and then open, compares each with its golden, and probes live marks in the picture.
 */
#include <gtest/gtest.h>
#include "editor/EditorBackground.h"
#include "editor/StageModel.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/Audio.h"
#include "tests/support/PaintFixture.h"

using namespace velto::test;
namespace bg = velto::background;

namespace
{
// Brightness of a pixel, 0..255.
int lumaAt (const juce::Image& image, int x, int y)
{
    const auto c = pixelAt (image, x, y);
    // Weights red, green and blue 3:6:1 in integer maths, so white reads (765 + 1530 + 255) / 10 =
    // 255.
    return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10;
}
} // namespace

TEST (EditorBackground, ImageSizeAndRebuildsByPixelScale)
{
    // The image is the 1180 x 766 design size times the pixel scale.
    EXPECT_EQ (bg::imageBounds (1.0f), juce::Rectangle<int> (0, 0, 1180, 766));
    EXPECT_EQ (bg::imageBounds (2.0f), juce::Rectangle<int> (0, 0, 2360, 1532));
    const juce::Image some (juce::Image::ARGB, 4, 4, true);
    // An empty image always needs a rebuild. A scale change of 0.005 does not trigger one, but a
    // change from 2 to 1.5 does.
    EXPECT_TRUE (bg::needsRebuild ({}, 0.0f, 1.0f));
    EXPECT_FALSE (bg::needsRebuild (some, 2.0f, 2.005f));
    EXPECT_TRUE (bg::needsRebuild (some, 2.0f, 1.5f));

    // A context drawing at half size still counts as scale 1.
    juce::Image half (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (half);
    g.addTransform (juce::AffineTransform::scale (0.5f));
    // A context scaled by 0.5 reads as 1, so the scale is not taken below 1. The combined 0.5 * 6
    // reads as 3.
    EXPECT_EQ (bg::pixelScale (g), 1.0f);
    g.addTransform (juce::AffineTransform::scale (6.0f));
    EXPECT_FLOAT_EQ (bg::pixelScale (g), 3.0f);
}

TEST (EditorBackground, DrawerPointerUnderTheOpenTile)
{
    const juce::Rectangle<int> chainPlate (16, 444, 1148, 74);
    struct Case { int section; juce::Rectangle<int> tile; float cx; juce::uint32 colour; };
    // Tiles step 191 units apart from x 24. The pointer centre is at the tile's x plus 88, which
    // is half of 177 rounded down: 24 + 88 = 112 and 979 + 88 = 1067.
    const Case cases[] {
        { 0, { 24, 452, 177, 58 }, 112.0f, 0x80C9CED6 },                           // two stages: grey
        { 5, { 24 + 955, 452, 177, 58 }, 1067.0f, 0x80B9A5F6 },                    // FX colour at half
        { 1, { 24 + 191, 452, 177, 58 }, 24 + 191 + 88.0f, 0x80F0A63C },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section);
        const auto p = bg::drawerPointer (c.tile, chainPlate);
        const auto b = p.getBounds();
        EXPECT_FLOAT_EQ (b.getCentreX(), c.cx);
        // The pointer spans 517.5 to 524.5, starting half a unit above the chain plate's bottom
        // edge at 518.
        EXPECT_FLOAT_EQ (b.getY(), 517.5f);
        EXPECT_FLOAT_EQ (b.getBottom(), 524.5f);
        EXPECT_FLOAT_EQ (b.getWidth(), 14.0f);
        EXPECT_EQ (bg::drawerPointerColour (c.section).getARGB(), c.colour);
    }
}

TEST (EditorBackground, BackdropPlatesAndWell)
{
    // The rectangles are the analyser plate, display area, chain plate, output plate and drawer,
    // the same ones the layout test pins.
    const auto image = bg::render (1.0f, { 16, 72, 1148, 356 }, { 32, 120, 1116, 292 }, { 16, 444, 1148, 74 },
                                   { 832, 534, 332, 216 }, { 16, 534, 800, 216 });
    ASSERT_EQ (image.getWidth(), 1180);
    // Opaque everywhere; the backdrop is darker at the corners than at the centre.
    EXPECT_EQ (pixelAt (image, 0, 0).getAlpha(), 255);
    EXPECT_EQ (pixelAt (image, 1179, 765).getAlpha(), 255);
    // Compares a pixel near the bottom-left corner with one near the middle of the image.
    EXPECT_LT (lumaAt (image, 2, 764), lumaAt (image, 590, 436));
    // The well is darker than the plate around it; the plate is lighter than the backdrop.
    EXPECT_LT (lumaAt (image, 500, 300), lumaAt (image, 24, 300));
    EXPECT_GT (lumaAt (image, 24, 300), lumaAt (image, 8, 300));
    // The drawer's plate is cut at its right edge: the gap to the output plate is backdrop.
    EXPECT_LT (lumaAt (image, 824, 650), lumaAt (image, 810, 650));
}

TEST (EditorBackground, RebuildAtTheLargestSizeStaysBounded)
{
    // The rebuild time is only recorded and printed, never asserted. At scale 4 the size is 1180 *
    // 4 by 766 * 4.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto image = bg::render (4.0f, { 16, 72, 1148, 356 }, { 32, 120, 1116, 292 }, { 16, 444, 1148, 74 },
                                   { 832, 534, 332, 216 }, { 16, 534, 800, 216 });
    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (image.getWidth(), 4720);
    EXPECT_EQ (image.getHeight(), 3064);
    RecordProperty ("rebuild_ms", juce::String (ms, 1).toStdString());
    std::cout << "background rebuild at 4720 x 3064: " << juce::String (ms, 1) << " ms\n";
}

TEST (EditorSnapshot, WholeEditorAtTheDesignSize)
{
    ScopedConfigFolder config;
    for (bool matchOpen : { false, true })
    {
        SCOPED_TRACE (matchOpen ? "MATCH open" : "MATCH closed");
        // A fresh processor is made for each pass, so the mode set in the MATCH pass does not
        // carry over.
        auto p = makeProcessor (2, 48000.0);
        if (matchOpen)
            p->apvts.getParameter ("mode")->setValueNotifyingHost (1.0f);
        OpenEditor editor (*p);
        ASSERT_EQ (editor->getWidth(), 1180);
        editor.tick (40);
        const auto image = paintComponent (*editor);
        ASSERT_EQ (image.getWidth(), 1180);
        ASSERT_EQ (image.getHeight(), 766);
        EXPECT_TRUE (matchesGolden (image, matchOpen ? "editor/editor-match" : "editor/editor"));

        // Live marks: the drawer pointer under the open SCULPT tile in its accent, the
        // "AMOUNT" caption only with the strip open.
        const auto tile = editor->moduleStrip.tiles[1]->getBounds() + editor->moduleStrip.getPosition();
        // Samples the centre of the SCULPT tile at y 520, inside the pointer's 517.5 to 524.5
        // span.
        const auto pointer = pixelAt (image, tile.getX() + tile.getWidth() / 2, 520);
        EXPECT_LT (pointer.getRed(), 60);
        // With the strip closed, matchLabelArea is empty, so the rectangle the caption takes when
        // open is probed instead.
        const auto caption = image.getClippedImage (editor->matchLabelArea.isEmpty() ? juce::Rectangle<int> (904, 370, 48, 38)
                                                                                      : editor->matchLabelArea);
        int bright = 0;
        for (int y = 0; y < caption.getHeight(); ++y)
            for (int x = 0; x < caption.getWidth(); ++x)
                bright += lumaAt (caption, x, y) > 70 ? 1 : 0;
        // Any pixel brighter than 70 counts as caption ink. There must be some with MATCH open and
        // none with it closed.
        EXPECT_EQ (bright > 0, matchOpen);
    }
}
