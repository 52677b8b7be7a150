/*
 * Implements the bypass crossfade. prepare sizes each channel's dry line to the latency and sets
 * the per-sample ramp step, and reset zeros the lines and snaps the ramp. alignDry exchanges each
 * block's dry samples with the line, so they come out exactly latency samples late. mix then
 * blends the processed samples toward that dry signal. alignDry must see the dry copy before mix
 * uses it, and both keep delayIndex and gain across blocks.
 */
#include "processor/BypassCrossfade.h"

#include <algorithm>

namespace velto
{
namespace
{
template <BypassCrossfade::Shape shape>
void crossfade (float& gain, float step, float* const* wet, const float* const* dry, int numChannels, int numSamples,
                bool bypassed) noexcept
{
    const float target = bypassed ? 0.0f : 1.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        // Clamped at the target so the ramp never overshoots: with step 0.002 a swing from 1 to 0
        // takes 500 samples.
        gain = target > gain ? std::min (gain + step, target) : std::max (gain - step, target);
        const float w = shape == BypassCrossfade::Shape::smoothstep ? gain * gain * (3.0f - 2.0f * gain) : gain;
        if (w == 1.0f)
            continue;
        for (int ch = 0; ch < numChannels; ++ch)
            wet[ch][i] = dry[ch][i] + (wet[ch][i] - dry[ch][i]) * w;
    }
}
} // namespace

void BypassCrossfade::prepare (int latencySamples, double sampleRate, double fadeSeconds)
{
    for (auto& line : dryDelay)
        line.assign ((size_t) std::max (0, latencySamples), 0.0f);
    // For example, 0.01 s at 48000 Hz gives a step of 1/480, so a full swing lasts 480 samples.
    step = (float) (1.0 / (fadeSeconds * sampleRate));
}

void BypassCrossfade::reset (bool bypassed) noexcept
{
    for (auto& line : dryDelay)
        std::fill (line.begin(), line.end(), 0.0f);
    delayIndex = 0;
    gain = bypassed ? 0.0f : 1.0f;
}

void BypassCrossfade::alignDry (float* const* dry, int numChannels, int numSamples) noexcept
{
    const int latency = (int) dryDelay[0].size();
    if (latency == 0)
        return;
    // In runs that do not wrap around the line, a channel at a time, so the exchange runs on vectors.
    for (int done = 0; done < numSamples;)
    {
        // A run stops at the end of the line. With latency 100, delayIndex 90 and 32 samples, it
        // does 10 samples, then 22 from index 0.
        const int run = std::min (numSamples - done, latency - delayIndex);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* d = dry[ch] + done;
            float* line = dryDelay[ch].data() + delayIndex;
            for (int i = 0; i < run; ++i)
                std::swap (d[i], line[i]);
        }
        done += run;
        delayIndex += run;
        if (delayIndex >= latency)
            delayIndex = 0;
    }
}

void BypassCrossfade::mix (float* const* wet, const float* const* dry, int numChannels, int numSamples, bool bypassed) noexcept
{
    if (isAtRest (bypassed) || numSamples == 0)
        return;
    if (shape == Shape::smoothstep)
        crossfade<Shape::smoothstep> (gain, step, wet, dry, numChannels, numSamples, bypassed);
    else
        crossfade<Shape::linear> (gain, step, wet, dry, numChannels, numSamples, bypassed);
}
} // namespace velto
