#pragma once

// What the control tests share: a real processor whose parameters the controls are bound to, the
// way the editor binds them, and the accent the goldens are painted in.

#include "processor/VeltoAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velto::test
{
inline const juce::Colour testAccent { 0xFFF0A63C };

struct BoundProcessor
{
    VeltoAudioProcessor processor;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void set (const juce::String& id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
};
} // namespace velto::test
