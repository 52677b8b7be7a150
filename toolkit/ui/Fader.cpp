/*
 * Draws a horizontal fader whose fill runs from zero, or the nearest range end, to the value, with
 * labelled scale marks. It can optionally map a lopsided range so that 0 sits in the middle. The
 * two proportion overrides change how the slider itself converts between drag position and value.
 * xForValue uses the same mapping for drawing, so marks, fill and thumb line up with where the
 * mouse lands. The free functions format gain text.
 */
#include "toolkit/ui/Fader.h"

#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::ui
{
juce::String stripSignOfZero (const juce::String& text)
{
    // The sign may be an ASCII plus, a hyphen-minus or the Unicode minus sign U+2212.
    const auto first = text[0];
    if (first != '+' && first != '-' && first != (juce::juce_wchar) 0x2212)
        return text;
    // The sign is kept unless the text has a 0 and no other digit: "-0.0" becomes "0.0", while
    // "-0.5" and a text with no zero at all keep their sign.
    if (! text.containsChar ('0') || text.containsAnyOf ("123456789"))
        return text;
    return text.substring (1);
}

juce::String signedDbText (double value)
{
    // Examples: 3.24 gives "+3.2", and -0.04 formats as "-0.0", which is then stripped to "0.0".
    return stripSignOfZero ((value > 0.05 ? "+" : "") + juce::String (value, 1));
}

Fader::Fader (juce::Colour fill, juce::Array<float> scaleMarks) : colour (fill), marks (std::move (scaleMarks))
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

void Fader::setCentreZero (bool shouldCentreZero)
{
    centreZero = shouldCentreZero;
    repaint();
}

bool Fader::usesCentreZeroMapping() const
{
    // A symmetric range already has 0 in the middle.
    const auto low = getMinimum(), high = getMaximum();
    // Example: -60..+12 uses the mapping; -12..+12 and any range that does not span 0 use the
    // plain slider mapping.
    return centreZero && low < 0.0 && high > 0.0 && low != -high;
}

double Fader::valueToProportionOfLength (double value)
{
    if (! usesCentreZeroMapping())
        return juce::jlimit (0.0, 1.0, juce::Slider::valueToProportionOfLength (value));
    // Example with -60..+12: -30 maps to 0.5 - 0.5 * (-30) / (-60) = 0.25, and +6 maps to 0.5 +
    // 0.5 * 6 / 12 = 0.75.
    const auto p = value >= 0.0 ? 0.5 + 0.5 * value / getMaximum() : 0.5 - 0.5 * value / getMinimum();
    return juce::jlimit (0.0, 1.0, p);
}

double Fader::proportionOfLengthToValue (double proportion)
{
    if (! usesCentreZeroMapping())
        return juce::Slider::proportionOfLengthToValue (proportion);
    // Inverse of the mapping above: 0.25 gives (1 - 0.5) * (-60) = -30, and 0.75 gives (1.5 - 1) *
    // 12 = 6.
    return proportion < 0.5 ? (1.0 - 2.0 * proportion) * getMinimum() : (2.0 * proportion - 1.0) * getMaximum();
}

float Fader::xForValue (double u)
{
    // The track is inset 10 units on each side, so tw is its drawable length.
    const auto tw = (double) getWidth() - 20.0;
    const auto low = getMinimum(), high = getMaximum();
    if (usesCentreZeroMapping())
        return (float) (10.0 + tw * valueToProportionOfLength (u));
    // The divisor is held at 1 or more, so an empty range never divides by zero.
    return (float) (10.0 + tw * (u - low) / juce::jmax (1.0, high - low));
}

void Fader::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto tw = w - 20.0f;
    // Zero is clamped into the range, so for a range of 20..100 the fill starts at 20.
    const auto x0 = xForValue (juce::jlimit (getMinimum(), getMaximum(), 0.0));
    const auto xv = xForValue (getValue());

    g.setFont (monoFont (8.0f));
    for (const auto m : marks)
    {
        const auto xm = xForValue (m);
        // The zero mark is drawn longer and brighter than the others.
        const bool zero = std::abs (m) < 0.001f;
        g.setColour (juce::Colour (zero ? 0xFF5A6472 : 0xFF2E343C));
        g.drawLine (xm, 18.0f, xm, zero ? 22.0f : 20.0f, 1.0f);
        const auto n = juce::String ((int) std::abs (m));
        // Labels show the whole-number magnitude; negatives use the minus sign U+2212 rather than
        // a hyphen.
        const auto label = m > 0.0f ? "+" + n : (m < 0.0f ? juce::String::charToString (0x2212) + n : juce::String ("0"));
        // The 30-wide label box is centred on its mark, then pushed back so it stays between 0 and
        // w.
        const auto lx = xm - 15.0f < 0.0f ? 0.0f : juce::jmin (w - 30.0f, xm - 15.0f);
        g.setColour (juce::Colour (zero ? 0xFF98A2B0 : 0xFF5F6874));
        g.drawText (label, juce::Rectangle<float> (lx, 23.0f, 30.0f, 10.0f), juce::Justification::centred, false);
    }

    g.setColour (juce::Colour (0xFF101317));
    g.fillRoundedRectangle (10.0f, 7.0f, tw, 9.0f, 4.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path inside;
        inside.addRoundedRectangle (11.0f, 8.0f, juce::jmax (0.0f, w - 22.0f), 7.0f, 3.0f);
        // Clipping to the track's inside keeps the fill from spilling past its rounded ends.
        g.reduceClipRegion (inside);
        g.setColour (colour.withAlpha ((juce::uint8) 0x57));
        g.fillRect (juce::jmin (x0, xv), 8.0f, std::abs (xv - x0), 7.0f);
    }

    g.setColour (juce::Colour (0xFF0C0F12));
    g.drawRoundedRectangle (10.5f, 7.5f, juce::jmax (0.0f, w - 21.0f), 8.0f, 3.5f, 1.0f);

    g.setColour (juce::Colour (0x66C9CED6));
    g.drawLine (x0, 8.0f, x0, 15.0f, 1.0f);

    // The thumb's shadow is the same shape, drawn 2 units lower.
    g.setColour (juce::Colour (0x57000000));
    g.fillRoundedRectangle (xv - 7.5f, 3.0f, 15.0f, 21.0f, 3.0f);

    juce::ColourGradient thumb (juce::Colour (0xFF39414C), xv, 1.0f, juce::Colour (0xFF20252C), xv, 22.0f, false);
    thumb.addColour (0.5, juce::Colour (0xFF2C323B));
    g.setGradientFill (thumb);
    g.fillRoundedRectangle (xv - 7.5f, 1.0f, 15.0f, 21.0f, 3.0f);

    g.setColour (juce::Colour (0xFF0D1013));
    g.drawRoundedRectangle (xv - 7.0f, 1.5f, 14.0f, 20.0f, 2.5f, 1.0f);

    g.setColour (colour);
    g.drawLine (xv, 5.0f, xv, 18.0f, 2.0f);
}
} // namespace oruvan::ui
