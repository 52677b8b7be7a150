#pragma once

#include "processor/StereoLevel.h"
#include "toolkit/surface/AltReset.h"
#include "toolkit/surface/ProValueBox.h"
#include "toolkit/ui/BarMeter.h"
#include "toolkit/ui/Fader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace oruvan::surface
{
// The input/output section: an IN and an OUT row, each a gain fader with its dB box, a left and a
// right bar meter and the held peak as text. The panel's plate is the editor background's.
class InOutPanel : public juce::Component, public juce::Timer
{
public:
    struct Row
    {
        Row (juce::String name, oruvan::StereoLevel& level);

        // Binds the fader to a gain parameter: signed dB text, Alt-click and double-click to 0 dB,
        // 0 dB in the middle of the track.
        void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
        // The held peak of the louder side: "-inf" (with a real minus) at -99 dB or below.
        juce::String getPeakReading() const;

        juce::String name;
        juce::String peakText;
        AltReset<oruvan::ui::Fader> fader;
        ProValueBox valueBox;
        oruvan::ui::BarMeter meterLeft, meterRight;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    InOutPanel (oruvan::StereoLevel& input, oruvan::StereoLevel& output);
    ~InOutPanel() override;

    // The top of the IN row (the rows sit centred below the header).
    int rowTop() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    Row in, out;
    const int headerHeight = 40;
};

// A held peak in dB as the panel shows it.
juce::String peakReadingText (float peakDb);
} // namespace oruvan::surface
