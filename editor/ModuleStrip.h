#pragma once

// The chain strip: six section tiles in chain order, each with one cell per stage. A cell shows
// the stage's amount as a bar with its value, and a dot for its on state; a click opens the
// section, a horizontal drag sets the amount, a click on the dot switches the stage on or off,
// and Alt-click or double-click return the amount to its default. Every such action reaches the
// host as one gesture. A 30 Hz refresh repaints only the cells whose shown values changed.

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/StageModel.h"

namespace velto
{
// The text a strip cell shows for an amount in its parameter's units, unit appended.
juce::String stripValueText (float value, const juce::String& unit);

// Drops the sign of a number text that reads as zero ("-0.0" reads "0.0").
juce::String withoutSignOnZero (const juce::String& text);

class StageCell : public juce::Component, public juce::SettableTooltipClient
{
public:
    StageCell (juce::AudioProcessorValueTreeState& parameters, int stage);
    // A drag still running when the window closes ends its gesture, so the host is not left
    // waiting for it.
    ~StageCell() override;

    // Reads the amount, the on state and the engaged state; repaints when one of them changed.
    void refresh();
    void setInOpenSection (bool open);
    bool isInOpenSection() const noexcept { return inOpenSection; }

    // The bypass dot's centre; a point within 11 units of it is on the dot.
    juce::Point<float> dotCentre() const noexcept { return { bar.getX() + 4.5f, bar.getY() - 11.0f }; }
    bool isOnDot (juce::Point<float> p) const noexcept { return p.getDistanceFrom (dotCentre()) <= 11.0f; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::function<void()> onOpen;

    const int stageIndex;
    const StageSpec& spec;
    const juce::Colour colour;
    juce::RangedAudioParameter* amount = nullptr;
    StageState state;
    juce::Rectangle<float> bar;
    bool inOpenSection = false, dragging = false, resetClick = false, onDot = false;
    bool on = true, engaged = false;
    float dragStartValue = 0.0f, shownAmount = -1.0f;
    // Repaints this cell has asked for, so that a test can see what the refresh costs.
    int repaintRequests = 0;

private:
    void resetAmount();
    void requestRepaint();
};

class SectionTile : public juce::Component
{
public:
    SectionTile (juce::AudioProcessorValueTreeState& parameters, int section);

    void setOpen (bool shouldBeOpen);
    bool isOpen() const noexcept { return open; }

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClick;
    const int sectionIndex;
    const juce::Colour colour;
    std::vector<std::unique_ptr<StageCell>> cells;

private:
    bool open = false;
};

class ModuleStrip : public juce::Component, public juce::Timer
{
public:
    explicit ModuleStrip (juce::AudioProcessorValueTreeState& parameters);
    ~ModuleStrip() override;

    // Marks the open section; only the editor's section choice calls it.
    void setOpenSection (int section);
    // The cell that shows a stage.
    StageCell* cellFor (int stage) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    std::function<void (int)> onSectionClicked;
    std::vector<std::unique_ptr<SectionTile>> tiles;
    int openSection = 0;
};

// A tile's colour: its stage's colour when the section holds one stage, else the house text colour.
juce::Colour sectionColour (int section);
} // namespace velto
