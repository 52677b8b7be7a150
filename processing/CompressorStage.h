#pragma once

#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// A feed-forward compressor driven by one amount knob and a parallel mix. The amount lowers the
// threshold and raises an automatic make-up together, so that a level near the make-up reference
// comes out about as loud as it went in. The punch and leveler stages are this structure with two
// characters: one smoother of the reduction, or a blend of a fast and a slow one.
class CompressorStage : public VoxModule
{
public:
    struct Character
    {
        double amountRampSeconds;
        double detectorAttackMs, detectorReleaseMs;

        // Threshold in dB for amount a (percent): thresholdAtZero + thresholdPerPercent * a.
        float thresholdAtZero, thresholdPerPercent;
        float slopeAboveKnee;   // 1 - 1/ratio: dB of reduction per dB over the threshold
        float kneeWidthDb;
        // The make-up is the reduction that this level (dB) sees at the current threshold.
        float makeupReferenceDb;

        // Reduction smoothing. The rising time is riseMsAtZero + risePerPercentMs * a.
        double riseMsAtZero, risePerPercentMs;
        double fallMs;
        // A second, slow smoother that shares the rising time; 0 turns it off.
        double slowFallMs;
        // Reduction used = fastWeight * fast + slowWeight * slow (single precision).
        float fastWeight, slowWeight;
    };

    CompressorStage (const Character& character, const std::atomic<float>* amountParam, const std::atomic<float>* mixParam);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    // Largest reduction (dB, positive) of the last complete 10 ms window, for the meters.
    std::atomic<float> reductionDb { 0.0f };

private:
    // The static curve: dB of reduction for a level `overDb` above the threshold.
    float staticReduction (float overDb) const noexcept;
    float thresholdDb (float amount) const noexcept;
    float makeupDb (float amount) const noexcept;
    void setRiseTime (float amount) noexcept;
    float mixTarget() const noexcept;
    void setQuietEnvelope() noexcept;

    const Character character;
    const std::atomic<float>* amount;
    const std::atomic<float>* mix;

    double sampleRate = 48000.0;
    velto::LinearRamp amountRamp, mixRamp;
    velto::PeakDetector detector;
    velto::GridValue<double> threshold, makeup;
    double fast = 0.0, slow = 0.0;
    double quietEnvelope = -1.0;   // envelopes up to this see no reduction this period
    double riseCoefficient = 1.0, fallCoefficient = 1.0, slowFallCoefficient = 1.0;
    velto::ReductionWindow meter { reductionDb };
};
