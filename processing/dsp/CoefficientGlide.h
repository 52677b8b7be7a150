#pragma once

#include "processing/dsp/BiquadCoefficients.h"
#include "processing/dsp/ControlGrid.h"

namespace velto
{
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
} // namespace velto
