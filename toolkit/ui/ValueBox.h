#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace oruvan::ui
{
// A numeric readout that mirrors one slider: it shows the slider's value text and changes the
// value by a vertical drag (190 pixels for the whole range, four times finer with Shift). The
// slider is not owned and must outlive the box.
class ValueBox : public juce::Component, public juce::Slider::Listener
{
public:
    explicit ValueBox (juce::Slider&);
    ~ValueBox() override;

    void setBoxed (bool shouldBeBoxed);
    void setJustification (juce::Justification);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override;

    static constexpr double dragPixels = 190.0;
    static constexpr double fineDragPixels = 760.0;

protected:
    juce::Slider& slider;

private:
    bool boxed = true;
    juce::Justification justification { juce::Justification::centred };
    double dragStartValue = 0.0;
    // Open from the first movement that changes the value until the release: one host gesture
    // per drag, none for a click.
    std::unique_ptr<juce::Slider::ScopedDragNotification> dragNotification;
};
} // namespace oruvan::ui
