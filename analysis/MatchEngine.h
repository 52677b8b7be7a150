#pragma once

#include "analysis/VoxProfile.h"

// What it takes to move a voice toward a reference: a smoothed difference curve over the analysis
// bands, ten fitted peaking gains for the match equaliser, and four parameter corrections.
struct MatchResult
{
    static constexpr int numEqBands = 10;

    float curveDb[VoxProfile::numBands] {};   // smoothed target curve per analysis band, within +-6 dB
    float eqFreqHz[numEqBands] {};            // centres of the match bands
    float eqGainDb[numEqBands] {};            // fitted gains, within +-12 dB
    float levDelta = 0.0f;                    // "lev_amount"
    float dsDelta = 0.0f;                     // "ds_amount"
    float airDelta = 0.0f;                    // "air_gain"
    float outDelta = 0.0f;                    // "out_gain"
    bool valid = false;
};

class MatchEngine
{
public:
    // The ranges of the four corrections.
    static constexpr float maxLevDelta = 30.0f;
    static constexpr float minDsDelta = -20.0f, maxDsDelta = 40.0f;
    static constexpr float maxAirDelta = 3.0f;
    static constexpr float maxOutDelta = 6.0f;

    // Pure function of the two profiles; any thread. Invalid (all zero) unless both profiles are
    // valid and every field of both is finite.
    static MatchResult compute (const VoxProfile& voice, const VoxProfile& reference);

    // True when every numeric field of the profile is finite.
    static bool isFinite (const VoxProfile&) noexcept;
};
