/*
 * Declares the two-band stage that reads its gains and air frequency through atomic pointers, and
 * gives read-only access to each band.
 */
#pragma once

#include "processing/ParameterReads.h"
#include "processing/dsp/EqBand.h"
#include "processing/VoxModule.h"

// Chain position 9: an air high shelf followed by a fixed presence peak at 5 kHz.
class AirEQModule : public VoxModule
{
public:
    AirEQModule (const std::atomic<float>* airGainDb, const std::atomic<float>* airFrequencyHz,
                 const std::atomic<float>* presenceGainDb);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    const velto::EqBand& getAirBand() const noexcept { return bands[0]; }
    const velto::EqBand& getPresenceBand() const noexcept { return bands[1]; }

private:
    // These pointers are stored, not read at construction: each reset and update reads their
    // values at that moment.
    const std::atomic<float>* airGain;
    const std::atomic<float>* airFrequency;
    const std::atomic<float>* presenceGain;
    velto::EqBand bands[2];   // shelf, then presence
    double sampleRate = 48000.0;
};
