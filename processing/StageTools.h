#pragma once

// Shared pieces of every stage: ramps with the chain's retarget rule, the grid interpolator,
// decibel conversion, the peak-envelope detector, the two filter forms and the 10 ms
// gain-reduction window. Header-only so that the per-sample paths inline.

#include <atomic>
#include <cfloat>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

namespace velto
{
constexpr int controlGrid = 32;

// Decibels to gain with the framework's floor: exactly 0 at or below -100 dB.
inline float dbToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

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

//==============================================================================
// A control value interpolated linearly across one 32-sample grid period. retarget() starts
// from the previous period's end value, not from where the running value got to; next() adds the
// increment before the value is used, so the 32nd sample sees the new end value.
template <typename T>
struct GridValue
{
    T value {}, end {}, increment {};

    void snap (T v) noexcept { value = end = v; increment = T {}; }

    void retarget (T newEnd) noexcept
    {
        value = end;
        increment = (newEnd - end) * T (0.03125);
        end = newEnd;
    }

    T next() noexcept { return value += increment; }
    bool isMoving() const noexcept { return increment != T {}; }
};

//==============================================================================
// One-pole coefficient for a time constant in milliseconds.
inline double onePoleCoefficient (double ms, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (ms * 0.001 * sampleRate));
}

// Peak envelope across channels with separate attack and release.
struct PeakDetector
{
    double envelope = 0.0, attack = 1.0, release = 1.0;

    void setTimes (double attackMs, double releaseMs, double sampleRate) noexcept
    {
        attack = onePoleCoefficient (attackMs, sampleRate);
        release = onePoleCoefficient (releaseMs, sampleRate);
    }

    void reset() noexcept { envelope = 0.0; }

    static float peakAcross (const float* const* data, int numChannels, int i) noexcept
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (data[ch][i]));
        return peak;
    }

    double push (float peak) noexcept
    {
        const double p = peak;
        envelope += (p - envelope) * (p > envelope ? attack : release);
        return envelope;
    }

    // The envelope in dB, floored at -90 (and exactly -90 for an envelope that is 0 as a float).
    float levelDb() const noexcept
    {
        const auto e = (float) envelope;
        if (! (e > 0.0f))
            return -90.0f;
        return std::max (-90.0f, 20.0f * std::log10 (e));
    }
};

//==============================================================================
// Second-order section {b0, b1, b2, a1, a2} with a0 = 1.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static BiquadCoefficients peak (double sampleRate, double frequency, double q, double gainDb);
    static BiquadCoefficients highShelf (double sampleRate, double frequency, double q, double gainDb);
    static BiquadCoefficients lowShelf (double sampleRate, double frequency, double q, double gainDb);

    bool isIdentity() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }
};

// Coefficients that glide linearly from the previous period's design to the next one over one
// grid period, landing exactly on the new design at the 32nd sample.
struct CoefficientGlide
{
    BiquadCoefficients current, target, increment { 0.0, 0.0, 0.0, 0.0, 0.0 };
    int countdown = 0;

    void snap (const BiquadCoefficients& design) noexcept
    {
        current = target = design;
        increment = { 0.0, 0.0, 0.0, 0.0, 0.0 };
        countdown = 0;
    }

    // Starts from the previous design, not from where the coefficients got to.
    void glideTo (const BiquadCoefficients& design) noexcept
    {
        current = target;
        increment = { (design.b0 - target.b0) * 0.03125, (design.b1 - target.b1) * 0.03125, (design.b2 - target.b2) * 0.03125,
                      (design.a1 - target.a1) * 0.03125, (design.a2 - target.a2) * 0.03125 };
        target = design;
        countdown = controlGrid;
    }

    void step() noexcept
    {
        if (countdown <= 0)
            return;
        if (--countdown == 0)
        {
            current = target;
            return;
        }
        current.b0 += increment.b0;
        current.b1 += increment.b1;
        current.b2 += increment.b2;
        current.a1 += increment.a1;
        current.a2 += increment.a2;
    }

    bool isGliding() const noexcept { return countdown > 0; }
};

// Transposed direct form II state of one channel of one section.
struct BiquadState
{
    double z1 = 0.0, z2 = 0.0;

    double process (const BiquadCoefficients& c, double x) noexcept
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0; }
};

//==============================================================================
// Trapezoidal state-variable filter, one channel.
struct SvfState
{
    double s1 = 0.0, s2 = 0.0;

    struct Outputs { double low, band, high; };

    // g = tan(pi fc / fs), k = 1 / Q
    Outputs process (double x, double g, double k) noexcept
    {
        const double band = (s1 + g * (x - s2)) / (1.0 + g * (g + k));
        const double low = s2 + g * band;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        return { low, band, x - k * band - low };
    }

    void reset() noexcept { s1 = s2 = 0.0; }
};

//==============================================================================
// The largest gain reduction seen in the last completed 10 ms window, published as a positive dB
// figure for the editor's meters.
struct ReductionWindow
{
    int length = 480, count = 0;
    float maximum = 0.0f;

    void prepare (double sampleRate, std::atomic<float>& meter) noexcept
    {
        length = std::max (1, (int) std::lround (0.01 * sampleRate));
        reset (meter);
    }

    void reset (std::atomic<float>& meter) noexcept
    {
        count = 0;
        maximum = 0.0f;
        meter.store (0.0f);
    }

    void push (float reduction, std::atomic<float>& meter) noexcept
    {
        maximum = std::max (maximum, reduction);
        if (++count >= length)
        {
            meter.store (maximum);
            count = 0;
            maximum = 0.0f;
        }
    }
};

// Reads a raw parameter value; a stage built without one (tests) sees the fallback.
inline float readParam (const std::atomic<float>* p, float fallback = 0.0f) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}
} // namespace velto
