/*
 * Draws the shared look of the editor's sections. It provides a fixed noise texture built once and
 * cached, a tracked panel title, and the rounded plate. The plate layers, in this order, a shadow,
 * a gradient, grain, an outline, edge lines, a header rule and the titles. drawPlate calls
 * fillGrain and drawPanelTitle, and places the subtitle using the width that drawPanelTitle
 * returns. These functions change the context's colour, font and fill and do not restore them.
 */
#include "toolkit/surface/Plate.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::surface
{
namespace
{
constexpr int grainSize = 128;
constexpr juce::int64 grainSeed = 24301;
constexpr float plateCorner = 7.0f;
constexpr float titleTracking = 2.8f, subtitleTracking = 1.4f;
constexpr float titleInset = 16.0f, subtitleGap = 12.0f;

juce::Image makeGrain()
{
    // true clears the image to transparent before the pixel loop.
    juce::Image image (juce::Image::ARGB, grainSize, grainSize, true);
    juce::Random random (grainSeed);
    for (int y = 0; y < grainSize; ++y)
        for (int x = 0; x < grainSize; ++x)
        {
            // v = 0.4 gives white at alpha 0.2, and v = 0.9 gives black at alpha 0.36. White never
            // passes 0.25 and black never passes 0.45.
            const float v = random.nextFloat();
            image.setPixelAt (x, y, v < 0.5f ? juce::Colours::white.withAlpha (v * 0.5f)
                                             : juce::Colours::black.withAlpha ((v - 0.5f) * 0.9f));
        }
    return image;
}

void line (juce::Graphics& g, juce::uint32 argb, float x1, float y1, float x2, float y2, float thickness)
{
    g.setColour (juce::Colour (argb));
    g.drawLine (x1, y1, x2, y2, thickness);
}
} // namespace

const juce::Image& grainImage()
{
    // A function-local static is built on the first call, and C++ makes that first build
    // thread-safe.
    static const juce::Image image = makeGrain();
    return image;
}

void fillGrain (juce::Graphics& g, const juce::Path& path, float opacity)
{
    // The identity transform anchors the tiling at the context's origin, so neighbouring plates
    // share one continuous grain.
    juce::FillType grain (grainImage(), juce::AffineTransform());
    grain.setOpacity (opacity);
    g.setFillType (grain);
    g.fillPath (path);
}

float drawPanelTitle (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    g.setColour (juce::Colour (palette::textHeader));
    g.setFont (ui::sansFont (12.0f));
    // The width is measured first so the draw box can be sized from it. The 4 extra pixels keep
    // the last tracked glyph from being clipped, and the box width is clamped at zero.
    const float width = ui::trackedWidth (g.getCurrentFont(), title, titleTracking);
    ui::drawTracked (g, title, { area.getX(), area.getY(), std::max (0.0f, width + 4.0f), area.getHeight() },
                     juce::Justification::centredLeft, titleTracking);
    return width;
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, int headerHeight, const juce::String& title,
                const juce::String& subtitle)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    juce::Path plate;
    plate.addRoundedRectangle (r, plateCorner);

    // The shadow is drawn before the fill, so it shows only outside the plate.
    juce::DropShadow (juce::Colour (0x99000000), 8, { 0, 3 }).drawForPath (g, plate);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF252A31), x, y, juce::Colour (0xFF1B1F25), x, y + h,
                                             false));
    g.fillPath (plate);
    // fillGrain leaves the grain as the current fill, so the next step must set a colour again.
    fillGrain (g, plate, 0.1f);

    g.setColour (juce::Colour (0xFF101317));
    g.drawRoundedRectangle (r.reduced (0.5f), plateCorner, 1.0f);   // reduced() stops at an empty size

    // The highlight and shade are inset by 7, the corner radius, so they stay on the straight
    // edges.
    line (g, 0x17FFFFFF, x + 7.0f, y + 1.2f, x + w - 7.0f, y + 1.2f, 1.2f);
    line (g, 0x80000000, x + 7.0f, y + h - 0.8f, x + w - 7.0f, y + h - 0.8f, 1.0f);

    // With headerHeight 40 the rule appears only on plates taller than 44.
    if (h > (float) headerHeight + 4.0f)
    {
        // The 0.5 offset centres the one-pixel line on a pixel row, keeping it crisp.
        const float hy = y + (float) headerHeight + 0.5f;
        line (g, 0xFF08090B, x, hy, x + w, hy, 1.0f);
        line (g, 0x12FFFFFF, x, hy + 1.0f, x + w, hy + 1.0f, 1.0f);
    }

    const float band = (float) headerHeight;
    // The title area is inset by 16 on both sides.
    const float titleWidth = drawPanelTitle (g, { x + titleInset, y, w - 2.0f * titleInset, band }, title);

    if (subtitle.isNotEmpty())
    {
        g.setColour (juce::Colour (palette::textDim));
        g.setFont (ui::sansFont (9.0f));
        // The subtitle starts 12 after the title's measured end. Its width is clamped at zero when
        // that start passes the right inset.
        const float sx = x + titleInset + titleWidth + subtitleGap;
        ui::drawTracked (g, subtitle, { sx, y, std::max (0.0f, x + w - titleInset - sx), band },
                         juce::Justification::centredLeft, subtitleTracking);
    }
}
} // namespace oruvan::surface
