/*
 * Turns a voice profile into the sixteen adapt-rule targets, each derived from one measured
 * feature or set to a fixed value, then held to its parameter's range or to the rule's own limits.
 * The band helpers scan the profile's bands by centre frequency.
 */
#include "analysis/AdaptRules.h"

#include <algorithm>
#include <juce_core/juce_core.h>
#include "parameters/ParameterTable.h"

namespace velto::adaptrules
{
namespace
{
// A value held to its parameter's own range.
float inRange (Param p, float v)
{
    return juce::jlimit (info (p).low, info (p).high, v);
}
} // namespace

float loudestBandCentre (const VoxProfile& p, const BandSearch& search)
{
    // Any band level beats this start, so the first band in range always takes over; a range with
    // no band keeps the fallback.
    float best = -1.0e9f;
    float centre = search.fallbackHz;
    for (int i = 0; i < VoxProfile::numBands; ++i)
    {
        const float c = VoxProfile::bandCentreHz (i);
        if (c >= search.lowHz && c <= search.highHz && p.bandsDb[i] > best)
        {
            best = p.bandsDb[i];
            centre = c;
        }
    }
    return centre;
}

float meanBandLevel (const VoxProfile& p, float lo, float hi)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < VoxProfile::numBands; ++i)
    {
        const float c = VoxProfile::bandCentreHz (i);
        if (c >= lo && c <= hi)
        {
            sum += p.bandsDb[i];
            ++count;
        }
    }
    return count > 0 ? (float) (sum / count) : noBandLevelDb;
}

float cutFor (float ratio, const RatioCut& cut)
{
    if (ratio < cut.from)
        return 0.0f;
    // Example for the mud cut: a ratio of 0.3 gives (0.3 - 0.15) * 4 / 0.3 = 2 dB; ratios from
    // 0.45 up give the full 4 dB.
    return juce::jlimit (0.0f, cut.depth, (std::min (ratio, cut.full) - cut.from) * cut.depth / (cut.full - cut.from));
}

std::vector<std::pair<const char*, float>> targets (const VoxProfile& p, float currentInGain)
{
    using P = Param;

    float dsAmount = 0.0f;
    // Example: a ratio of 0.165 gives 0.085 * 60 / 0.17 + 10 = 40; from 0.25 up it stays at 70.
    if (p.sibilanceRatio >= sibilanceFrom)
        dsAmount = (std::min (p.sibilanceRatio, sibilanceFull) - sibilanceFrom) * deEssRise / sibilanceSpan + deEssFloor;

    const float air = meanBandLevel (p, airLowHz, airHighHz);
    const float mid = meanBandLevel (p, midLowHz, midHighHz);

    return {
        { paramID (P::inGain), inRange (P::inGain, targetLevelDb - p.rmsDb + currentInGain) },
        { paramID (P::hpfFreq), juce::jlimit (hpfLowestHz, hpfHighestHz, hpfPitchFraction * p.pitchMeanHz) },
        { paramID (P::gateThresh), inRange (P::gateThresh, p.noiseFloorDb + gateAboveNoiseDb) },
        { paramID (P::gateAmount), gateAmount },
        { paramID (P::dsFreq), inRange (P::dsFreq, p.sibilanceCenterHz) },
        { paramID (P::dsAmount), dsAmount },
        { paramID (P::levAmount),
          juce::jlimit (0.0f, levelerMost, (p.crestFactorDb - crestReferenceDb) * levelerPerCrestDb + levelerAtReference) },
        { paramID (P::eqMudGain), -cutFor (p.lowMudRatio, mudCut) },
        { paramID (P::eqMudFreq), inRange (P::eqMudFreq, loudestBandCentre (p, mudSearch)) },
        { paramID (P::eqHarshGain), -cutFor (p.harshRatio, harshCut) },
        { paramID (P::eqHarshFreq), inRange (P::eqHarshFreq, loudestBandCentre (p, harshSearch)) },
        { paramID (P::airGain),
          juce::jlimit (airLeastDb, airMostDb, airMostDb + (air - mid + airGapReferenceDb) * airSlopeDb / airSlopePerDb) },
        { paramID (P::punchAmount), punchAmount },
        { paramID (P::fxDelayAmt), delayAmount },
        { paramID (P::fxVerbAmt), reverbAmount },
        { paramID (P::fxDuck), duckAmount },
    };
}
} // namespace velto::adaptrules
