#pragma once

// The house look-and-feel: a dark palette on the framework's stock pieces (popup menus, tooltips,
// alert windows, labels, text buttons, plain sliders and combo boxes). The product's own widgets
// paint themselves and do not go through it.
//
// Two forms. OruvanLookAndFeel (OruvanLookAndFeel::Bare{}) only sets the 22 house colours. The
// default form also holds a share of one process-wide colours-only instance that is the desktop's
// default look-and-feel while any default-form instance lives, so windows the framework opens on
// its own (menus, tooltips, alerts) wear the house style too. When the last default-form instance
// goes, open menus are dismissed and the desktop falls back to the framework's own default.
// Message thread only.

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

class OruvanLookAndFeel : public juce::LookAndFeel_V4
{
public:
    struct Bare {};
    class HouseDefault;

    explicit OruvanLookAndFeel (Bare);
    OruvanLookAndFeel();
    ~OruvanLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // A plain slider whose properties hold "bipolar" draws its value arc from the middle of its
    // range, one holding "inverseArc" from the end; only the keys' presence counts.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    std::shared_ptr<HouseDefault> house;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OruvanLookAndFeel)
};

// The shared desktop default. get() returns the live instance, or makes and installs a new one.
class OruvanLookAndFeel::HouseDefault
{
    struct Token {};

public:
    static std::shared_ptr<HouseDefault> get();

    explicit HouseDefault (Token);
    ~HouseDefault();

    OruvanLookAndFeel houseLookAndFeel { Bare {} };

    JUCE_DECLARE_NON_COPYABLE (HouseDefault)
};
