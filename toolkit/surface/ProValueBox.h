#pragma once

#include "toolkit/ui/ValueBox.h"

namespace oruvan::surface
{
// The editor's value box: the kit box with the number and its dimmed unit drawn as a group,
// optionally framed, and typed entry on double-click. Typing commits on Return (one host
// gesture, clamped to the slider's range, through the slider's own text-to-value function) and
// cancels on Escape or focus loss; the text editor is removed only once the message loop has
// moved on, never inside its own callback.
class ProValueBox : public oruvan::ui::ValueBox, public juce::SettableTooltipClient
{
public:
    ProValueBox (juce::Slider& slider, juce::String suffix, bool framed);
    ~ProValueBox() override;

    // What a number box lets the user type.
    static const juce::String numberCharacters;
    // A frequency box also takes "k" (3k reads as 3000 when the owner's text-to-value function
    // understands it).
    static const juce::String frequencyCharacters;

    // The characters the typing editor accepts; the owner knows what its text-to-value reads.
    void setAllowedCharacters (juce::String characters) { allowedCharacters = std::move (characters); }
    const juce::String& getAllowedCharacters() const noexcept { return allowedCharacters; }

    void setAlignRight (bool shouldAlignRight);
    void setAccent (juce::Colour colour) { accent = colour; }

    // The slider's value text without the unit.
    juce::String valueText() const;

    void beginTyping();
    void finishTyping (bool commit);
    bool isTyping() const noexcept { return editor != nullptr; }
    // The typing editor while it exists (for the owner's focus handling and for tests).
    juce::TextEditor* getTypingEditor() const noexcept { return editor.get(); }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int maxTypedCharacters = 12;

private:
    juce::String suffix;
    bool framed;
    bool finishing = false;
    bool alignRight = false;
    juce::Colour accent { 0xFFF0A63C };
    juce::String allowedCharacters { numberCharacters };
    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProValueBox)
};
} // namespace oruvan::surface
