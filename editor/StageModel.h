#pragma once

// The nine stages the editor shows (every stage but input gain, match EQ and output) and the six
// sections that group them in the chain strip and the stage drawer: tags, titles, tooltips, the
// parameter each strip cell drags, accent colours, and the rule that tells whether a stage is
// actually doing something.

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace velto
{
struct StageSpec
{
    const char* tag;
    const char* title;
    const char* hint;      // shown when the stage is alone in its section; "" otherwise
    const char* tooltip;
    const char* amountId;
    const char* unit;      // with a leading space
    const char* bypassId;
    std::vector<const char*> engageParams;
    std::vector<const char*> mixParams;
};

struct SectionStage
{
    int stage;
    int widthShare;   // design units of the 800-unit stage drawer
    int columnPitch;
};

struct SectionSpec
{
    const char* name;
    std::vector<SectionStage> stages;
};

constexpr int numStages = 9;
constexpr int numSections = 6;

// Rows of the two tables; indices outside the table give its first or last row.
const StageSpec& stageSpec (int stage);
const SectionSpec& sectionSpec (int section);

// The first section that shows the stage; 0 for an unknown stage.
int sectionOf (int stage);

// The accent colour of a stage, index clamped to 0..8.
juce::Colour stageColour (int stage);

// A view's handle on one stage's parameters (they belong to the parameter state).
struct StageState
{
    StageState (juce::AudioProcessorValueTreeState& parameters, int stage);

    // Running: the bypass sits below 0.5.
    bool isOn() const;
    // Running, and some control is away from its default while every mix is above zero.
    bool isEngaged() const;
    // Flips the bypass inside one host gesture.
    void toggle();

    juce::RangedAudioParameter* bypass = nullptr;
    std::vector<juce::RangedAudioParameter*> engage;
    std::vector<juce::RangedAudioParameter*> mix;
};

// A right-pointing chevron centred near p, in the context's current colour.
void drawChainArrow (juce::Graphics& g, juce::Point<float> p, float thickness);
} // namespace velto
