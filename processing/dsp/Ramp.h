#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

namespace velto
{
// Two targets are the same when they differ by no more than a float's resolution at their size.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const auto diff = std::abs (a - b);
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

//==============================================================================
// A parameter ramp in single precision. Linear ramps step by a constant, multiplicative ones
// (frequencies) by a constant factor. A retarget that really moves the target restarts the full
// ramp length from the value reached so far; an equal target leaves a running ramp alone.
template <bool Multiplicative>
class Ramp
{
public:
    // Sets the ramp length and snaps to the target.
    void reset (int numSteps) noexcept
    {
        stepsToTarget = std::max (0, numSteps);
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    void setTargetValue (float v) noexcept
    {
        if (approximatelyEqual (v, target))
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }
        target = v;
        countdown = stepsToTarget;
        if constexpr (Multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (float) countdown);
        else
            step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;
        --countdown;
        if (countdown > 0)
            advance (1);
        else
            current = target;
        return current;
    }

    // Advances n steps at once; a countdown of n or less ends on the target.
    float skip (int n) noexcept
    {
        if (n >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }
        advance (n);
        countdown -= n;
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getRampLength() const noexcept { return stepsToTarget; }

    // Multiplies every channel by the ramp, one step per sample while it moves, else by the
    // target with a vector multiply.
    void applyGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        if (buffer.hasBeenCleared())
            return;
        const int numCh = buffer.getNumChannels();
        if (isSmoothing())
        {
            auto* const* data = buffer.getArrayOfWritePointers();
            for (int i = 0; i < numSamples; ++i)
            {
                const auto g = getNextValue();
                for (int ch = 0; ch < numCh; ++ch)
                    data[ch][i] *= g;
            }
        }
        else
        {
            for (int ch = 0; ch < numCh; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), target, numSamples);
        }
    }

private:
    void advance (int n) noexcept
    {
        if constexpr (Multiplicative)
            current *= (n == 1 ? step : std::pow (step, (float) n));
        else
            current += step * (float) n;
    }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};

using LinearRamp = Ramp<false>;
using MultiplicativeRamp = Ramp<true>;

// Ramp length for a time in seconds: the fraction of a step is dropped.
inline int rampSteps (double seconds, double sampleRate) noexcept { return (int) std::floor (seconds * sampleRate); }
} // namespace velto
