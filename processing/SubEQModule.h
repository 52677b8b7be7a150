#pragma once

#include "processing/ParameterReads.h"
#include "processing/dsp/EqBand.h"
#include "processing/VoxModule.h"

// Chain position 3: the corrective three-band EQ (mud, nasal, harsh peaks). "eq_amount" scales
// all three gains, so 0 % flattens the EQ and 150 % exaggerates it.
class SubEQModule : public VoxModule
{
public:
    struct BandParams
    {
        const std::atomic<float>* gainDb = nullptr;
        const std::atomic<float>* frequencyHz = nullptr;
    };

    SubEQModule (const std::atomic<float>* amountPercent, BandParams mud, BandParams nasal, BandParams harsh);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    static constexpr int numBands = 3;
    const velto::EqBand& getBand (int index) const noexcept { return bands[index]; }

private:
    float bandGainDb (int index) const noexcept;
    float bandFrequency (int index) const noexcept;

    const std::atomic<float>* amount;
    BandParams params[numBands];
    velto::EqBand bands[numBands];
    double sampleRate = 48000.0;
};
