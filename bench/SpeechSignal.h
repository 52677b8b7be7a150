#pragma once

#include <vector>

namespace velto::bench
{
// A deterministic speech-like stereo test signal: voiced syllables (a glottal pulse train whose
// pitch glides, shaped by three formant resonators) at about four per second, sibilant noise
// bursts, short pauses and a quiet noise floor, peaking near -6 dBFS. Dynamics stages do their real
// work on it (attack, release, gating, de-essing), unlike on silence or a steady tone.
struct SpeechSignal
{
    std::vector<float> left, right;
};

SpeechSignal makeSpeechSignal (double sampleRate, double seconds);
} // namespace velto::bench
