#pragma once

// Frequency responses measured from a stage's processed impulse, and a stability check on it.

#include <gtest/gtest.h>
#include "tests/support/Audio.h"

namespace velto::test
{
// Runs silence for settleSeconds (so every ramp has ended), then a unit impulse; returns the first
// `seconds` of the response on channel 0 (all channels get the same impulse).
std::vector<float> impulseResponse (VoxModule& stage, double sampleRate, double seconds = 0.25,
                                    int numChannels = 1, double settleSeconds = 0.25);

// Gain in dB of an impulse response at one frequency (its discrete-time Fourier transform there).
double responseDb (const std::vector<float>& ir, double frequency, double sampleRate);

// Finite throughout, and the last tenth holds nothing above -120 dB of the response's peak.
::testing::AssertionResult decaysToSilence (const std::vector<float>& ir);
} // namespace velto::test
