#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace oruvan::surface
{
// The header strip across the top of the editor: the maker's mark, the product's title and
// subtitle, the preset field (previous, name, next), the maker's name, the A and B compare
// buttons, help and power. It knows nothing of the processor: clicks leave through the callbacks
// and the owner writes the shown state back into the buttons. Below a certain width (828 for
// "VELTO" / "VOCAL CHAIN & SHAPER") it drops the subtitle and the maker's name and narrows.
class ProTopBar : public juce::Component
{
public:
    class BarButton : public juce::Button
    {
    public:
        enum class Kind
        {
            compare = 0,
            help = 1,
            arrow = 2,
            preset = 3,
            power = 4
        };

        BarButton (const juce::String& text, Kind kind);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        const Kind kind;
    };

    ProTopBar (juce::String title, juce::String subtitle);

    std::function<void()> onPrev, onNext, onPresetMenu, onHelp;
    std::function<void (int)> onAB;        // 0 = A, 1 = B
    std::function<void (bool)> onPower;    // the new power state, true = on

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isCompact() const noexcept { return ! showSubtitle; }
    bool isMakerShown() const noexcept { return showMaker; }
    juce::Rectangle<int> getPresetArea() const noexcept { return presetArea; }
    float getLogoX() const noexcept { return logoX; }
    float getTitleX() const noexcept { return titleX; }

    static const juce::String makerName;

private:
    void placeRightButtons (int powerInset, int powerWidth, int buttonWidth);

    bool showMaker = false;
    const juce::String title, subtitle;
    float logoX = 16.0f, titleX = 56.0f;
    bool showSubtitle = true;

public:
    BarButton prevButton, presetButton, nextButton, aButton, bButton, helpButton, powerButton;

private:
    juce::Rectangle<int> presetArea;
};
} // namespace oruvan::surface
