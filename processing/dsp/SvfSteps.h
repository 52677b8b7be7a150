#pragma once

#include "processing/dsp/ControlGrid.h"
#include "processing/dsp/DoublePair.h"
#include "processing/dsp/SvfPair.h"

namespace velto
{
// A trapezoidal state-variable filter (both channels) whose coefficients for every sample of a
// grid period are worked out beforehand, stepped in the form with the shortest feedback path:
// with a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2 and v = x - s2, the next states are
// s1' = (2 a1 - 1) s1 + 2 a2 v and s2' = s2 + 2 a2 s1 + 2 a3 v, and the band and low outputs are
// the averages of the old and new states. The same filter as SvfState, rounded differently in the
// last bits of its double-precision state; no division waits in the feedback.
struct SvfSteps
{
    double feedback[controlGrid + 1], cross[controlGrid + 1], input[controlGrid + 1];

    // For samples 0..n-1 (and the spare slot n when n is odd).
    void design (const double* tuning, double k, int n) noexcept
    {
        for (int i = 0; i < n + (n & 1); ++i)
        {
            const double a1 = 1.0 / (1.0 + tuning[i] * (tuning[i] + k));
            const double a2 = tuning[i] * a1;
            feedback[i] = 2.0 * a1 - 1.0;
            cross[i] = 2.0 * a2;
            input[i] = 2.0 * tuning[i] * a2;
        }
    }

    // Twice the band and twice the low output of sample i.
    struct Twice { oruvan::DoublePair band, low; };

    static Twice step (SvfPair& f, oruvan::DoublePair x, const SvfSteps& c, int i) noexcept
    {
        using oruvan::both;
        const auto v = x - f.s2;
        const auto s1 = both (c.feedback[i]) * f.s1 + both (c.cross[i]) * v;
        const auto s2 = (f.s2 + both (c.cross[i]) * f.s1) + both (c.input[i]) * v;
        const Twice out { s1 + f.s1, s2 + f.s2 };
        f.s1 = s1;
        f.s2 = s2;
        return out;
    }

    // The high-pass output x - k band - low of sample i, and the step.
    static oruvan::DoublePair high (SvfPair& f, oruvan::DoublePair x, const SvfSteps& c, double k, int i) noexcept
    {
        using oruvan::both;
        const auto twice = step (f, x, c, i);
        return x - both (0.5 * k) * twice.band - both (0.5) * twice.low;
    }
};
} // namespace velto
