#pragma once

#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 1: the low cut. A Butterworth high-pass of 12 or 24 dB per octave. Both slopes
// run at every sample and the output crossfades between them, so switching the slope never
// clicks; the cutoff glides geometrically and the filters' tuning is interpolated per sample.
class HighPassModule : public VoxModule
{
public:
    HighPassModule (const std::atomic<float>* frequencyHzParam, const std::atomic<float>* slopeParam)
        : frequencyHz (frequencyHzParam), slopeChoice (slopeParam) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    float readCutoff() const noexcept;
    float readSlopeMix() const noexcept;
    double tuning (double cutoffHz) const noexcept;
    // Both channels at once, two doubles to a register.
    void processStereo (float* const* data, int numSamples) noexcept;

    const std::atomic<float>* frequencyHz;
    const std::atomic<float>* slopeChoice;

    velto::MultiplicativeRamp cutoff;
    velto::LinearRamp slopeMix;   // 0 = 12 dB per octave, 1 = 24 dB per octave
    velto::GridValue<double> g;

    // Per channel: the two sections of the 24 dB path and the single section of the 12 dB path.
    velto::SvfState first24[2], second24[2], only12[2];
    double sampleRate = 48000.0;
};
