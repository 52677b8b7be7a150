#pragma once

// The FX stage's style tables, shared with the processor's tail-length report so both always
// agree on how long the effects ring.
namespace velto::fxstyles
{
// "SLAP", "TAPE", "DIGITAL", "DUB"
constexpr double delayFeedback[4] = { 0.0, 0.34, 0.30, 0.56 };
// "1/16", "1/8T", "1/8", "1/8.", "1/4" in beats
constexpr double syncBeats[5] = { 0.25, 1.0 / 3.0, 0.5, 0.75, 1.0 };
// "V.PLATE", "B.PLATE" (plates), "STUDIO", "HALL" (rooms)
constexpr double reverbSize[4] = { 0.30, 0.60, 0.45, 0.85 };
constexpr bool reverbIsPlate[4] = { true, true, false, false };
} // namespace velto::fxstyles
