/*
 * Computes how a voice should change to match a reference: a smoothed per-band tone difference
 * with the median level taken out, a ten-band peaking equaliser fitted to that curve, and four
 * parameter deltas for levelling, de-essing, air and output. compute returns a default
 * MatchResult, not valid, for invalid or non-finite profiles, for fewer than eight bands in the
 * trusted range, or for any non-finite result. AdaptEngine also uses isFinite to screen profiles
 * it accepts or saves.
 */
#include "analysis/MatchEngine.h"

#include <algorithm>
#include <cmath>
#include <juce_core/juce_core.h>

namespace
{
constexpr float lowestMatchedHz = 100.0f;      // below and above this the difference is not trusted
constexpr float highestMatchedHz = 16000.0f;
// Fewer matched bands than this and no match is attempted.
constexpr int fewestMatchedBands = 8;
constexpr int smoothingPasses = 2;
constexpr float curveLimitDb = 6.0f;
constexpr float lowestEqHz = 120.0f;
constexpr float eqSpan = 116.666664f;          // 14000 / 120
// The natural log of 1000, used to map a frequency onto a band index.
constexpr float lnThousand = 6.9077554f;
constexpr double eqQ = 1.8;
constexpr int fitPasses = 60;
constexpr float fitStep = 0.6f;                // under-relaxed, so neighbouring bands settle together
constexpr float gainLimitDb = 12.0f;
constexpr float airFromHz = 10000.0f;

// Summed response in dB at f of ten analog peaking sections of Q 1.8 at the given centres and gains.
float summedResponseDb (float f, const float (&centres)[MatchResult::numEqBands], const float (&gainsDb)[MatchResult::numEqBands])
{
    float sum = 0.0f;
    for (int k = 0; k < MatchResult::numEqBands; ++k)
    {
        // With a = 10^(g/40) the notch term vanishes at the centre and the ratio is a^4, so each
        // section reaches exactly its own gain there: 6 dB gives a of about 1.41.
        const double a = std::pow (10.0, (double) gainsDb[k] / 40.0);
        const double u = (double) (f / centres[k]);
        const double notch = (1.0 - u * u) * (1.0 - u * u);
        const double num = (a * u / eqQ) * (a * u / eqQ) + notch;
        const double den = (u / (eqQ * a)) * (u / (eqQ * a)) + notch;
        sum += (float) (10.0 * std::log10 (num / den));
    }
    return sum;
}

float meanBandsAbove (const VoxProfile& p, float fromHz)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < VoxProfile::numBands; ++i)
        if (VoxProfile::bandCentreHz (i) > fromHz)
        {
            sum += p.bandsDb[i];
            ++count;
        }
    // With no band above the limit both profiles give 0, so the air delta comes out 0.
    return count > 0 ? (float) (sum / count) : 0.0f;
}

bool allFinite (const MatchResult& r) noexcept
{
    auto finite = [] (const float* begin, const float* end) { return std::all_of (begin, end, [] (float v) { return std::isfinite (v); }); };
    return finite (std::begin (r.curveDb), std::end (r.curveDb)) && finite (std::begin (r.eqFreqHz), std::end (r.eqFreqHz))
           && finite (std::begin (r.eqGainDb), std::end (r.eqGainDb)) && std::isfinite (r.levDelta) && std::isfinite (r.dsDelta)
           && std::isfinite (r.airDelta) && std::isfinite (r.outDelta);
}
} // namespace

bool MatchEngine::isFinite (const VoxProfile& p) noexcept
{
    for (float b : p.bandsDb)
        if (! std::isfinite (b))
            return false;
    for (float v : { p.pitchMeanHz, p.pitchRangeSemitones, p.sibilanceCenterHz, p.sibilanceRatio, p.noiseFloorDb,
                     p.crestFactorDb, p.rmsDb, p.lowMudRatio, p.harshRatio })
        if (! std::isfinite (v))
            return false;
    return true;
}

MatchResult MatchEngine::compute (const VoxProfile& voice, const VoxProfile& reference)
{
    MatchResult result;
    if (! voice.valid || ! reference.valid || ! isFinite (voice) || ! isFinite (reference))
        return result;

    // Difference over the bands whose centres lie in the trusted range.
    constexpr int n = VoxProfile::numBands;
    // Bands outside the trusted range keep a difference of 0, and that 0 also feeds the smoothing
    // beside them.
    float d[n] {};
    bool matched[n] {};
    std::vector<float> differences;
    for (int i = 0; i < n; ++i)
    {
        const float c = VoxProfile::bandCentreHz (i);
        if (c >= lowestMatchedHz && c <= highestMatchedHz)
        {
            d[i] = reference.bandsDb[i] - voice.bandsDb[i];
            matched[i] = true;
            differences.push_back (d[i]);
        }
    }
    if ((int) differences.size() < fewestMatchedBands)
        return result;

    // The median difference is level, not tone: take it out.
    std::sort (differences.begin(), differences.end());
    // Index size / 2: for 12 differences the seventh smallest is taken.
    const float median = differences[differences.size() / 2];
    for (int i = 0; i < n; ++i)
        if (matched[i])
            d[i] -= median;

    for (int pass = 0; pass < smoothingPasses; ++pass)
    {
        float s[n];
        // The two end bands are held, the rest become three-band means; two passes widen the
        // smoothing.
        s[0] = d[0];
        s[n - 1] = d[n - 1];
        for (int i = 1; i < n - 1; ++i)
            s[i] = (d[i - 1] + d[i] + d[i + 1]) / 3.0f;
        std::copy (std::begin (s), std::end (s), std::begin (d));
    }
    for (int i = 0; i < n; ++i)
        result.curveDb[i] = juce::jlimit (-curveLimitDb, curveLimitDb, d[i]);

    // Each match band's target is the curve read at its centre, between the two nearest bands.
    float target[MatchResult::numEqBands];
    float g[MatchResult::numEqBands];
    for (int j = 0; j < MatchResult::numEqBands; ++j)
    {
        // The ten centres are spaced evenly in log frequency: j = 0 gives 120 Hz, j = 9 gives
        // 14000 Hz.
        const float f = lowestEqHz * std::pow (eqSpan, (float) j / 9.0f);
        result.eqFreqHz[j] = f;
        // A fractional band index, taking the bands as evenly log-spaced over a factor of a
        // thousand from 20 Hz; the half shifts to band centres.
        const float x = std::log (f / 20.0f) * (float) n / lnThousand - 0.5f;
        const int below = (int) std::floor (x);
        // a and b are kept as adjacent valid bands, and the weight is held to 0..1, so a centre
        // below the first band reads band 0 alone.
        const int a = std::min (std::max (below, 0), n - 1);
        const int b = std::min (std::max (below, 0), n - 2) + 1;
        const float w = juce::jlimit (0.0f, 1.0f, x - (float) a);
        target[j] = (1.0f - w) * result.curveDb[a] + w * result.curveDb[b];
        g[j] = target[j];
    }

    // The sections overlap: fit the gains so that their summed response meets the targets.
    for (int pass = 0; pass < fitPasses; ++pass)
        for (int j = 0; j < MatchResult::numEqBands; ++j)
        {
            // Each gain is updated against the latest values of all the others, so the fit settles
            // band by band.
            const float h = summedResponseDb (result.eqFreqHz[j], result.eqFreqHz, g);
            // Example: a target of 3 dB where the sum gives 1 dB raises the gain by 1.2 dB, held
            // to plus or minus 12 dB.
            g[j] = juce::jlimit (-gainLimitDb, gainLimitDb, g[j] + fitStep * (target[j] - h));
        }
    std::copy (std::begin (g), std::end (g), std::begin (result.eqGainDb));

    // A voice more dynamic than the reference gets more levelling; never less.
    if (voice.crestFactorDb > reference.crestFactorDb)
        result.levDelta = juce::jlimit (0.0f, maxLevDelta, (voice.crestFactorDb - reference.crestFactorDb) * 3.75f);
    // Example: sibilance ratios of 0.20 and 0.15 give 15; a less sibilant voice gets a negative
    // delta.
    result.dsDelta = juce::jlimit (minDsDelta, maxDsDelta, (voice.sibilanceRatio - reference.sibilanceRatio) * 300.0f);
    // A quarter of the gap between the mean levels above 10 kHz: a reference 8 dB brighter gives 2
    // dB.
    result.airDelta = juce::jlimit (-maxAirDelta, maxAirDelta, 0.25f * (meanBandsAbove (reference, airFromHz) - meanBandsAbove (voice, airFromHz)));
    // The full RMS gap, within plus or minus maxOutDelta.
    result.outDelta = juce::jlimit (-maxOutDelta, maxOutDelta, reference.rmsDb - voice.rmsDb);

    // Finite but extreme profiles can still overflow a difference.
    if (! allFinite (result))
        return {};
    result.valid = true;
    return result;
}
