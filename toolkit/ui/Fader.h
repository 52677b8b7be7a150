#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::ui
{
// Horizontal fader with a filled track from zero to the value and an optional scale of marks;
// laid out for a height of 24. With centre zero set, a range such as -60..+12 puts 0 in the
// middle with each half linear.
class Fader : public juce::Slider
{
public:
    Fader (juce::Colour colour, juce::Array<float> marks);

    void setCentreZero (bool shouldCentreZero);
    bool isCentreZero() const noexcept { return centreZero; }
    // Whether the centre-zero mapping is in force for the current range.
    bool usesCentreZeroMapping() const;

    // The x of a value along the track (10 to width - 10).
    float xForValue (double value);

    void paint (juce::Graphics&) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    bool centreZero = false;
    juce::Colour colour;
    juce::Array<float> marks;
};

// A number text that begins with a sign and has no digit but 0 loses its sign ("-0.0" reads 0.0).
juce::String stripSignOfZero (const juce::String& text);
// A gain as a signed number with one decimal and no unit: "+" above 0.05, "-" below, none at zero.
juce::String signedDbText (double value);
} // namespace oruvan::ui
