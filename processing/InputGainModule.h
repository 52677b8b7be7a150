/*
 * Declares the input trim stage. It reads its dB parameter through a borrowed atomic pointer.
 */
#pragma once

#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 0: the input trim, ramped over 50 ms.
class InputGainModule : public VoxModule
{
public:
    explicit InputGainModule (const std::atomic<float>* gainDbParam) : gainDb (gainDbParam) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    // Read-only view of the live gain ramp, for callers outside the stage.
    const velto::LinearRamp& getRamp() const noexcept { return gain; }

private:
    const std::atomic<float>* gainDb;
    velto::LinearRamp gain;
};
