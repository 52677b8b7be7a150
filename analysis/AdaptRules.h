#pragma once

#include <utility>
#include <vector>
#include "analysis/VoxProfile.h"

// The adapt rules: what a listening pass sets from the singer's profile. Pure functions of the
// profile, so they are tested without an engine, a timer or a parameter state.
namespace velto::adaptrules
{
// ---- the rule table's numbers, in the parameters' real units -----------------------------------
constexpr float targetLevelDb = -18.0f;      // "in_gain": where the measured voice level lands

constexpr float hpfPitchFraction = 0.7f;     // "hpf_freq": a little below the voice's pitch centre...
constexpr float hpfLowestHz = 60.0f;         // ...never lower (no pitch found gives 0, hence this)
constexpr float hpfHighestHz = 160.0f;       // ...and never into a low voice's fundamental

constexpr float gateAboveNoiseDb = 6.0f;     // "gate_thresh": just over the noise floor
constexpr float gateAmount = 40.0f;          // "gate_amount": a fixed, moderate depth

// "ds_amount": none below a sibilance ratio of 0.08; from 10 % there, rising to 70 % at 0.25.
constexpr float sibilanceFrom = 0.08f;
constexpr float sibilanceFull = 0.25f;
constexpr float sibilanceSpan = 0.17f;       // sibilanceFull - sibilanceFrom, as written in the rule
constexpr float deEssFloor = 10.0f;
constexpr float deEssRise = 60.0f;

// "lev_amount": 20 % for a crest factor of 10 dB, 3.75 % more per dB, held to 0..60 %.
constexpr float crestReferenceDb = 10.0f;
constexpr float levelerPerCrestDb = 3.75f;
constexpr float levelerAtReference = 20.0f;
constexpr float levelerMost = 60.0f;

// "eq_mud_gain" and "eq_harsh_gain": a cut that grows from 0 at `from` to `depth` dB at `full`
// of the band's power ratio.
struct RatioCut
{
    float from, full, depth;
};
constexpr RatioCut mudCut { 0.15f, 0.45f, 4.0f };
constexpr RatioCut harshCut { 0.1f, 0.3f, 3.0f };

// "eq_mud_freq" and "eq_harsh_freq": the loudest band centre in the range, or the fallback.
struct BandSearch
{
    float lowHz, highHz, fallbackHz;
};
constexpr BandSearch mudSearch { 150.0f, 500.0f, 300.0f };
constexpr BandSearch harshSearch { 2000.0f, 5000.0f, 3200.0f };

// "air_gain": 5 dB for a voice whose air bands sit 35 dB under its mids, 4.5 dB less for every
// 23 dB more air, held to 0.5..5 dB.
constexpr float airLowHz = 10000.0f, airHighHz = 20000.0f;
constexpr float midLowHz = 500.0f, midHighHz = 2000.0f;
constexpr float airMostDb = 5.0f;
constexpr float airLeastDb = 0.5f;
constexpr float airGapReferenceDb = 35.0f;
constexpr float airSlopeDb = -4.5f;
constexpr float airSlopePerDb = 23.0f;
constexpr float noBandLevelDb = -80.0f;     // the level of a range that holds no band centre

// Fixed starting points.
constexpr float punchAmount = 35.0f;
constexpr float delayAmount = 0.0f;
constexpr float reverbAmount = 12.0f;
constexpr float duckAmount = 50.0f;

// ---- the rules -------------------------------------------------------------------------------

// Centre of the loudest band whose centre lies in lo..hi; ties keep the lower band.
float loudestBandCentre (const VoxProfile& profile, const BandSearch& search);
// Mean level of the bands whose centre lies in lo..hi.
float meanBandLevel (const VoxProfile& profile, float lowHz, float highHz);
// The cut in dB (positive) for a power ratio.
float cutFor (float ratio, const RatioCut& cut);

// Target values (real units, before the user's offsets) for the sixteen parameters the rules
// set, in the rule table's order; "out_gain" is managed but has no rule. currentInGain is the
// present input gain in dB, which the level rule corrects from.
std::vector<std::pair<const char*, float>> targets (const VoxProfile& profile, float currentInGain);
} // namespace velto::adaptrules
