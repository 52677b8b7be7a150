#pragma once

// Letter-spaced ("tracked") text, set one character at a time: the tracking replaces kerning.

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::ui
{
// Width of `text` in `font` with `tracking` extra units between characters: each character's own
// advance (a space included) plus tracking x (characters - 1). Empty text is 0 wide.
float trackedWidth (const juce::Font& font, const juce::String& text, float tracking);

// Draws `text` tracked, in the context's current font and colour, placed in `area` by
// `justification`: horizontally left, centred or right (wider text overhangs; nothing is clipped
// or shortened), vertically top, bottom or centred (the default). The baseline and each
// character's x are rounded to whole units; the unrounded x carries on. Empty text draws nothing.
void drawTracked (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, float tracking);

// Strokes a circular arc with a soft halo: the colour at alpha 0x33 five units wider underneath,
// then the colour itself `thickness` wide, with round caps. Angles in radians, 0 at twelve o'clock,
// clockwise; angles closer than 0.0001 draw nothing.
void glowArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
              float thickness, juce::Colour colour);
} // namespace oruvan::ui
