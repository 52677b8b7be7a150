#pragma once

// Spoken phrases for tests, made at test time with espeak-ng.

#include <vector>
#include <juce_core/juce_core.h>

namespace velto::test
{
// A phrase spoken by espeak-ng at the given pitch setting (0..99), resampled to sampleRate and
// repeated until it lasts at least minSeconds. Empty when espeak-ng is not installed.
std::vector<float> spokenPhrase (const juce::String& text, int pitch, double sampleRate, double minSeconds);

// Why spokenPhrase came back empty, for the skip message.
inline const char* speechUnavailable = "espeak-ng is not installed (scripts/setup.sh installs it); skipping the spoken-phrase test";
} // namespace velto::test
