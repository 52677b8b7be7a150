#pragma once

// Small tools for the analyser plate's tests: synthetic mouse events and a count of the change
// gestures a host would see.

#include <map>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velto::test
{
// A mouse event on `c` at local (x, y), pressed at `down` (the same point when not given).
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, juce::Point<float> down = { -1.0e6f, -1.0e6f }, int clicks = 1)
{
    const juce::Point<float> at (x, y);
    const auto pressed = down.x < -1.0e5f ? at : down;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), pressed, juce::Time::getCurrentTime(), clicks, pressed != at);
}

// Counts begin and end gestures per parameter ID.
struct GestureTally : juce::AudioProcessorListener
{
    explicit GestureTally (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureTally() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return param != nullptr ? param->getParameterID() : juce::String();
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[idOf (index)]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[idOf (index)]; }

    int totalBegins() const
    {
        int n = 0;
        for (auto& [id, count] : begins)
            n += count;
        return n;
    }

    juce::AudioProcessor& processor;
    std::map<juce::String, int> begins, ends;
};
} // namespace velto::test
