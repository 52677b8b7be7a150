#include "processing/HighPassModule.h"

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
    if (std::abs (s.s1) < stateFloor)
        s.s1 = 0.0;
    if (std::abs (s.s2) < stateFloor)
        s.s2 = 0.0;
}
} // namespace

float HighPassModule::readCutoff() const noexcept
{
    const float f = velto::readParam (frequencyHz, 20.0f);
    return f > lowestCutoff ? f : lowestCutoff;
}

float HighPassModule::readSlopeMix() const noexcept
{
    return velto::readParam (slopeChoice) > 0.5f ? 1.0f : 0.0f;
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
}

void HighPassModule::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numCh = std::min (2, buffer.getNumChannels());
    auto* const* data = buffer.getArrayOfWritePointers();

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

    for (int ch = 0; ch < numCh; ++ch)
    {
        flushTiny (first24[ch]);
        flushTiny (second24[ch]);
        flushTiny (only12[ch]);
    }
}
