#pragma once

// Sine for the modulation oscillators of the delay and the reverbs, which run once per sample:
// a library sine costs more than the rest of a reverb line. Within 1e-7 of the true sine for
// arguments from -pi to 3pi, which covers a phase in [0, 2pi) plus a quarter-turn offset.
namespace velto
{
template <typename T>
inline T fastSin (T x) noexcept
{
    constexpr T pi = T (3.14159265358979323846);
    constexpr T halfPi = T (1.57079632679489661923);
    if (x > pi)
        x -= T (2) * pi;
    if (x > halfPi)
        x = pi - x;
    else if (x < -halfPi)
        x = -pi - x;
    // Taylor series to x^11: the error at +-pi/2 is below 6e-8.
    const T x2 = x * x;
    return x * (T (1) + x2 * (T (-1.0 / 6.0) + x2 * (T (1.0 / 120.0) + x2 * (T (-1.0 / 5040.0)
                 + x2 * (T (1.0 / 362880.0) + x2 * T (-1.0 / 39916800.0))))));
}
} // namespace velto
