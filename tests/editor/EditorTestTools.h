#pragma once

// Synthetic mouse events for the analyser plate's tests.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velto::test
{
// A mouse event on `c` at local (x, y), pressed at `down` (the same point when not given).
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, juce::Point<float> down = { -1.0e6f, -1.0e6f }, int clicks = 1)
{
    const juce::Point<float> at (x, y);
    const auto pressed = down.x < -1.0e5f ? at : down;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), pressed, juce::Time::getCurrentTime(), clicks, pressed != at);
}

} // namespace velto::test
