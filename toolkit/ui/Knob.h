#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::ui
{
// Rotary knob: a slider swept 270 degrees through the top and dragged vertically. It paints its
// own face; the radii are fixed design units, so a knob wants about 100 x 100.
class Knob : public juce::Slider
{
public:
    explicit Knob (juce::Colour accent);

    // A bipolar knob draws its value arc from the top (the range's middle) instead of the start.
    void setBipolar (bool shouldBeBipolar);
    bool isBipolar() const noexcept { return bipolar; }
    juce::Colour getAccent() const noexcept { return accent; }

    // Pointer angle for the current value in radians, 0 at twelve o'clock, clockwise: -3pi/4 at
    // or below the range's start, +3pi/4 at or above its end.
    float valueAngle();
    // Where the value arc starts: the top for a bipolar knob, the scale's start otherwise.
    float arcStartAngle() const noexcept;

    void paint (juce::Graphics&) override;

    static constexpr float startAngle = -2.3561945f;   // -3pi/4
    static constexpr float sweep = 4.712389f;          // 3pi/2
    // An arc shorter than this is not drawn (a knob resting on its origin shows no sliver).
    static constexpr float minimumArc = 0.004f;

private:
    juce::Colour accent;
    bool bipolar = false;
};

// The point at radius r on angle theta (0 at twelve o'clock, clockwise) around c.
juce::Point<float> pointOnCircle (juce::Point<float> c, float r, float theta);

// Adds an arc of radius r about c from one angle to another as a new sub-path.
void addCentredArc (juce::Path& path, juce::Point<float> c, float r, float from, float to);

// A stroke with curved joints and rounded ends, the knobs' and meters' usual line.
juce::PathStrokeType roundStroke (float width);

// The eleven scale ticks shared by both knob faces: ticks 0, 5 and 10 are major.
float tickAngle (int index);
} // namespace oruvan::ui
