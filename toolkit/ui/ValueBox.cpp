/*
 * Lets a text readout drive a slider by vertical drag. The box listens to the slider and repaints
 * on every change, so its text follows its own drags and any other edit. Each drag is measured
 * from the value at the press. A drag notification is held only from the first move that changes
 * the value until the release.
 */
#include "toolkit/ui/ValueBox.h"

#include "toolkit/ui/SliderValues.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::ui
{
ValueBox::ValueBox (juce::Slider& s) : slider (s)
{
    slider.addListener (this);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ValueBox::~ValueBox()
{
    // Any open gesture is ended before the box stops listening, so a box destroyed mid-drag still
    // closes it.
    dragNotification.reset();
    slider.removeListener (this);
}

void ValueBox::setBoxed (bool shouldBeBoxed)
{
    boxed = shouldBeBoxed;
    repaint();
}

void ValueBox::setJustification (juce::Justification j)
{
    justification = j;
    repaint();
}

void ValueBox::mouseDown (const juce::MouseEvent&)
{
    dragStartValue = slider.getValue();
    dragNotification.reset();   // a press whose release never arrived
}

void ValueBox::mouseDrag (const juce::MouseEvent& e)
{
    const auto pixels = e.mods.isShiftDown() ? fineDragPixels : dragPixels;
    // Counts whole pixels from the press point. Dragging up gives a negative count and raises the
    // value: 95 pixels up without Shift adds 0.5 to the starting proportion.
    const auto moved = (double) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Working in proportions of length follows any skew the slider has. The clamp holds drags past
    // either end at that limit.
    const auto p = juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (dragStartValue) - moved / pixels);
    const auto value = slider.proportionOfLengthToValue (p);

    // Before a gesture opens, a move that lands on the current value after interval and range are
    // applied is ignored. Once the gesture is open, every move is sent.
    if (dragNotification == nullptr && legalValue (slider, value) == slider.getValue())
        return;
    if (dragNotification == nullptr)
        dragNotification = std::make_unique<juce::Slider::ScopedDragNotification> (slider);
    slider.setValue (value, juce::sendNotificationSync);
}

void ValueBox::mouseUp (const juce::MouseEvent&)
{
    dragNotification.reset();
}

void ValueBox::sliderValueChanged (juce::Slider*)
{
    repaint();
}

void ValueBox::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (boxed)
    {
        g.setColour (juce::Colour (0xFF101317));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (juce::Colour (0xFF2E343C));
        // Reduced by half a unit, but never by more than half the size, so very small bounds do
        // not turn negative.
        g.drawRoundedRectangle (bounds.reduced (juce::jmin (0.5f, bounds.getWidth() * 0.5f), juce::jmin (0.5f, bounds.getHeight() * 0.5f)), 4.0f, 1.0f);
    }
    g.setColour (juce::Colour (0xFFC9CED6));
    g.setFont (monoFont (boxed ? 12.0f : 11.0f));
    g.drawText (slider.getTextFromValue (slider.getValue()), bounds, justification, false);
}
} // namespace oruvan::ui
