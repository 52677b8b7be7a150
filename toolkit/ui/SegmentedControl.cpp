/*
 * Shows a parameter's choices as equal segments along x, or along y when vertical. The attachment
 * carries every parameter change into parameterChanged, which turns the value into a clamped
 * segment index and repaints. mouseDown maps a click to a segment and sends that index back
 * through the attachment, so the selection moves only when the parameter reports the change.
 * segmentAt and paint divide the axis the same way.
 */
#include "toolkit/ui/SegmentedControl.h"

#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::ui
{
SegmentedControl::SegmentedControl (juce::RangedAudioParameter& p, juce::StringArray segmentLabels, juce::Colour fill)
    : parameter (p),
      labels (std::move (segmentLabels)),
      colour (fill),
      attachment (p, [this] (float value) { parameterChanged (value); }, nullptr)
{
    // Runs parameterChanged once with the current value, so the first paint already shows the
    // parameter's choice.
    attachment.sendInitialUpdate();
}

void SegmentedControl::parameterChanged (float plainValue)
{
    // The framework's integer rounding: halves go to the even neighbour.
    selected = juce::jlimit (0, juce::jmax (0, labels.size() - 1), juce::roundToInt (plainValue));
    repaint();
}

void SegmentedControl::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    repaint();
}

int SegmentedControl::segmentAt (float position) const
{
    const auto n = labels.size();
    if (n <= 0)
        return -1;
    const auto size = (float) (vertical ? getHeight() : getWidth());
    // The cast truncates toward zero, and the clamp catches positions outside the control. A width
    // of 300 with three segments maps x 150 to 1 and x 320 to 2.
    const auto i = (int) (position / (size / (float) n));
    return juce::jlimit (0, n - 1, i);
}

void SegmentedControl::mouseDown (const juce::MouseEvent& e)
{
    const auto i = segmentAt (vertical ? e.position.y : e.position.x);
    // A click on the selected segment sends nothing, so it opens no host gesture.
    if (i < 0 || i == selected)
        return;
    attachment.setValueAsCompleteGesture ((float) i);
}

void SegmentedControl::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto count = labels.size();
    // At least 1, so the segment arithmetic never divides by zero.
    const auto n = (float) (count >= 2 ? count : 1);

    g.setColour (juce::Colour (0xFF101317));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setFont (sansFont (9.0f));

    for (int i = 0; i < count; ++i)
    {
        const auto segment = vertical ? juce::Rectangle<float> (0.0f, (float) i * h / n, w, h / n)
                                      : juce::Rectangle<float> ((float) i * w / n, 0.0f, w / n, h);
        const bool isSelected = i == selected;
        if (isSelected)
        {
            // The fill is clipped to the inner rounded outline, so an end segment's square corners
            // stay inside the rounded frame. The saved state restores the clip before the label is
            // drawn.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path inside;
            inside.addRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);
            g.reduceClipRegion (inside);
            g.setColour (colour);
            g.fillRect (segment);
        }

        g.setColour (juce::Colour (isSelected ? 0xFF12151A : 0xFF6D7683));
        drawTracked (g, labels[i], segment, juce::Justification::centred, 0.9f);

        if (i >= 1)
        {
            // Drawn after this segment's fill, so a selected segment shows a divider on both edges.
            g.setColour (juce::Colour (0xFF2E343C));
            if (vertical)
                g.drawLine (1.0f, segment.getY(), w - 1.0f, segment.getY(), 1.0f);
            else
                g.drawLine (segment.getX(), 1.0f, segment.getX(), h - 1.0f, 1.0f);
        }
    }

    // Drawn last, over the fills and the divider ends.
    g.setColour (juce::Colour (0xFF2E343C));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 5.0f, 1.0f);
}
} // namespace oruvan::ui
