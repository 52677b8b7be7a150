#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::ui
{
// A framed, letter-spaced text button whose on state lights in the colours of its role.
class LedButton : public juce::Button
{
public:
    enum class Role
    {
        accent = 0,    // amber
        warning = 1,   // red text on a faint red fill
        engaged = 2,   // green: the stage panels' switches
        limit = 3,     // amber, as the accent
        clip = 4       // dark text on solid red
    };

    struct Colours
    {
        juce::Colour text, frame, fill;   // fill is transparent when nothing is filled
    };

    LedButton (const juce::String& text, Role role, float fontSize, float tracking, float cornerSize);

    Role getRole() const noexcept { return role; }
    // The colours the button draws with in a given state.
    static Colours coloursFor (Role role, bool on, bool highlightedOrDown);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Role role;
    float fontSize, tracking, cornerSize;
};
} // namespace oruvan::ui
