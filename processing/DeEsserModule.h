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
    void clearState() noexcept;
    // At most one grid period (32 samples) of one or two channels, in passes: the side chain, the
    // reduction (the only serial part), the shelf gains, then the shelf.
    void processPiece (float* const* data, int numChannels, int numSamples) noexcept;
    void processPieceWith (float* const* data, int numChannels, int numSamples) noexcept;
    void processPieceWide (float* const* data, int numChannels, int numSamples) noexcept;
    bool wide = false;
    bool resting = false;
    // The reduction (dB, 0 or negative) the energies ask for at this amount (0 to 1); ratio is
    // their quotient as a float.
    // Energy ratios (side over full, as a float) under `ratio` are more than a small margin under
    // the threshold for `amount`, where the reduction target is exactly 0 without the logarithm.
    struct QuietBound { float amount = -1.0f, ratio = 0.0f; };
    __attribute__ ((noinline)) static float reductionTarget (double sideEnergy, double fullEnergy, float ratio, float amount, QuietBound& quiet) noexcept;
    // The output: the shelved signal, or with the listen switch on what the shelf takes away,
    // (x - 2 H) m + H (H at m = 0, x - H at m = 1).
    __attribute__ ((noinline)) void mixListening (float* const* data, const float (*shelved)[velto::controlGrid], int numChannels, int numSamples) noexcept;

    const std::atomic<float>* freq;
    const std::atomic<float>* amount;
    const std::atomic<float>* listen;

    double sampleRate = 48000.0;
    velto::LinearRamp amountRamp, listenRamp;
    velto::MultiplicativeRamp freqRamp;
    velto::GridValue<double> g;
    float tunedFrequency = 0.0f;   // the frequency tunedValue belongs to
    double tunedValue = 0.0;

    struct Channel
    {
        velto::SvfState side1, side2, shelf;
    };
    Channel channels[2];

    double sideEnergy = 0.0, fullEnergy = 0.0;
    double energyAttack = 1.0, energyRelease = 1.0;
    double gr = 0.0;   // dB, 0 or negative
    QuietBound quiet;
    double reduceCoefficient = 1.0, recoverCoefficient = 1.0;
    velto::ReductionWindow meter { reductionDb };
};
