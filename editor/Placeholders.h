#pragma once

// Stand-ins for the views that are still being built: each holds its place in the layout and
// draws a faint frame with its name, so the frame around them is whole and can be tested. A real
// view replaces its stand-in member by member.

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velto
{
class PlaceholderView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PlaceholderView (const juce::String& name);
    void paint (juce::Graphics&) override;
};

} // namespace velto
