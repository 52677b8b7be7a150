#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class AdaptEngine;

// The LISTEN pill on the analyser plate: starts a listening pass of the adaptation engine, shows
// its progress and outcome, and two status lines beside it. Polls the engine's atomics at 30 Hz.
class ListenButton : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::Timer
{
public:
    static constexpr float pillWidth = 138.0f;
    static constexpr float pillHeight = 28.0f;

    explicit ListenButton (AdaptEngine&);
    ~ListenButton() override;

    // The millisecond clock: the engine's, so that progress and the pass share one time line.
    std::function<juce::uint32()> clock;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The two status lines for the engine's state now.
    struct Status
    {
        juce::String line1, line2;
        juce::Colour colour1;
    };
    Status status() const;
    // Listening progress, 0..1 (0 when the engine is not listening).
    float progress() const;

    float pillTop() const noexcept { return ((float) getHeight() - pillHeight) * 0.5f; }

    int lastState = 0;
    bool lastNoVoice = false;
    juce::uint32 flashStartMs = 0;
    float glow = 0.0f;
    // Repaints the last tick asked for (tests count them).
    int repaintsRequested = 0;

private:
    AdaptEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenButton)
};
