#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::surface
{
// A segmented control with one tooltip per segment, chosen by the mouse's x.
template <typename ControlType>
class SegmentTips : public ControlType, public juce::TooltipClient
{
public:
    using ControlType::ControlType;

    juce::StringArray tips;

    // The tip for a mouse x in the control's coordinates.
    juce::String tipAt (float x) const
    {
        const auto width = this->getWidth();
        if (tips.isEmpty() || width <= 0)
            return {};
        const auto i = (tips.size() * juce::roundToInt (x)) / width;
        return tips[juce::jlimit (0, tips.size() - 1, i)];
    }

    juce::String getTooltip() override
    {
        return tipAt (this->getMouseXYRelative().toFloat().x);
    }
};
} // namespace oruvan::surface
