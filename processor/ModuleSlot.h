#pragma once

#include <memory>
#include "processing/ParameterReads.h"
#include "processing/VoxModule.h"
#include "processor/BypassCrossfade.h"

// One chain position: the stage, its bypass value, and the stage's input delayed by the stage's
// latency (so a bypassed stage stays time-aligned) with the 10 ms smoothstep bypass crossfade.
struct ModuleSlot : velto::BypassCrossfade
{
    ModuleSlot (std::unique_ptr<VoxModule> m, const std::atomic<float>* bypassValue)
        : velto::BypassCrossfade (Shape::smoothstep, 0.002f), module (std::move (m)), bypass (bypassValue) {}

    std::unique_ptr<VoxModule> module;
    const std::atomic<float>* bypass = nullptr;

    bool isBypassed() const noexcept { return velto::readSwitch (bypass); }

    // Sizes the delay lines for the stage's latency; called after the stage is prepared.
    void prepare (double sampleRate);
    // Clears the delay lines and snaps the crossfade to the bypass value.
    void resetState() noexcept;
    // Runs the stage on a view of at most 32 samples and two channels.
    void process (juce::AudioBuffer<float>& block) noexcept;
};
