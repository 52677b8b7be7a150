#pragma once

// Counts what a host would see of one parameter: change gestures begun and ended, and value
// changes, in order. Listens on the parameter itself, so every path that reaches the host counts.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace velto::test
{
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int begins = 0, ends = 0, changes = 0;
    // "(" for a gesture's begin, "v" for a value change, ")" for its end.
    std::string sequence;

    // True when every begin was followed by its end before the next begin, and every change
    // happened inside a gesture.
    bool wellFormed() const
    {
        bool open = false;
        for (auto c : sequence)
        {
            if (c == '(' && open) return false;
            if (c == ')' && ! open) return false;
            if (c == 'v' && ! open) return false;
            if (c == '(') open = true;
            if (c == ')') open = false;
        }
        return ! open;
    }

    void reset() { begins = ends = changes = 0; sequence.clear(); }

private:
    void parameterValueChanged (int, float) override { ++changes; sequence += 'v'; }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begins : ends)++;
        sequence += starting ? '(' : ')';
    }

    juce::AudioProcessorParameter& parameter;
};
} // namespace velto::test
