/*
 * Gives one biquad band a gain and frequency that glide on ramps. Once per control period, update
 * redesigns the filter at the ramped point and sets a per-sample coefficient step from the
 * previous design to the new one, spread over the period. reset and prepare snap it with no glide.
 */
#include "processing/EqBand.h"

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
    // Equal current and target with a zero step and zero countdown leave no interpolation pending.
    current = target = design (gainDb, frequencyHz);
    increment = {};
    countdown = 0;
    for (auto& s : state)
        s.reset();
}

void EqBand::update (float gainDb, float frequencyHz) noexcept
{
    gain.setTargetValue (gainDb);
    frequency.setTargetValue (frequencyHz);
    if (! gain.isSmoothing() && ! frequency.isSmoothing())
        return;

    const float g = gain.skip (controlGrid);
    const float f = frequency.skip (controlGrid);
    const auto next = design (g, f);

    // The new period starts from the previous design, not from where the coefficients got to.
    current = target;
    // 0.03125 is 1/32, one grid period, so the step reaches `next` as countdown runs out: b0
    // moving from 1.0 to 1.32 steps 0.01 per sample.
    increment = { (next.b0 - target.b0) * 0.03125, (next.b1 - target.b1) * 0.03125, (next.b2 - target.b2) * 0.03125,
                  (next.a1 - target.a1) * 0.03125, (next.a2 - target.a2) * 0.03125 };
    target = next;
    countdown = controlGrid;
}
} // namespace velto
