#pragma once

#include <vector>

namespace velto
{
// A bypass that does not click and does not move the signal in time: the dry input is delayed
// by the processed path's latency so the two line up, and a ramp crossfades between them.
// One per chain position (10 ms smoothstep) and one for the whole chain (5 ms linear).
struct BypassCrossfade
{
    enum class Shape
    {
        smoothstep,   // weight gain² (3 − 2 gain): no corner at either end
        linear        // weight = gain
    };

    BypassCrossfade (Shape fadeShape, float initialStep) noexcept : step (initialStep), shape (fadeShape) {}

    std::vector<float> dryDelay[2];   // one line per channel, as long as the latency
    int delayIndex = 0;               // shared read/write position of both lines
    float gain = 1.0f;                // ramp position of the wet weight, 0..1
    float step;                       // ramp increment per sample

    // Sizes both lines to the latency (zeros) and sets the ramp so a full swing takes fadeSeconds.
    void prepare (int latencySamples, double sampleRate, double fadeSeconds);
    // Zeros the lines and snaps the ramp to the bypass state.
    void reset (bool bypassed) noexcept;
    // Delays the dry samples in place by the latency; without latency they stay as they are.
    // The position advances by numSamples also without channels.
    void alignDry (float* const* dry, int numChannels, int numSamples) noexcept;
    // Nothing to mix: the stage runs and the ramp rests at 1.
    bool isAtRest (bool bypassed) const noexcept { return gain == 1.0f && ! bypassed; }
    // Unless at rest, steps the ramp once per sample toward 0 (bypassed) or 1 and makes each
    // sample dry + (wet − dry) × weight; a weight of exactly 1 leaves the wet sample as it is.
    void mix (float* const* wet, const float* const* dry, int numChannels, int numSamples, bool bypassed) noexcept;

private:
    Shape shape;
};
} // namespace velto
