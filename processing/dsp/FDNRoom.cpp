/*
 * Sizes and fills the room's tables. prepare() gives each of the eight lines a power-of-two length
 * in one shared block, sizes the allpass and reflection buffers, then runs update() and then
 * reset(). update() derives lengths, feedback gains, damping, modulation and reflection taps from
 * the rate, size and damping without reallocating. reset() zeroes all state and restarts the
 * oscillators.
 */
#include "processing/dsp/FDNRoom.h"
#include <algorithm>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Line lengths at size 1, seconds; mutually prime-ish so the modes spread.
constexpr double lineSeconds[velto::FDNRoom::numLines] = { 0.0231, 0.0279, 0.0317, 0.0363, 0.0419, 0.0461, 0.0527, 0.0593 };
constexpr double lfoRates[4] = { 0.31, 0.48, 0.65, 0.82 };
constexpr float lfoStartPhases[4] = { 0.0f, 0.37f, 0.74f, 1.11f };
constexpr double diffuserSeconds[4] = { 0.00477, 0.00359, 0.01273, 0.00931 };
constexpr float diffuserGain = 0.62f;
constexpr double earlySeconds[2][6] = { { 0.0073, 0.0131, 0.0197, 0.0269, 0.0353, 0.0449 },
                                        { 0.0091, 0.0157, 0.0223, 0.0299, 0.0381, 0.0473 } };
constexpr float earlyWeights[6] = { 0.55f, 0.42f, -0.33f, 0.26f, -0.19f, 0.14f };
// Longest line at the largest size plus its modulation, in samples at 48 kHz.
constexpr double longestLineAt48k = 5123.52;
// Room for the modulation swing, seconds.
constexpr double modulationHeadroom = 0.003;
constexpr double earlyLineSeconds = 0.12;
// Lines shorter than this are damped as if they were this long, so short lines keep some top end.
constexpr double shortestDampedLine = 0.005;

} // namespace

namespace velto
{
void FDNRoom::prepare (double rate)
{
    sampleRate = rate;
    // A power of two lets reads and writes wrap with lineMask. At 48 kHz, 5123.52 plus 144
    // headroom rounds up to 5268, and adding 12 gives 5280, so each line is 8192 samples.
    lineSize = juce::nextPowerOfTwo ((int) std::ceil (sampleRate / 48000.0 * longestLineAt48k + sampleRate * modulationHeadroom) + 12);
    lineMask = lineSize - 1;
    lines.assign ((size_t) numLines * (size_t) lineSize, 0.0f);

    for (int i = 0; i < 4; ++i)
    {
        // Each allpass gets at least one sample. At 48 kHz the first is round (228.96) = 229
        // samples.
        diffuser[i].data.assign ((size_t) std::max (1, (int) std::round (sampleRate * diffuserSeconds[i])), 0.0f);
        diffuser[i].g = diffuserGain;
    }

    const int earlySize = juce::nextPowerOfTwo ((int) (sampleRate * earlyLineSeconds) + 4);
    earlyMask = earlySize - 1;
    for (auto& e : early)
        e.assign ((size_t) earlySize, 0.0f);

    // update() needs the new rate, and reset() then clears the newly sized buffers.
    update();
    reset();
}

void FDNRoom::update() noexcept
{
    const float h = 1.1f * size + 0.55f;
    // At size 0.5: (0.125 + 0.65 + 0.35) * 1.3 = 1.4625 s.
    rt60 = (0.25f * size + 2.6f * size * size + 0.35f) * 1.3f;
    const double cutoffAtSize = 16000.0 - 12500.0 * damping;

    for (int i = 0; i < numLines; ++i)
    {
        length[i] = (float) (sampleRate * lineSeconds[i]) * h;
        const double seconds = length[i] / sampleRate;
        lineGain[i] = (float) std::pow (10.0, -3.0 * seconds / rt60);
        const double cutoff = cutoffAtSize * std::sqrt (0.05 / std::max (seconds, shortestDampedLine));
        // One-pole low-pass coefficient, with the cutoff held below 0.45 of the rate.
        dampCoefficient[i] = (float) (1.0 - std::exp (-twoPi * std::min (cutoff, 0.45 * sampleRate) / sampleRate));

        readDelay[i] = length[i] + 1.0f;
        fixedWhole[i] = (int) readDelay[i];
        fixedFrac[i] = readDelay[i] - (float) fixedWhole[i];
    }

    for (int i = 0; i < numModulated; ++i)
        lfoIncrement[i] = (float) (twoPi * lfoRates[i] / sampleRate);
    depth = (float) ((0.6 * size + 0.6) * (sampleRate * 0.0006));

    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < numTaps; ++j)
        {
            const float t = (float) (sampleRate * earlySeconds[side][j]) * h;
            auto& tap = earlyTap[side][j];
            tap.whole = (int) t;
            tap.frac = t - (float) tap.whole;
            tap.weight = earlyWeights[j];
        }
    // Larger rooms weight the reflections less: the gain is 0.425 at size 0.5.
    earlyGain = 0.55f - 0.25f * size;
}

void FDNRoom::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    writePos = 0;
    for (auto& a : diffuser)
    {
        std::fill (a.data.begin(), a.data.end(), 0.0f);
        a.pos = 0;
    }
    for (auto& e : early)
        std::fill (e.begin(), e.end(), 0.0f);
    earlyPos = 0;
    std::fill (std::begin (dampState), std::end (dampState), 0.0f);
    // Fixed start phases make the output after a reset repeatable.
    std::copy (std::begin (lfoStartPhases), std::end (lfoStartPhases), lfoPhase);
}
} // namespace velto
