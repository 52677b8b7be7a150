#pragma once

// The product's surfaces: a fixed grain texture and the titled panel plate every section of the
// editor sits on.

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::surface
{
// 128 x 128 ARGB noise, the same in every run: one juce::Random seeded 24301 draws v row by row;
// v < 0.5 gives white at alpha v x 0.5, otherwise black at alpha (v - 0.5) x 0.9. Built on first use.
const juce::Image& grainImage();

// Fills `path` with the grain tiled from the context's origin at `opacity`, and leaves that fill
// as the context's current fill: set a colour again before drawing anything else.
void fillGrain (juce::Graphics& g, const juce::Path& path, float opacity);

// Draws `title` in the header-text colour, sansFont(12) tracked 2.8, left-aligned and vertically
// centred in `area`; returns its tracked width.
float drawPanelTitle (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

// A dark rounded plate (corner 7) with a drop shadow, a vertical gradient, grain, an outline,
// a top highlight and a bottom shade; a header rule headerHeight below the top when the plate is
// taller than headerHeight + 4 (pass 1000 for a plate without one); the title and, after a gap of
// 12, the dimmer subtitle, both centred in the header band.
void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, int headerHeight, const juce::String& title,
                const juce::String& subtitle);
} // namespace oruvan::surface
