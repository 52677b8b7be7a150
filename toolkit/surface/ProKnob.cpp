/*
 * Paints the editor's knob face over the kit Knob's value and angle logic. From back to front it
 * draws the well, its rim, the scale ticks, the track and value arc, the cap socket, a stacked
 * shadow, the cap with sheen and grain, and the pointer. All geometry is in fixed pixels around
 * the component centre, so the well is 95.4 px across whatever the bounds. The constructor sets
 * only interaction.
 */
#include "toolkit/surface/ProKnob.h"

#include "toolkit/surface/Plate.h"

namespace oruvan::surface
{
using oruvan::ui::addCentredArc;
using oruvan::ui::pointOnCircle;
using oruvan::ui::roundStroke;

ProKnob::ProKnob (juce::Colour accentColour) : AltReset<oruvan::ui::Knob> (accentColour)
{
    setWantsKeyboardFocus (false);
    // Velocity mode starts off. Holding Shift swaps a drag into velocity mode at sensitivity 0.25,
    // threshold 1 and offset 0.
    setVelocityModeParameters (0.25, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    setVelocityBasedMode (false);
}

void ProKnob::paint (juce::Graphics& g)
{
    const juce::Point<float> c (getWidth() * 0.5f, getHeight() * 0.5f);
    const auto a = valueAngle();
    const auto s = arcStartAngle();
    const auto accent = getAccent();
    // Returns a square of the given diameter centred on the point, ready for the ellipse calls.
    const auto circle = [] (float diameter, juce::Point<float> centre) {
        return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
    };
    const juce::PathStrokeType hairline (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    // Well.
    juce::ColourGradient well (juce::Colour (0xFF0C0E12), c.x, c.y - 4.0f, juce::Colour (0xFF20252C), c.x + 47.7f, c.y, true);
    well.addColour (0.78, juce::Colour (0xFF121519));
    g.setGradientFill (well);
    g.fillEllipse (circle (95.4f, c));

    juce::Path rim;
    addCentredArc (rim, c, 47.7f, 1.745f, 4.538f);
    g.setColour (juce::Colour (0x0DFFFFFF));
    g.strokePath (rim, hairline);

    // Scale ticks.
    for (int i = 0; i <= 10; ++i)
    {
        // i runs from 0 to 10, giving eleven ticks. Only 0, 5 and 10 are major: these start
        // further in (40.05 against 41.4) and are drawn thicker.
        const bool major = i % 5 == 0;
        const auto theta = oruvan::ui::tickAngle (i);
        g.setColour (juce::Colour (major ? 0xFF5D6775 : 0xFF3B434E));
        g.drawLine ({ pointOnCircle (c, major ? 40.05f : 41.4f, theta), pointOnCircle (c, 44.55f, theta) }, major ? 1.4f : 1.0f);
    }

    // Track, then the value with its halo.
    juce::Path track;
    // The track is symmetric, running from startAngle to its negation.
    addCentredArc (track, c, 33.0f, startAngle, -startAngle);
    g.setColour (juce::Colour (0xFF2B323B));
    g.strokePath (track, roundStroke (4.5f));

    // The value arc is skipped when it would be shorter than minimumArc, so no stray dot shows at
    // zero travel.
    if (std::abs (a - s) > minimumArc)
    {
        juce::Path arc;
        // The arc takes min and max of the two angles, so it always runs in increasing angle on
        // whichever side of the start the value lies.
        addCentredArc (arc, c, 33.0f, juce::jmin (a, s), juce::jmax (a, s));
        // A translucent 7.5-wide stroke under the 4.5-wide one makes the halo.
        g.setColour (accent.withAlpha ((juce::uint8) 0x1F));
        g.strokePath (arc, roundStroke (7.5f));
        g.setColour (accent);
        g.strokePath (arc, roundStroke (4.5f));
    }

    // Cap socket.
    juce::ColourGradient socket (juce::Colour (0xFF14171B), c.x, c.y - 6.0f, juce::Colour (0xFF07080A), c.x + 29.5f, c.y, true);
    g.setGradientFill (socket);
    g.fillEllipse (circle (59.0f, c));
    g.setColour (juce::Colour (0x0BFFFFFF));
    g.drawEllipse (circle (59.0f, c), 1.0f);

    // Cap shadow.
    g.setColour (juce::Colour (0x11000000));
    // These five translucent ellipses sit 2.5 px below centre. Their alphas add up, so the shadow
    // darkens towards the middle.
    for (auto d : { 69.0f, 65.6f, 62.2f, 58.8f, 55.4f })
        g.fillEllipse (circle (d, { c.x, c.y + 2.5f }));

    // Cap, sheen and grain.
    juce::ColourGradient cap (juce::Colour (0xFF363E49), c.x, c.y - 26.0f, juce::Colour (0xFF181B21), c.x, c.y + 26.0f, false);
    cap.addColour (0.55, juce::Colour (0xFF262B33));
    g.setGradientFill (cap);
    g.fillEllipse (circle (52.0f, c));

    juce::ColourGradient sheen (juce::Colour (0x17FFFFFF), c.x, c.y - 19.4f, juce::Colour (0x00FFFFFF), c.x, c.y + 12.0f, true);
    sheen.addColour (0.55, juce::Colour (0x06FFFFFF));
    g.setGradientFill (sheen);
    g.fillEllipse (circle (51.0f, c));

    juce::Path grainArea;
    grainArea.addEllipse (circle (51.0f, c));
    // The grain becomes the current fill here, so the outline below must set a colour first.
    fillGrain (g, grainArea, 0.1f);

    g.setColour (juce::Colour (0xFF0E1114));
    g.drawEllipse (circle (52.0f, c), 1.0f);

    juce::Path capRim;
    addCentredArc (capRim, c, 25.0f, -1.08f, 1.08f);
    g.setColour (juce::Colour (0x29FFFFFF));
    g.strokePath (capRim, hairline);

    // Pointer.
    g.setColour (accent);
    // The pointer runs from radius 13 to 23, inside the cap's 26-pixel radius.
    g.drawLine ({ pointOnCircle (c, 13.0f, a), pointOnCircle (c, 23.0f, a) }, 2.4f);
}
} // namespace oruvan::surface
