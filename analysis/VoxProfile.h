#pragma once

#include <cmath>

// The measured character of a voice or of a reference file. A default-constructed profile stands
// for "no profile": not valid, and neutral values wherever a rule reads it.
struct VoxProfile
{
    static constexpr int numBands = 26;

    // Band i spans bandEdgeHz (i) to bandEdgeHz (i + 1): 26 equal steps on a log scale, 20 Hz to 20 kHz.
    static float bandEdgeHz (int i) noexcept { return 20.0f * std::pow (1000.0f, (float) i / (float) numBands); }
    static float bandCentreHz (int i) noexcept { return 20.0f * std::pow (1000.0f, ((float) i + 0.5f) / (float) numBands); }

    float bandsDb[numBands] {};         // mean power per band, dB (10 log10)
    float pitchMeanHz = 0.0f;           // median detected pitch; 0 = no pitch
    float pitchRangeSemitones = 0.0f;   // 90th over 10th percentile pitch
    float sibilanceCenterHz = 6500.0f;  // power-weighted centre of 4..10 kHz
    float sibilanceRatio = 0.0f;        // power 4..10 kHz over 20 Hz..20 kHz
    float noiseFloorDb = -80.0f;        // 5th-percentile frame level, dBFS
    float crestFactorDb = 12.0f;        // peak level minus rmsDb
    float rmsDb = -24.0f;               // RMS of the active frames, dBFS
    float lowMudRatio = 0.0f;           // power 200..400 Hz over 20 Hz..20 kHz
    float harshRatio = 0.0f;            // power 2..4 kHz over 20 Hz..20 kHz
    bool likelyFullMix = false;         // dense level distribution, as in a full mix
    bool valid = false;
};
