/*
 * Paints a toggle button whose look comes from coloursFor alone. The role and the on, hover and
 * press state pick the text, frame and fill colours. paintButton fills the rounded body only while
 * the toggle is on, then draws the frame and the tracked label centred over the whole bounds.
 */
#include "toolkit/ui/LedButton.h"

#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::ui
{
LedButton::LedButton (const juce::String& text, Role r, float size, float letterSpacing, float corner)
    : juce::Button (text), role (r), fontSize (size), tracking (letterSpacing), cornerSize (corner)
{
    // paintButton draws getButtonText, so the label is set from the same string.
    setButtonText (text);
}

LedButton::Colours LedButton::coloursFor (Role role, bool on, bool highlightedOrDown)
{
    // Off ignores the role. Hover and press change only an off button, because the on colours do
    // not depend on them.
    if (! on)
        return highlightedOrDown ? Colours { juce::Colour (0xFFC9CED6), juce::Colour (0xFF3D4551), {} }
                                 : Colours { juce::Colour (0xFF6D7683), juce::Colour (0xFF2E343C), {} };
    switch (role)
    {
        case Role::warning: return { juce::Colour (0xFFFF4530), juce::Colour (0x80FF4530), juce::Colour (0x1AFF4530) };
        case Role::engaged: return { juce::Colour (0xFF57D97A), juce::Colour (0x7357D97A), juce::Colour (0x1757D97A) };
        case Role::clip:    return { juce::Colour (0xFF12151A), juce::Colour (0xFFFF4530), juce::Colour (0xFFFF4530) };
        // Accent, limit and any unlisted role share one set of colours.
        case Role::accent:
        case Role::limit:
        default:            return { juce::Colour (0xFFF0A63C), juce::Colour (0xFFA97728), juce::Colour (0x17F0A63C) };
    }
}

void LedButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool on = getToggleState();
    const auto colours = coloursFor (role, on, highlighted || down);

    if (on)
    {
        g.setColour (colours.fill);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    }
    g.setColour (colours.frame);
    // Inset by half a unit so the one-unit stroke stays inside the bounds: a 40 by 20 button gets
    // a 39 by 19 rectangle at 0.5, 0.5.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), cornerSize, 1.0f);

    g.setColour (colours.text);
    g.setFont (sansFont (fontSize));
    drawTracked (g, getButtonText(), { 0.0f, 0.0f, w, h }, juce::Justification::centred, tracking);
}
} // namespace oruvan::ui
