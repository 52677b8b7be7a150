#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace oruvan::ui
{
// The value a slider takes when set to value (its interval and range applied), so a control can
// tell beforehand whether setting it changes anything and open no host gesture when it does not.
inline double legalValue (const juce::Slider& slider, double value)
{
    const auto low = slider.getMinimum();
    if (const auto interval = slider.getInterval(); interval > 0.0)
        value = low + interval * std::floor ((value - low) / interval + 0.5);
    return juce::jlimit (low, slider.getMaximum(), value);
}
} // namespace oruvan::ui
