/*
 * Computes the Bessel function behind the Kaiser window and sets up the oversampler. prepare()
 * chooses the loops and builds both tap tables before any audio runs, then clears the state.
 */
#include "processing/dsp/Oversampler.h"

namespace oruvan
{
namespace oversampling
{
double besselI0 (double x) noexcept
{
    // 1 + sum (x^2/4)^k / (k!)^2, until a term no longer moves the sum.
    const double quarterSquare = x * x * 0.25;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;
        // Stops once a term no longer moves the sum at double precision, or after 499 terms.
        if (term <= 1e-17 * sum)
            break;
    }
    return sum;
}
} // namespace oversampling

void Oversampler::prepare (Loops most) noexcept
{
    // most is a ceiling: widest only if asked for, and wide when most is wide or widest.
    if (most == Loops::widest && widestArithmeticAvailable())
        loops = Loops::widest;
    else if (most != Loops::portable && wideArithmeticAvailable())
        loops = Loops::wide;
    else
        loops = Loops::portable;
    oversampling::HalfBandCoefficients<89>::get();
    oversampling::HalfBandCoefficients<15>::get();
    reset();
}

void Oversampler::reset() noexcept
{
    stageA.reset();
    stageB.reset();
    std::fill (std::begin (twice), std::end (twice), DoublePair {});
    std::fill (std::begin (fourTimes), std::end (fourTimes), DoublePair {});
    previous = DoublePair {};
}
} // namespace oruvan
