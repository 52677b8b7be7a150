#pragma once

#include "processing/dsp/BiquadCoefficients.h"

namespace velto
{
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
} // namespace velto
