#pragma once

// The editor's window size: the design size whose aspect ratio the window keeps, the width limits,
// the saved default width, and the width rules built on the usable area of the display the user
// is working on. A plain structure owned and filled by the editor; message thread only.

#include <functional>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan
{
struct WindowSize
{
    // One display as the width rules see it.
    struct Display
    {
        juce::Rectangle<int> totalArea;   // the whole display, in desktop coordinates
        juce::Rectangle<int> userArea;    // the part windows may use (no menu bar, dock or panel)
        bool isMain = false;
    };

    // What the rules read from the machine: its displays and the mouse position.
    struct Screens
    {
        std::vector<Display> displays;
        juce::Point<float> mouse;
    };

    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    };

    juce::Component* target = nullptr;   // the component sized (the editor)
    juce::String prefsName;              // application name of the preferences file
    int baseWidth = 1180, baseHeight = 766;
    int minWidth = 590, maxWidth = 2360;
    int savedWidth = 0;                  // the user's default width; 0 = none
    bool ready = false;                  // set once the editor has applied its first size

    // Where the displays and the mouse come from: the framework's desktop when empty; tests set
    // their own screens here.
    std::function<Screens()> screens;

    // The framework desktop's displays and the mouse position.
    static Screens desktopScreens();

    // The user area of the display under the mouse; else of the display whose centre is nearest
    // (the later one on a tie); else of the main display; with no display at all, maxWidth wide at
    // the design aspect ratio.
    Size usableScreen() const;

    // The largest width whose window, with 118 units to spare for the host's frame, fits the usable
    // area, within [minWidth, maxWidth].
    int fitWidth() const;
    // w within [minWidth, fitWidth()]; minWidth wins when the screen is smaller still.
    int clampWidth (int w) const;
    // About 60 % of the usable area, at 0.7 to 1 times the design size, and not below minWidth.
    int defaultWidth() const;
    // The height that keeps the design aspect ratio.
    int heightFor (int w) const;
    // Resizes the target to w x heightFor (w), keeping its position.
    void applyWidth (int w) const;
};
} // namespace oruvan
