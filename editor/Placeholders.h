#pragma once

// Stand-ins for the views that are still being built: each holds its place in the layout and
// draws a faint frame with its name, so the frame around them is whole and can be tested. A real
// view replaces its stand-in member by member; the chain strip and the drawer stand-ins carry the
// few members the editor itself reads (the open section, the tiles, the drawer's scale).

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velto
{
class PlaceholderView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PlaceholderView (const juce::String& name);
    void paint (juce::Graphics&) override;
};

// In place of the chain strip: six section tiles laid out as the strip lays out its own, and the
// record of the open section.
class ChainStripPlaceholder : public PlaceholderView
{
public:
    ChainStripPlaceholder();
    void resized() override;
    void setOpenSection (int section);

    std::function<void (int)> onSectionClicked;
    std::vector<std::unique_ptr<juce::Component>> tiles;
    int openSection = 0;
};

// In place of the stage drawer: the section it shows and the window scale its knobs follow.
class DrawerPlaceholder : public PlaceholderView
{
public:
    DrawerPlaceholder();
    int section = -1;
    float scale = 1.0f;
};
} // namespace velto
