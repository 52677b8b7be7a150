#pragma once

#include <algorithm>
#include <cmath>
#include "processing/ParameterReads.h"

// The FX stage's style tables, shared with the processor's tail-length report so both always
// agree on how long the effects ring.
namespace velto::fxstyles
{
// "SLAP", "TAPE", "DIGITAL", "DUB"
constexpr double delayFeedback[4] = { 0.0, 0.34, 0.30, 0.56 };
// Low-pass in the feedback path, Hz.
constexpr double delayLowpassHz[4] = { 12000.0, 4500.0, 12000.0, 2500.0 };
// Wow: relative swing of the delay time.
constexpr double delayWowDepth[4] = { 0.0, 0.006, 0.0, 0.003 };
// "1/16", "1/8T", "1/8", "1/8.", "1/4" in beats
constexpr double syncBeats[5] = { 0.25, 1.0 / 3.0, 0.5, 0.75, 1.0 };
// "V.PLATE", "B.PLATE" (plates), "STUDIO", "HALL" (rooms). Size is the plate's decay setting or
// the room's size; damping likewise.
constexpr double reverbSize[4] = { 0.30, 0.60, 0.45, 0.85 };
constexpr double reverbDamping[4] = { 0.45, 0.20, 0.55, 0.62 };
constexpr bool reverbIsPlate[4] = { true, true, false, false };

constexpr int numDelayStyles = 4, numSyncs = 5, numReverbStyles = 4;

using velto::choiceIndex;

// A tempo from the host: slower than 20 BPM counts as 20 (so "1/4" never exceeds 3 s), an
// unusable value as the 120 BPM used without a host tempo.
inline double effectiveTempo (double bpm) noexcept
{
    return std::isnan (bpm) ? 120.0 : std::max (bpm, 20.0);
}

// Delay time in samples for a tempo and a note length in beats.
inline int delaySamples (double bpm, double beats, double sampleRate) noexcept
{
    const double samples = 60.0 / effectiveTempo (bpm) * beats * sampleRate;
    return (int) std::lround (std::min (samples, 1.0e9));
}

// The plate's tank gain for a size setting (single precision, as the plate computes it).
inline float plateDecay (double size) noexcept { return 0.24f * (float) size + 0.62f; }

// Room reverberation time in seconds for a size setting.
inline double roomDecaySeconds (double size) noexcept { return 1.3 * (2.6 * size * size + 0.35 + 0.25 * size); }

// Reverberation time of a reverb style. The plate's tank is 21589 samples at its 29761 Hz
// reference rate and applies its decay four times per round trip, so 60 dB take
// 3 x 21589 / 29761 / (-4 log10 decay) seconds.
inline double reverbDecaySeconds (int style) noexcept
{
    const double s = reverbSize[style];
    if (reverbIsPlate[style])
        return 2.1762373576156713 / (-4.0 * std::log10 ((double) plateDecay (s)));
    return roomDecaySeconds (s);
}

// Echoes until the delay has fallen by 60 dB, counting the first.
inline int delayRepeats (int style) noexcept
{
    const double fb = delayFeedback[style];
    return fb > 0.0 ? (int) std::ceil (-3.0 / std::log10 (fb)) + 1 : 1;
}
} // namespace velto::fxstyles
