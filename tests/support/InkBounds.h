#pragma once

// Where a painted image holds ink, for placement tests of text and shapes.

#include <juce_graphics/juce_graphics.h>

namespace velto::test
{
// The smallest rectangle holding every pixel whose alpha is at least minAlpha within `area`
// (the whole image when empty); an empty rectangle when there is none.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::uint8 minAlpha = 128,
                                juce::Rectangle<int> area = {});
} // namespace velto::test
