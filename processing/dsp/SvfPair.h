#pragma once

#include "processing/dsp/DoublePair.h"
#include "processing/dsp/SvfState.h"

namespace velto
{
// Two channels of one trapezoidal state-variable filter side by side in one register: the same
// operations in the same order as SvfState::process, lane by lane, so each lane's result is the
// scalar filter's to the bit. Loaded from and stored back to the channels' SvfState around a loop.
struct SvfPair
{
    using Pair = oruvan::DoublePair;

    Pair s1, s2;

    struct Outputs { Pair low, band, high; };

    SvfPair (const SvfState& left, const SvfState& right) noexcept
        : s1 { left.s1, right.s1 }, s2 { left.s2, right.s2 } {}

    void store (SvfState& left, SvfState& right) const noexcept
    {
        left.s1 = s1[0];
        right.s1 = s1[1];
        left.s2 = s2[0];
        right.s2 = s2[1];
    }

    // g = tan(pi fc / fs), k = 1 / Q; the denominator 1 + g (g + k) is the same for both lanes.
    Outputs process (Pair x, double g, double k) noexcept
    {
        using oruvan::both;
        const double denominator = 1.0 + g * (g + k);
        const Pair band = (s1 + both (g) * (x - s2)) / both (denominator);
        const Pair low = s2 + both (g) * band;
        s1 = both (2.0) * band - s1;
        s2 = both (2.0) * low - s2;
        return { low, band, x - both (k) * band - low };
    }
};
} // namespace velto
