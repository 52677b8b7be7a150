#pragma once

// One stage's control panel in the stage drawer: a header with the stage's tag and title (and a
// usage hint when the stage is alone in its section), its switches and small choices at the top
// right, and a row of control columns (knobs with value boxes, or stacked choices) with captions.
// Frequency bands show their current frequency next to their caption. A bypassed stage dims its
// tag and fades its columns; the header row stays as it is.

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/StageModel.h"
#include "toolkit/surface/ProKnob.h"
#include "toolkit/surface/ProValueBox.h"

namespace velto
{
// A frequency as the panels show it: "300 Hz", "1 kHz", "1.25 kHz", "12.5 kHz".
juce::String hzText (double hz);

class StageBlock : public juce::Component, public juce::Timer
{
public:
    struct ParamSpec
    {
        const char* id;
        const char* label;
        int kind = 0;                     // 0 knob, 1 bipolar knob, 2 LED toggle, 3 choice selector
        const char* unit = "";            // the knob's value box unit
        int group = 0;                    // a divider separates adjacent columns of different groups
        const char* hzParamId = nullptr;  // a companion frequency shown next to the caption
        int placement = 0;                // 0 own column, 1 shares its column with the next, 2 header row
        const char* choices = nullptr;    // option labels separated by "|"; null: the parameter's own
    };

    static constexpr int knob = 0, bipolarKnob = 1, ledToggle = 2, choiceSelector = 3;
    static constexpr int ownColumn = 0, sharesColumn = 1, headerRow = 2;
    // The opacity of a bypassed stage's columns.
    static constexpr float offAlpha = 0.38f;

    struct Item
    {
        ParamSpec spec;
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<oruvan::surface::ProValueBox> valueBox;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
        juce::Rectangle<int> captionArea;
        int choiceCount = 0;
        juce::String hzValueText;
    };

    StageBlock (juce::AudioProcessorValueTreeState& parameters, SectionStage place, float scale, bool showHint);
    ~StageBlock() override;

    // The window scale the knobs' drag follows: the whole range takes about 190 points on screen.
    void setScale (float newScale);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The item bound to a parameter, or null.
    Item* itemFor (const juce::String& parameterId);

    juce::AudioProcessorValueTreeState& parameters;
    const int stageIndex;
    const StageSpec& spec;
    const juce::Colour colour;
    const int columnPitch;
    const bool showHint;
    float scale;
    StageState stage;
    bool on = true;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<int> dividers;

private:
    void makeKnob (Item&);
    void layoutGrid();
    void applyOpacity();
    juce::String companionText (const Item&) const;
};

// The controls of each stage's panel, in table order (stage clamped to 0..8).
const std::vector<StageBlock::ParamSpec>& controlsOf (int stage);
} // namespace velto
