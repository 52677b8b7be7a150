#pragma once

// The stage drawer: the panels of the open section side by side, each as wide as the section
// table gives it, with a chevron and a groove between two panels.

#include "editor/StageBlock.h"

namespace velto
{
class ProDrawer : public juce::Component
{
public:
    explicit ProDrawer (juce::AudioProcessorValueTreeState& parameters);
    ~ProDrawer() override;

    // Shows a section's panels, building them only when the section changes; true when it did.
    bool showSection (int newSection);
    // The window scale, handed on to every panel's knobs.
    void setScale (float newScale);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::AudioProcessorValueTreeState& parameters;
    int section = -1;
    float scale = 1.0f;
    std::vector<std::unique_ptr<StageBlock>> blocks;
};
} // namespace velto
