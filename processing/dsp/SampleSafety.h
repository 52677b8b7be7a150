#pragma once

#include <cmath>
#include <limits>

// What keeps one bad sample or a decaying tail from poisoning a stage's state.
namespace velto
{
// The largest magnitude the processor lets into the chain; stages driven directly hold their
// input to it too, so the analysis and the feedback paths see what the chain would.
constexpr float largestSample = 10000.0f;

// Non-finite as 0, everything else within +-largestSample.
inline float limitSample (float x) noexcept
{
    if (std::abs (x) <= largestSample)
        return x;
    return std::isfinite (x) ? std::copysign (largestSample, x) : 0.0f;
}

// Non-finite samples would leave filters and envelopes at NaN for good.
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// Decaying state below -400 dB is cut to 0: far from anything audible, and early enough that
// neither the state nor the samples made from it within one grid period turn subnormal.
constexpr double negligibleState = 1.0e-20;

inline void flushTiny (double& x, double floor = negligibleState) noexcept
{
    if (std::abs (x) < floor)
        x = 0.0;
}
} // namespace velto
