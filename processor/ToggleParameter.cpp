/*
 * Implements the on/off switch parameter: the value sits in an atomic clamped to 0..1, and both
 * text directions treat 0.5 and above as on.
 */
#include "processor/ToggleParameter.h"

namespace oruvan
{
ToggleParameter::ToggleParameter (const juce::String& parameterID, const juce::String& name)
    : juce::RangedAudioParameter (juce::ParameterID { parameterID, 1 }, name)
{
}

ToggleParameter::~ToggleParameter() = default;

float ToggleParameter::getValue() const { return value.load(); }

// Host values outside 0..1 never reach the atomic. For example, 1.3 stores 1 and -0.2 stores 0.
void ToggleParameter::setValue (float newValue) { value.store (juce::jlimit (0.0f, 1.0f, newValue)); }

float ToggleParameter::getDefaultValue() const { return defaultValue; }

juce::String ToggleParameter::getText (float v, int) const { return v >= 0.5f ? "On" : "Off"; }

float ToggleParameter::getValueForText (const juce::String& text) const
{
    // Only the exact word "on", in any case, short-cuts to 1. "off" and other words parse as 0,
    // while "0.7" gives 1.
    if (text.equalsIgnoreCase ("on"))
        return 1.0f;
    // The number at the start of the text, 0 when there is none.
    return text.getDoubleValue() >= 0.5 ? 1.0f : 0.0f;
}
} // namespace oruvan
