#pragma once

#include <algorithm>
#include <cmath>

namespace velto
{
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
} // namespace velto
