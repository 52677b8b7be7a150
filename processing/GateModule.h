#pragma once

#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 2: a downward expander that turns the signal down between phrases. A peak
// detector linked across channels drives an open/closed state with a hold and 3 dB of
// hysteresis; a closed gate reduces by a slope set by the amount, up to 60 dB, opening fast and
// fading down slowly.
class GateModule : public VoxModule
{
public:
    GateModule (const std::atomic<float>* thresholdDbParam, const std::atomic<float>* amountParam)
        : thresholdDb (thresholdDbParam), amountPercent (amountParam) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    // Largest reduction in dB over the last completed 10 ms window; polled by the editor.
    std::atomic<float> reductionDb { 0.0f };

private:
    float readThreshold() const noexcept;
    float readSlope() const noexcept;
    void setBounds() noexcept;

    const std::atomic<float>* thresholdDb;
    const std::atomic<float>* amountPercent;

    velto::LinearRamp threshold;
    velto::LinearRamp slope;   // dB of reduction per dB below the threshold
    velto::PeakDetector detector;
    double openingCoeff = 1.0, closingCoeff = 1.0;
    int holdLength = 2880, holdCounter = 0;
    bool open = false;
    double reduction = 0.0;    // smoothed gain change in dB, 0 or negative
    velto::ReductionWindow meter { reductionDb };

    // Envelopes that certainly open the gate, or certainly lie under its closing point, this
    // period; only set while the amount rests at 0 (infinity and -1 otherwise).
    double opensAbove = std::numeric_limits<double>::infinity(), closesBelow = -1.0;
};
