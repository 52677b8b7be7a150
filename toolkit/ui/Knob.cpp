/*
 * Paints the rotary knob's face: eleven scale ticks, a dark track, a glowing value arc, a shaded
 * cap and a pointer. The constructor sets the slider's rotary range to match the drawn angles.
 * Angles here run from twelve o'clock, clockwise, and pointOnCircle and tickAngle share that
 * convention. valueAngle turns the slider's proportion into such an angle, and arcStartAngle
 * chooses where the value arc begins.
 */
#include "toolkit/ui/Knob.h"

#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::ui
{
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

juce::Point<float> pointOnCircle (juce::Point<float> c, float r, float theta)
{
    // x takes the sine and y the negative cosine, so theta 0 points straight up and positive
    // angles turn clockwise in screen coordinates.
    return { c.x + r * std::sin (theta), c.y - r * std::cos (theta) };
}

void addCentredArc (juce::Path& path, juce::Point<float> c, float r, float from, float to)
{
    // Passing true starts a new sub-path instead of joining the path's last point.
    path.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
}

float tickAngle (int index)
{
    // Tick 0 falls at -3pi/4, tick 5 at the top and tick 10 at +3pi/4.
    return Knob::startAngle + (float) index * (Knob::sweep / 10.0f);
}

Knob::Knob (juce::Colour accentColour) : accent (accentColour)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // pi * 1.25 to pi * 2.75 is the span startAngle..-startAngle shifted by 2pi, so the slider's
    // angles agree with the painted ones; true stops dragging at the ends.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // A vertical drag of 190 pixels covers the whole range.
    setMouseDragSensitivity (190);
}

void Knob::setBipolar (bool shouldBeBipolar)
{
    // An unchanged setting returns early, so it causes no repaint.
    if (bipolar == shouldBeBipolar)
        return;
    bipolar = shouldBeBipolar;
    repaint();
}

float Knob::valueAngle()
{
    // An empty or inverted range reads as proportion 0. Below 0 the pointer holds at the start,
    // and above 1 it holds at the end.
    const auto p = getMaximum() > getMinimum() ? valueToProportionOfLength (getValue()) : 0.0;
    if (p < 0.0)
        return startAngle;
    return startAngle + sweep * (float) juce::jmin (p, 1.0);
}

float Knob::arcStartAngle() const noexcept
{
    return bipolar ? 0.0f : startAngle;
}

void Knob::paint (juce::Graphics& g)
{
    const juce::Point<float> c (getWidth() * 0.5f, getHeight() * 0.5f);
    const auto a = valueAngle();
    const auto s = arcStartAngle();

    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i % 5 == 0;
        const auto theta = tickAngle (i);
        g.setColour (juce::Colour (major ? 0xFF3D4550 : 0xFF2E343C));
        g.drawLine ({ pointOnCircle (c, major ? 44.5f : 46.0f, theta), pointOnCircle (c, 49.5f, theta) }, 1.0f);
    }

    juce::Path track;
    addCentredArc (track, c, 33.0f, startAngle, -startAngle);
    g.setColour (juce::Colour (0xFF262C34));
    g.strokePath (track, roundStroke (4.5f));

    // The arc always runs from the smaller angle to the larger, so a bipolar value left of the top
    // draws from the value up to 0.
    if (std::abs (a - s) > minimumArc)
        glowArc (g, c, 33.0f, juce::jmin (a, s), juce::jmax (a, s), 4.5f, accent);

    g.setColour (juce::Colour (0x11000000));
    // Five stacked translucent discs, offset 3 units down, build a soft shadow under the cap.
    for (auto d : { 69.0f, 65.6f, 62.2f, 58.8f, 55.4f })
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre ({ c.x, c.y + 3.0f }));

    const auto cap = juce::Rectangle<float> (52.0f, 52.0f).withCentre (c);
    juce::ColourGradient capFill (juce::Colour (0xFF2B313A), c.x, c.y - 26.0f, juce::Colour (0xFF1C2027), c.x, c.y + 26.0f, false);
    capFill.addColour (0.55, juce::Colour (0xFF242931));
    g.setGradientFill (capFill);
    g.fillEllipse (cap);
    g.setColour (juce::Colour (0xFF0E1114));
    g.drawEllipse (cap, 1.0f);

    juce::Path highlight;
    // A faint arc of ±2.2 rad over the cap's top edge gives it a highlight.
    addCentredArc (highlight, c, 25.0f, -2.2f, 2.2f);
    g.setColour (juce::Colour (0x0EFFFFFF));
    g.strokePath (highlight, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (accent);
    // The pointer runs from radius 11 to radius 22 along the value angle.
    g.drawLine ({ pointOnCircle (c, 11.0f, a), pointOnCircle (c, 22.0f, a) }, 3.0f);
}
} // namespace oruvan::ui
