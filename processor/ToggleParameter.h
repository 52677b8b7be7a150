#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace oruvan
{
// An on/off switch that hosts see as a continuous 0..1 value, so automation lanes can draw it
// freely; the plug-in reads "on" from 0.5 up.
class ToggleParameter : public juce::RangedAudioParameter
{
public:
    ToggleParameter (const juce::String& parameterID, const juce::String& name);
    ~ToggleParameter() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getText (float v, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    std::atomic<float> value { 0.0f };
    float defaultValue = 0.0f;
};
} // namespace oruvan
