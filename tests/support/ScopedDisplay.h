#pragma once

// A display the framework's desktop knows of while this lives. Headless the desktop has none,
// and a popup menu opened inside a parent component (which needs no native window) still asks
// for the display to place itself on. Only for components inside a parent: nothing here makes
// native windows possible.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velto::test
{
class ScopedDisplay
{
public:
    explicit ScopedDisplay (juce::Rectangle<int> area = { 0, 0, 1440, 900 })
    {
        juce::Displays::Display display;
        display.totalArea = display.userArea = area;
        display.isMain = true;
        display.scale = 1.0;
        displays().add (display);
    }
    ~ScopedDisplay() { displays().removeLast(); }

private:
    static juce::Array<juce::Displays::Display>& displays()
    {
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
    }

    ScopedDisplay (const ScopedDisplay&) = delete;
    ScopedDisplay& operator= (const ScopedDisplay&) = delete;
};
} // namespace velto::test
