#include "processing/HighPassModule.h"
#include "processing/dsp/SvfPair.h"

namespace
{
constexpr double rampSeconds = 0.03;
// Highest tuned cutoff as a fraction of the rate: keeps tan() well away from its pole at Nyquist.
constexpr double maxCutoffRatio = 0.45;
// Damping of the fourth-order Butterworth's two pole pairs: 2 cos(pi/8) and 2 cos(3 pi/8).
constexpr double k24First = 1.8477590650225735;
constexpr double k24Second = 0.7653668647301796;
// Damping of the second-order Butterworth: sqrt(2).
constexpr double k12 = 1.4142135623730951;
// Filter state this small is inaudible and would otherwise decay into the subnormal range.
constexpr double stateFloor = 1.0e-30;
// The cutoff ramp is geometric and needs a positive value; the host's range starts at 20 Hz.
constexpr float lowestCutoff = 1.0f;

void flushTiny (velto::SvfState& s) noexcept
{
    velto::flushTiny (s.s1, stateFloor);
    velto::flushTiny (s.s2, stateFloor);
}
} // namespace

float HighPassModule::readCutoff() const noexcept
{
    const float f = velto::readParam (frequencyHz, 20.0f);
    return f > lowestCutoff ? f : lowestCutoff;
}

float HighPassModule::readSlopeMix() const noexcept
{
    return velto::readSwitch (slopeChoice) ? 1.0f : 0.0f;
}

double HighPassModule::tuning (double cutoffHz) const noexcept
{
    return std::tan (juce::MathConstants<double>::pi * std::min (cutoffHz, maxCutoffRatio * sampleRate) / sampleRate);
}

void HighPassModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int steps = velto::rampSteps (rampSeconds, sampleRate);
    cutoff.reset (steps);
    slopeMix.reset (steps);
    reset();
}

void HighPassModule::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        first24[ch].reset();
        second24[ch].reset();
        only12[ch].reset();
    }
    cutoff.setCurrentAndTargetValue (readCutoff());
    slopeMix.setCurrentAndTargetValue (readSlopeMix());
    g.snap (tuning (cutoff.getCurrentValue()));
}

void HighPassModule::update()
{
    cutoff.setTargetValue (readCutoff());
    slopeMix.setTargetValue (readSlopeMix());
    g.retarget (tuning (cutoff.skip (velto::controlGrid)));

    // At the grid point, not per process() call, so the output does not depend on how the host
    // splits its blocks.
    for (int ch = 0; ch < 2; ++ch)
    {
        flushTiny (first24[ch]);
        flushTiny (second24[ch]);
        flushTiny (only12[ch]);
    }
}

void HighPassModule::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numCh = std::min (2, buffer.getNumChannels());
    auto* const* data = buffer.getArrayOfWritePointers();

    if (numCh == 2)
    {
        processStereo (data, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const double m = slopeMix.getNextValue();
        const double gi = g.next();
        for (int ch = 0; ch < numCh; ++ch)
        {
            // A non-finite sample enters as silence: in the state it would stay for good.
            const float in = data[ch][i];
            const double x = std::isfinite (in) ? in : 0.0;
            const double y24 = second24[ch].process (first24[ch].process (x, gi, k24First).high, gi, k24Second).high;
            const double y12 = only12[ch].process (x, gi, k12).high;
            data[ch][i] = (float) (y12 + m * (y24 - y12));
        }
    }
}

void HighPassModule::processStereo (float* const* data, int n) noexcept
{
    using oruvan::DoublePair;
    velto::SvfPair a (first24[0], first24[1]), b (second24[0], second24[1]), c (only12[0], only12[1]);
    float* left = data[0];
    float* right = data[1];
    for (int i = 0; i < n; ++i)
    {
        const double m = slopeMix.getNextValue();
        const double gi = g.next();
        // A non-finite sample enters as silence: in the state it would stay for good.
        const DoublePair x { std::isfinite (left[i]) ? (double) left[i] : 0.0, std::isfinite (right[i]) ? (double) right[i] : 0.0 };
        const DoublePair y24 = b.process (a.process (x, gi, k24First).high, gi, k24Second).high;
        const DoublePair y12 = c.process (x, gi, k12).high;
        const DoublePair y = y12 + oruvan::both (m) * (y24 - y12);
        left[i] = (float) y[0];
        right[i] = (float) y[1];
    }
    a.store (first24[0], first24[1]);
    b.store (second24[0], second24[1]);
    c.store (only12[0], only12[1]);
}
