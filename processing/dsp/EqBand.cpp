#include "processing/dsp/EqBand.h"

namespace velto
{
void EqBand::prepare (double rate, double rampSeconds) noexcept
{
    sampleRate = rate;
    const int steps = rampSteps (rampSeconds, rate);
    gain.reset (steps);
    frequency.reset (steps);
}

BiquadCoefficients EqBand::design (float gainDb, float frequencyHz) const noexcept
{
    return shape == Shape::highShelf ? BiquadCoefficients::highShelf (sampleRate, frequencyHz, q, gainDb)
                                     : BiquadCoefficients::peak (sampleRate, frequencyHz, q, gainDb);
}

void EqBand::reset (float gainDb, float frequencyHz) noexcept
{
    gain.setCurrentAndTargetValue (gainDb);
    frequency.setCurrentAndTargetValue (frequencyHz);
    coefficients.snap (design (gainDb, frequencyHz));
    for (auto& s : state)
        s.reset();
}

void EqBand::update (float gainDb, float frequencyHz) noexcept
{
    flushTinyState();
    gain.setTargetValue (gainDb);
    frequency.setTargetValue (frequencyHz);
    if (! gain.isSmoothing() && ! frequency.isSmoothing())
        return;

    const float g = gain.skip (controlGrid);
    const float f = frequency.skip (controlGrid);
    coefficients.glideTo (design (g, f));
}
} // namespace velto
