#pragma once

#include "toolkit/ui/SliderValues.h"

namespace oruvan::surface
{
// A slider whose user actions reach the host as one gesture each, and only when they change the
// value:
// - Alt-click (Option on a Mac) returns it to its double-click value, like the double-click;
// - the drag gesture opens with the first movement, not with the press, so a click, or each
//   click of a double-click, sends nothing of its own;
// - a reset of a slider already at its reset value sends nothing.
template <typename SliderType>
class AltReset : public SliderType
{
public:
    using SliderType::SliderType;

    // True when the event asks for the Alt-click reset and the slider offers one.
    static bool wantsReset (const juce::Slider& slider, const juce::MouseEvent& e)
    {
        return e.mods.isAltDown() && slider.isDoubleClickReturnEnabled();
    }

    // Sets the slider to its double-click value as one gesture, or does nothing when it is there.
    static void resetToDefault (juce::Slider& slider)
    {
        const auto target = slider.getDoubleClickReturnValue();
        if (target < slider.getMinimum() || target > slider.getMaximum() || oruvan::ui::legalValue (slider, target) == slider.getValue())
            return;
        juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (target, juce::sendNotificationSync);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        pressPending = false;
        if (! this->isEnabled())
            return;
        if (wantsReset (*this, e))
        {
            resetToDefault (*this);
            return;
        }
        if (e.mods.isPopupMenu())
        {
            SliderType::mouseDown (e);
            return;
        }
        pressPending = true;
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (pressPending)
        {
            pressPending = false;
            // The framework slider opens its gesture on the press; hand it the press now.
            SliderType::mouseDown (e.withNewPosition (e.mouseDownPosition));
        }
        SliderType::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        pressPending = false;
        SliderType::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent&) override
    {
        if (this->isEnabled() && this->isDoubleClickReturnEnabled())
            resetToDefault (*this);
    }

private:
    bool pressPending = false;
};
} // namespace oruvan::surface
