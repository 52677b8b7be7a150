/*
 * Sets text one character at a time with a fixed extra gap between characters, and strokes haloed
 * arcs. trackedWidth adds up the characters' own widths plus the gaps. drawTracked uses that total
 * to place the run, then advances by the same per-character width plus the gap, so measuring and
 * drawing agree.
 */
#include "toolkit/ui/TrackedText.h"

namespace oruvan::ui
{
namespace
{
float characterWidth (const juce::Font& font, juce::juce_wchar c)
{
    // Measures a string of one character, the same way drawTracked advances, so the summed width
    // matches what is drawn.
    return font.getStringWidthFloat (juce::String::charToString (c));
}
} // namespace

float trackedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    float width = 0.0f;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        width += characterWidth (font, p.getAndAdvance());
    // There is no gap after the last character. Widths 6 and 7 with tracking 2 give 15.
    return count == 0 ? 0.0f : width + tracking * (float) (count - 1);
}

void drawTracked (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, float tracking)
{
    if (text.isEmpty())
        return;

    // The caller must set the font on the context first, because measuring and drawing both use
    // it.
    const auto font = g.getCurrentFont();
    const float width = trackedWidth (font, text, tracking);

    float x = area.getX();
    // Centred takes precedence over right. Any other flag starts the text at the left edge.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() * 0.5f - width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;

    const float ascent = font.getAscent(), descent = font.getDescent();
    float baseline;
    // For centred text, an area at y 0 that is 20 high, with ascent 9 and descent 3, gives
    // baseline 13. The glyphs then span 4 to 16 around the middle.
    if (justification.testFlags (juce::Justification::top))
        baseline = area.getY() + ascent;
    else if (justification.testFlags (juce::Justification::bottom))
        baseline = area.getBottom() - descent;
    else
        baseline = area.getY() + area.getHeight() * 0.5f + (ascent - descent) * 0.5f;
    const int baselineY = juce::roundToInt (baseline);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        g.drawSingleLineText (juce::String::charToString (c), juce::roundToInt (x), baselineY,
                              juce::Justification::left);
        // x carries the unrounded advance, so rounding each drawing position never adds up along
        // the line.
        x += characterWidth (font, c) + tracking;
    }
}

void glowArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
              float thickness, juce::Colour colour)
{
    if (std::abs (toAngle - fromAngle) < 0.0001f)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    const auto stroke = [&] (float width)
    {
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
    };
    // The wide translucent halo is drawn first so the full-colour stroke lies on top of it.
    g.setColour (colour.withAlpha ((juce::uint8) 0x33));
    stroke (thickness + 5.0f);
    g.setColour (colour);
    stroke (thickness);
}
} // namespace oruvan::ui
