#pragma once

// The gain reduction of the four dynamic stages (gate, punch compressor, leveler, de-esser) as
// columns that hang from the top and grow downward on a 0 to 12 dB scale, each with its value
// above and its stage's name below. The column of a stage whose section is open is drawn more
// strongly. A reduction shows at once and falls by a tenth of the distance per 30 Hz tick, down
// to exactly 0, so an idle stage reads "0".

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class VeltoAudioProcessor;

namespace velto
{
class ReductionMeters : public juce::Component, public juce::Timer
{
public:
    struct Source
    {
        juce::String label;
        int stage = 0;
        std::function<float()> reader;   // the reduction in dB
    };

    ReductionMeters();
    ~ReductionMeters() override;

    void setSources (std::vector<Source>);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::function<bool (int stage)> isOpenSection;
    std::vector<Source> sources;
    std::vector<float> values;
    // Set by the editor, which measures them for its layout: a column fits "88.8" and every
    // label, the scale fits "−12".
    float columnWidth = 0.0f, scaleWidth = 0.0f;
    // Repaints the meters have asked for, so that a test can see what quiet meters cost.
    int repaintRequests = 0;

    static constexpr float fullScaleDb = 12.0f;
};

// The four sources as the editor shows them: each stage's published reduction while it runs,
// 0 while it is bypassed.
std::vector<ReductionMeters::Source> reductionSources (VeltoAudioProcessor&);
} // namespace velto
