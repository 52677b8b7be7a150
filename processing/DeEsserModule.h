#pragma once

#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 8 ("DS"): a split-band de-esser. A steep high-pass side chain measures the share
// of the energy above the frequency; when that share rises over a threshold set by the amount, a
// dynamic high shelf at the same frequency turns the highs down, by at most 12 dB. The listen
// switch swaps the output for what the shelf removes.
class DeEsserModule : public VoxModule
{
public:
    DeEsserModule (const std::atomic<float>* freqParam, const std::atomic<float>* amountParam, const std::atomic<float>* listenParam);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    // Largest reduction (dB, positive) of the last complete 10 ms window, for the meters.
    std::atomic<float> reductionDb { 0.0f };

private:
    double tuning (float frequency) const noexcept;
    // Both channels at once, two doubles to a register.
    void processStereo (float* const* data, int numSamples) noexcept;

    // The shelf's weights for one sample: how much of the input, band and low outputs to keep.
    struct ShelfWeights { double a, tuning, band, low; };
    // Follows the side-chain and full-band energies of one sample, moves the reduction and the
    // meter, and returns the shelf for the reduction reached.
    ShelfWeights followSample (double side, double full, float amount, double tuningNow) noexcept;

    const std::atomic<float>* freq;
    const std::atomic<float>* amount;
    const std::atomic<float>* listen;

    double sampleRate = 48000.0;
    velto::LinearRamp amountRamp, listenRamp;
    velto::MultiplicativeRamp freqRamp;
    velto::GridValue<double> g;

    struct Channel
    {
        velto::SvfState side1, side2, shelf;
    };
    Channel channels[2];

    double sideEnergy = 0.0, fullEnergy = 0.0;
    double energyAttack = 1.0, energyRelease = 1.0;
    double gr = 0.0;   // dB, 0 or negative
    double reduceCoefficient = 1.0, recoverCoefficient = 1.0;
    velto::ReductionWindow meter { reductionDb };
};
