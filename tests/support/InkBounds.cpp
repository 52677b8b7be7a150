/*
 * Scans every pixel of the clipped area once, widening inclusive minimum and maximum corners
 * around each pixel at or above the alpha threshold.
 */
#include "tests/support/InkBounds.h"
#include <climits>

namespace velto::test
{
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::uint8 minAlpha, juce::Rectangle<int> area)
{
    area = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // The sentinels survive only when nothing matched. Ink at the single pixel (3, 5) gives {3, 5,
    // 1, 1}, since the maxima are inclusive.
    if (left > right)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}
} // namespace velto::test
