#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::ui
{
// The choices of a parameter side by side (or stacked), one selected by a click. The selection
// follows the parameter; a click on another segment sets the parameter as one host gesture, and
// the selection moves when that change comes back.
class SegmentedControl : public juce::Component
{
public:
    SegmentedControl (juce::RangedAudioParameter& parameter, juce::StringArray labels, juce::Colour colour);

    void setVertical (bool shouldBeVertical);
    bool isVertical() const noexcept { return vertical; }
    int getSelected() const noexcept { return selected; }
    int getNumSegments() const noexcept { return labels.size(); }

    // The segment under a position along the control's axis (x, or y when vertical); -1 when
    // there are no segments.
    int segmentAt (float position) const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void parameterChanged (float plainValue);

    juce::RangedAudioParameter& parameter;
    juce::StringArray labels;
    juce::Colour colour;
    int selected = 0;
    bool vertical = false;
    juce::ParameterAttachment attachment;
};
} // namespace oruvan::ui
