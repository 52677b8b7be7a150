#pragma once

#include <cmath>

namespace velto
{
// Decibels to gain with the framework's floor: exactly 0 at or below -100 dB.
inline float dbToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }
} // namespace velto
