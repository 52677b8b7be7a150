#pragma once

#include "processing/dsp/BiquadCoefficients.h"
#include "processing/dsp/BiquadState.h"
#include "processing/dsp/CoefficientGlide.h"
#include "processing/dsp/ControlGrid.h"
#include "processing/dsp/Ramp.h"
#include "processing/dsp/SampleSafety.h"

namespace velto
{
// One equaliser section with its gain and frequency ramps. While a ramp moves the section is
// redesigned once per grid period from the ramps advanced by 32 steps, and the coefficients glide
// linearly to each new design over the 32 samples of the period; with both ramps idle the band
// keeps its coefficients and costs only the filtering.
class EqBand
{
public:
    enum class Shape { peak, highShelf };

    EqBand() noexcept = default;
    EqBand (Shape shapeToUse, double qToUse) noexcept : shape (shapeToUse), q (qToUse) {}

    // Ramp lengths for the prepared rate; the ramps snap.
    void prepare (double sampleRate, double rampSeconds) noexcept;
    // Snaps both ramps, designs once, clears the interpolation and the filter state.
    void reset (float gainDb, float frequencyHz) noexcept;
    // Retargets the ramps and, if either moves, starts the interpolation toward a new design.
    void update (float gainDb, float frequencyHz) noexcept;

    // True when the band would hand every sample through unchanged: no interpolation running,
    // identity coefficients and no filter state left ringing.
    bool isTransparent() const noexcept
    {
        return ! coefficients.isGliding() && coefficients.current.isIdentity()
            && state[0].z1 == 0.0 && state[0].z2 == 0.0 && state[1].z1 == 0.0 && state[1].z2 == 0.0;
    }

    bool isInterpolating() const noexcept { return coefficients.isGliding(); }

    // Once per block: clears state that a non-finite input left behind, so the band recovers.
    void tidyState() noexcept
    {
        for (auto& s : state)
            if (! std::isfinite (s.z1 + s.z2))
                s.reset();
    }

    // Once per grid period (from update(), so that the output does not depend on how the host
    // splits its blocks): clears state decayed far below audibility, so a silent tail never
    // reaches denormal numbers.
    void flushTinyState() noexcept
    {
        for (auto& s : state)
        {
            flushTiny (s.z1);
            flushTiny (s.z2);
        }
    }

    const LinearRamp& getGainRamp() const noexcept { return gain; }
    const MultiplicativeRamp& getFrequencyRamp() const noexcept { return frequency; }
    const BiquadCoefficients& getCoefficients() const noexcept { return coefficients.current; }
    const BiquadCoefficients& getTargetCoefficients() const noexcept { return coefficients.target; }
    const BiquadState& getState (int channel) const noexcept { return state[channel]; }

    // The most bands processBands() takes in one series.
    static constexpr int largestSeries = 16;

    // The loops that run a series: the portable pair code, or on x86-64 processors with AVX-512 a
    // build that advances four bands per register step. Both give the same bits.
    enum class Loops { portable, widest };
    // The widest loops this processor has, decided once when the library loads.
    static const Loops fastestLoops;

    // The bands in series over a buffer of 1 or 2 channels (processBands() below).
    static bool processSeries (EqBand* bands, int count, juce::AudioBuffer<float>& buffer, Loops loops) noexcept;

private:
    struct Series;
    struct Skewed;

    BiquadCoefficients design (float gainDb, float frequencyHz) const noexcept;

    Shape shape = Shape::peak;
    double q = 1.0;
    double sampleRate = 48000.0;
    LinearRamp gain;
    MultiplicativeRamp frequency;
    CoefficientGlide coefficients;
    BiquadState state[2];
};

// Runs a buffer of 1 or 2 channels through bands in series, with the running signal held in double
// precision between them; bands that would hand the signal through unchanged are skipped. Returns
// false (buffer untouched) when every band is transparent.
template <size_t N>
bool processBands (EqBand (&bands)[N], juce::AudioBuffer<float>& buffer, EqBand::Loops loops = EqBand::fastestLoops) noexcept
{
    static_assert (N <= (size_t) EqBand::largestSeries, "more bands than one series takes");
    return EqBand::processSeries (bands, (int) N, buffer, loops);
}
} // namespace velto
