/*
 * Paints the editor's fixed backdrop into an image at the screen's pixel scale, and draws the few
 * marks that change over it on each repaint. render draws in design units under a scale transform:
 * a radial base gradient, grain, a vignette, then the analyzer, chain, output and drawer plates,
 * with a dark well for the display. pixelScale, needsRebuild and imageBounds decide when that
 * image is rebuilt and at what size. paintLive draws the latency readout, a groove before the
 * meters, an optional AMOUNT label and the pointer to the open drawer.
 */
#include "editor/EditorBackground.h"

#include "editor/EditorLayout.h"
#include "editor/StageModel.h"
#include "toolkit/surface/Plate.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace velto::background
{
namespace
{
constexpr juce::uint32 dimText = 0xFF6D7683, mainText = 0xFFC9CED6;

void drawWell (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colour (0xFF0B0D10));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colour (0xFF07080A));
    // The outline is inset by half a pixel so a 1-px stroke lands on whole pixels, and jmax keeps
    // its size from going negative when the area is under 1 px.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);
    g.setColour (juce::Colour (0xCC000000));
    // The line starts and ends 5 px in from each side, matching the corner radius, so it stays
    // inside the rounded top edge.
    g.drawLine (r.getX() + 5.0f, r.getY() + 1.5f, r.getRight() - 5.0f, r.getY() + 1.5f, 2.0f);
}
} // namespace

float pixelScale (juce::Graphics& g)
{
    // The scale never drops below 1, so a reported 0.5 still renders at design resolution.
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

bool needsRebuild (const juce::Image& current, float currentScale, float newScale)
{
    // A change of 0.01 or less keeps the old image: going from 1.0 to 1.005 does not rebuild, but
    // going to 1.25 does.
    return current.isNull() || std::abs (newScale - currentScale) > 0.01f;
}

juce::Rectangle<int> imageBounds (float scale)
{
    return { juce::roundToInt (EditorLayout::designWidth * scale), juce::roundToInt (EditorLayout::designHeight * scale) };
}

juce::Image render (float scale, juce::Rectangle<int> analyzerPlate, juce::Rectangle<int> displayArea,
                    juce::Rectangle<int> chainPlate, juce::Rectangle<int> outputPlate, juce::Rectangle<int> drawer)
{
    const auto size = imageBounds (scale);
    // The final true clears the image to transparent before anything is drawn.
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (image);
    // Everything below uses design coordinates, and this transform maps them to image pixels.
    g.addTransform (juce::AffineTransform::scale (scale));

    const juce::Rectangle<float> all (0.0f, 0.0f, (float) EditorLayout::designWidth, (float) EditorLayout::designHeight);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF191D23), 590.0f, 291.08f, juce::Colour (0xFF0B0D10), 0.0f, 766.0f, true));
    g.fillRect (all);

    juce::Path whole;
    whole.addRectangle (all);
    oruvan::surface::fillGrain (g, whole, 0.06f);

    juce::ColourGradient vignette (juce::Colours::transparentBlack, 590.0f, 344.7f, juce::Colour (0x59000000), 0.0f, 0.0f, true);
    // This extra stop keeps the inner 60 % of the radius clear, so only the outer band darkens,
    // reaching alpha 0x59 at the corner.
    vignette.addColour (0.6, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillRect (all);

    oruvan::surface::drawPlate (g, analyzerPlate.toFloat(), 40, "ANALYZER", {});
    drawWell (g, displayArea);
    oruvan::surface::drawPlate (g, chainPlate.toFloat(), 1000, {}, {});
    oruvan::surface::drawPlate (g, outputPlate.toFloat(), 40, {}, {});
    {
        // The drawer's plate is cut at its own edges, shadow included.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (drawer);
        oruvan::surface::drawPlate (g, drawer.toFloat(), 40, {}, {});
    }
    return image;
}

juce::Path drawerPointer (juce::Rectangle<int> openTile, juce::Rectangle<int> chainPlate)
{
    // Integer halving puts the tip on a whole pixel. The triangle is 14 px wide and 7 px deep, and
    // its base sits half a pixel above the chain plate's bottom edge.
    const float cx = (float) (openTile.getX() + openTile.getWidth() / 2);
    const float yb = (float) chainPlate.getBottom() - 0.5f;
    juce::Path p;
    p.addTriangle (cx - 7.0f, yb, cx + 7.0f, yb, cx, yb + 7.0f);
    return p;
}

juce::Colour drawerPointerColour (int openSection)
{
    // An out-of-range section is clamped to the nearest valid one. A section with a single stage
    // takes that stage's colour, and any other section takes mainText, both at alpha 0x80.
    const auto& spec = sectionSpec (juce::jlimit (0, numSections - 1, openSection));
    if (spec.stages.size() == 1)
        return stageColour (spec.stages.front().stage).withAlpha ((juce::uint8) 0x80);
    return juce::Colour (0x80C9CED6);
}

void paintLive (juce::Graphics& g, const LiveMarks& m)
{
    // The latency label, value and unit are placed leftwards from 16 px inside the analyzer
    // plate's right edge, in a 40-px row along its top.
    const float r = (float) m.analyzerPlate.getRight() - 16.0f;
    const float t = (float) m.analyzerPlate.getY();
    g.setColour (juce::Colour (dimText));
    g.setFont (oruvan::ui::sansFont (9.0f));
    oruvan::ui::drawTracked (g, "LATENCY", { r - 258.0f, t, 64.0f, 40.0f }, juce::Justification::centredLeft, 1.6f);
    g.setColour (juce::Colour (mainText));
    g.setFont (oruvan::ui::monoFont (12.0f));
    g.drawText (m.latencyText, juce::Rectangle<float> (r - 226.0f, t, 48.0f, 40.0f), juce::Justification::centredRight, false);
    g.setColour (juce::Colour (dimText));
    g.setFont (oruvan::ui::monoFont (9.0f));
    g.drawText ("ms", juce::Rectangle<float> (r - 174.0f, t + 1.0f, 18.0f, 40.0f), juce::Justification::centredLeft, false);

    const float x = (float) m.metersLeft - 12.5f;
    const float top = (float) m.displayArea.getY() + 12.0f, bottom = (float) m.spectrumBottom - 12.0f;
    // The dark line and the faint light line one pixel to its right form a groove. It sits 12.5 px
    // left of the meters and is shortened by 12 px at each end.
    g.setColour (juce::Colour (0xFF08090B));
    g.drawLine (x, top, x, bottom, 1.0f);
    g.setColour (juce::Colour (0x12FFFFFF));
    g.drawLine (x + 1.0f, top, x + 1.0f, bottom, 1.0f);

    if (m.showAmount)
    {
        g.setColour (juce::Colour (dimText));
        g.setFont (oruvan::ui::sansFont (9.0f));
        oruvan::ui::drawTracked (g, "AMOUNT", m.matchLabelArea.toFloat(), juce::Justification::centredLeft, 1.4f);
    }

    const auto pointer = drawerPointer (m.openTile, m.chainPlate);
    g.setColour (juce::Colour (0xFF1B1F25));
    // The pointer is filled first, then outlined in the section colour with mitered joins.
    g.fillPath (pointer);
    g.setColour (drawerPointerColour (m.openSection));
    g.strokePath (pointer, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace velto::background
