/*
 * Shows a slider's value as mono text with a dimmer unit, and on double-click swaps in a
 * TextEditor for typing a new value. beginTyping builds the editor only when none exists. Return
 * commits, while Escape or losing focus cancels. finishTyping sets finishing, so further calls do
 * nothing until the asynchronous step deletes the editor and clears the flag. While the editor
 * exists, paint draws only the frame.
 */
#include "toolkit/surface/ProValueBox.h"

#include "toolkit/ui/SliderValues.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace oruvan::surface
{
const juce::String ProValueBox::numberCharacters { "0123456789.,-+" };
const juce::String ProValueBox::frequencyCharacters { "0123456789.,-+kK" };

ProValueBox::ProValueBox (juce::Slider& s, juce::String unit, bool isFramed)
    : oruvan::ui::ValueBox (s), suffix (std::move (unit)), framed (isFramed)
{
    // The slider it mirrors is the accessible control.
    setAccessible (false);
}

ProValueBox::~ProValueBox()
{
    editor.reset();
}

void ProValueBox::setAlignRight (bool shouldAlignRight)
{
    alignRight = shouldAlignRight;
    // A repaint is needed because the text's x position depends on the alignment.
    repaint();
}

juce::String ProValueBox::valueText() const
{
    // The slider's own text function is used. If the text ends with the unit, compared
    // case-insensitively, the unit and any spaces before it are dropped: "-3.0 dB" with suffix
    // "dB" becomes "-3.0".
    auto text = slider.getTextFromValue (slider.getValue());
    if (suffix.isNotEmpty() && text.endsWithIgnoreCase (suffix))
        text = text.dropLastCharacters (suffix.length()).trimEnd();
    return text;
}

void ProValueBox::mouseDoubleClick (const juce::MouseEvent&)
{
    beginTyping();
}

void ProValueBox::beginTyping()
{
    // A second double-click while typing leaves the open editor as it is.
    if (editor != nullptr)
        return;

    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (oruvan::ui::monoFont (12.0f));
    editor->setJustification (juce::Justification::centred);
    editor->setIndents (2, 3);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF0E1114));
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xFFC9CED6));
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFC9CED6));
    editor->setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    editor->setColour (juce::TextEditor::outlineColourId, accent.withAlpha ((juce::uint8) 0xCC));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    editor->setInputRestrictions (maxTypedCharacters, allowedCharacters);
    // The editor starts with the unit-less value, fully selected below, so typing replaces it.
    editor->setText (valueText(), false);
    editor->onReturnKey = [this] { finishTyping (true); };
    editor->onEscapeKey = [this] { finishTyping (false); };
    editor->onFocusLost = [this] { finishTyping (false); };

    addAndMakeVisible (*editor);
    editor->setBounds (getLocalBounds());
    editor->selectAll();
    // With keyboard focus taken, a click elsewhere triggers onFocusLost and cancels.
    editor->grabKeyboardFocus();
    repaint();
}

void ProValueBox::finishTyping (bool commit)
{
    if (editor == nullptr || finishing)
        return;
    finishing = true;

    if (commit)
    {
        // A comma is accepted as the decimal point, so "1,5" is read as "1.5".
        const auto text = editor->getText().replaceCharacter (',', '.').trim();
        // Text without a digit, such as "" or "-", commits nothing.
        if (text.containsAnyOf ("0123456789"))
        {
            // The typed value is clamped to the slider's range: typing 99 on a slider with maximum
            // 24 gives 24.
            const auto value = juce::jlimit (slider.getMinimum(), slider.getMaximum(), slider.getValueFromText (text));
            // The value is set only when its legalValue differs from the current value, so
            // retyping the shown value sends nothing.
            if (oruvan::ui::legalValue (slider, value) != slider.getValue())
            {
                // Wrapping the change in a drag notification brackets it as one gesture for
                // anything listening to the slider's drag start and end.
                juce::Slider::ScopedDragNotification gesture (slider);
                slider.setValue (value, juce::sendNotificationSync);
            }
        }
    }

    // The editor may be inside its own key or focus callback: remove it once that has returned.
    juce::MessageManager::callAsync ([box = juce::WeakReference<ProValueBox> (this)] {
        // The weak reference goes null if the box is deleted before the queued call runs.
        if (box == nullptr)
            return;
        box->editor.reset();
        box->finishing = false;
        box->repaint();
    });
}

void ProValueBox::resized()
{
    // Keeps an open editor covering the whole box.
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void ProValueBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (framed)
    {
        g.setColour (juce::Colour (0xFF0E1114));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
        g.setColour (juce::Colour (0xFF0A0C0F));
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);
        g.setColour (juce::Colour (0xBF000000));
        g.drawLine (4.0f, 1.5f, w - 4.0f, 1.5f, 2.0f);
    }

    if (editor != nullptr)
        return;

    const auto text = valueText();
    // Texts such as "Off" carry no unit.
    const bool showUnit = suffix.isNotEmpty() && text.containsAnyOf ("0123456789");
    const auto valueFont = oruvan::ui::monoFont (12.0f);
    const auto unitFont = oruvan::ui::monoFont (9.0f);
    const auto tw = oruvan::ui::trackedWidth (valueFont, text, 0.0f);
    const auto uw = showUnit ? oruvan::ui::trackedWidth (unitFont, suffix, 0.0f) + 4.0f : 0.0f;

    // A framed box centres the value and unit together. Otherwise they are pushed right or left:
    // with width 62, tw 30 and uw 14, right alignment gives x 18.
    const auto x = framed ? w * 0.5f - (tw + uw) * 0.5f : (alignRight ? w - tw - uw : 0.0f);

    g.setColour (juce::Colour (0xFFC9CED6));
    g.setFont (valueFont);
    // The box is 2 px wider than the measured text so the last glyph is not clipped.
    g.drawText (text, juce::Rectangle<float> (x, 0.0f, tw + 2.0f, h), juce::Justification::centredLeft, false);

    if (showUnit)
    {
        g.setColour (juce::Colour (0xFF6D7683));
        g.setFont (unitFont);
        // The unit starts 4 px after the value and sits 1 px lower.
        g.drawText (suffix, juce::Rectangle<float> (x + tw + 4.0f, 1.0f, uw, h), juce::Justification::centredLeft, false);
    }
}
} // namespace oruvan::surface
