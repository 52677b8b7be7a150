/*
 * Checks MatchEngine::compute, which turns a voice profile and a reference profile into a
 * correction curve, ten EQ band frequencies and gains, and four deltas: level, de-essing, air and
 * output. Each test starts from voiceProfile(), changes the fields it targets, and checks the
 * result. One test loads the gains into MatchEQModule and compares its measured impulse response
 * with the curve, using curveAt. Invalid or non-finite input must give a result with valid false
 * and zero gains.
 */
#include <gtest/gtest.h>
#include <functional>
#include "analysis/MatchEngine.h"
#include "processing/MatchEQModule.h"
#include "tests/support/Profiles.h"
#include "tests/support/Response.h"

using namespace velto::test;

namespace
{
// A plausible voice: a spectrum falling above 300 Hz, a crest factor and sibilance of a singer.
VoxProfile voiceProfile()
{
    auto p = velto::test::makeProfile (-30.0f, 0.0f, 9, 1.5f);
    p.pitchMeanHz = 180.0f;
    p.sibilanceCenterHz = 6800.0f;
    p.sibilanceRatio = 0.1f;
    p.noiseFloorDb = -65.0f;
    p.crestFactorDb = 14.0f;
    p.rmsDb = -22.0f;
    p.lowMudRatio = 0.2f;
    p.harshRatio = 0.1f;
    return p;
}

// The result's curve read at a frequency: linear in band index between the two nearest centres.
float curveAt (const MatchResult& r, float hz)
{
    // Maps hz onto 26 band indices spaced evenly in log frequency from 20 Hz to 20 kHz, with each
    // centre on a half step. At 20 Hz x is -0.5, so a clamps to 0 and w to 0, giving curveDb[0].
    // At 20 kHz x is 25.5, so a clamps to 24 and w to 1, giving curveDb[25].
    const float x = std::log (hz / 20.0f) / std::log (1000.0f) * 26.0f - 0.5f;
    // The cap at 24 keeps a + 1 within the 26 curve entries.
    const int a = juce::jlimit (0, 24, (int) std::floor (x));
    const float w = juce::jlimit (0.0f, 1.0f, x - (float) a);
    return (1.0f - w) * r.curveDb[a] + w * r.curveDb[a + 1];
}

void expectFlat (const MatchResult& r)
{
    // A failed ASSERT here returns only from this helper, and the calling test goes on.
    ASSERT_TRUE (r.valid);
    for (float c : r.curveDb)
        EXPECT_NEAR (c, 0.0f, 1e-5f);
    for (float g : r.eqGainDb)
        EXPECT_NEAR (g, 0.0f, 1e-4f);
}
} // namespace

TEST (MatchEngine, IdenticalProfilesGiveNothingToDo)
{
    const auto voice = voiceProfile();
    const auto r = MatchEngine::compute (voice, voice);
    expectFlat (r);
    // Exact equality: identical inputs must produce zero deltas, not just small ones.
    EXPECT_EQ (r.levDelta, 0.0f);
    EXPECT_EQ (r.dsDelta, 0.0f);
    EXPECT_EQ (r.airDelta, 0.0f);
    EXPECT_EQ (r.outDelta, 0.0f);

    // The ten band centres run from 120 Hz to 14 kHz in equal ratios.
    const float expected[] = { 120.0f, 203.63f, 345.54f, 586.36f, 995.00f, 1688.44f, 2865.14f, 4861.91f, 8250.25f, 14000.0f };
    // The centres step by 14000 / 120 to the ninth power, about 1.697 each, so 120 × 1.697 ≈ 203.6
    // Hz.
    for (int j = 0; j < MatchResult::numEqBands; ++j)
        EXPECT_NEAR (r.eqFreqHz[j], expected[j], 0.01f) << j;
}

TEST (MatchEngine, AConstantDifferenceIsLevelNotTone)
{
    auto reference = voiceProfile();
    for (auto& b : reference.bandsDb)
        b += 9.0f;
    // Every band is 9 dB higher in the reference, so the difference has no shape and the curve and
    // gains must stay flat.
    expectFlat (MatchEngine::compute (voiceProfile(), reference));
}

TEST (MatchEngine, CorrectionRules)
{
    struct Case
    {
        const char* what;
        std::function<void (VoxProfile& voice, VoxProfile& reference)> change;
        // A pointer to member that picks which delta field a case checks; it is read through
        // r.*(c.delta).
        float MatchResult::*delta;
        float expected;
    };
    // Each helper returns a closure that captures its values by copy, so a case stores its change
    // and applies it later.
    auto crest = [] (float v, float r) { return [=] (VoxProfile& voice, VoxProfile& ref) { voice.crestFactorDb = v; ref.crestFactorDb = r; }; };
    auto sibilance = [] (float v, float r) { return [=] (VoxProfile& voice, VoxProfile& ref) { voice.sibilanceRatio = v; ref.sibilanceRatio = r; }; };
    // Raises only bands 23 to 25, the top three of the 26.
    auto airLouderBy = [] (float db) { return [=] (VoxProfile&, VoxProfile& ref) { for (int i = 23; i < 26; ++i) ref.bandsDb[i] += db; }; };
    auto level = [] (float v, float r) { return [=] (VoxProfile& voice, VoxProfile& ref) { voice.rmsDb = v; ref.rmsDb = r; }; };

    // The expected values show the limits. A 20 dB crest gap gives a levelling delta of 30, the
    // same as larger gaps. A voice with less crest never gives a negative value. De-essing reaches
    // 40 at a sibilance ratio of 0.3 against 0.1. An 8 dB air lift gives 2 and 20 dB gives 3. The
    // output delta follows a 4 dB level gap but stops at ±6 dB.
    const Case cases[] = {
        { "voice more dynamic: level it", crest (16.0f, 10.0f), &MatchResult::levDelta, 22.5f },
        { "voice much more dynamic", crest (30.0f, 10.0f), &MatchResult::levDelta, 30.0f },
        { "voice less dynamic: never less levelling", crest (10.0f, 16.0f), &MatchResult::levDelta, 0.0f },
        { "voice more sibilant", sibilance (0.2f, 0.1f), &MatchResult::dsDelta, 30.0f },
        { "voice far more sibilant", sibilance (0.3f, 0.1f), &MatchResult::dsDelta, 40.0f },
        { "voice less sibilant", sibilance (0.05f, 0.2f), &MatchResult::dsDelta, -20.0f },
        { "reference airier", airLouderBy (8.0f), &MatchResult::airDelta, 2.0f },
        { "reference far airier", airLouderBy (20.0f), &MatchResult::airDelta, 3.0f },
        { "reference duller", airLouderBy (-4.0f), &MatchResult::airDelta, -1.0f },
        { "reference louder", level (-24.0f, -20.0f), &MatchResult::outDelta, 4.0f },
        { "reference 20 dB louder moves 6 dB", level (-30.0f, -10.0f), &MatchResult::outDelta, 6.0f },
        { "reference much quieter", level (-10.0f, -40.0f), &MatchResult::outDelta, -6.0f },
    };
    for (const auto& c : cases)
    {
        // Fresh profiles for each case, so one case's changes never carry into the next.
        auto voice = voiceProfile(), reference = voiceProfile();
        c.change (voice, reference);
        const auto r = MatchEngine::compute (voice, reference);
        ASSERT_TRUE (r.valid) << c.what;
        EXPECT_NEAR (r.*(c.delta), c.expected, 1e-4f) << c.what;
    }
}

TEST (MatchEngine, FittedBandsMeetASmoothCurve)
{
    // The reference differs by a slow wave over frequency; measured through the match equaliser,
    // the ten overlapping sections together land on the curve at their centres.
    for (float depth : { 3.0f, 5.0f, -4.0f })
    {
        auto reference = voiceProfile();
        for (int i = 0; i < VoxProfile::numBands; ++i)
            reference.bandsDb[i] += depth * std::sin ((float) i * 0.45f);
        const auto r = MatchEngine::compute (voiceProfile(), reference);
        ASSERT_TRUE (r.valid);
        for (float c : r.curveDb)
            EXPECT_LE (std::abs (c), 6.0f);

        std::atomic<float> amount { 100.0f }, mode { 1.0f };
        MatchEQModule stage (&amount, &mode);
        stage.targets.write (r.eqFreqHz, r.eqGainDb);
        const double rate = 192000.0;   // far from Nyquist: the sections are close to their analog form
        stage.prepare (stageSpec (rate, 1));
        // A quarter second at 192 kHz is 48000 samples.
        const auto ir = impulseResponse (stage, rate, 0.25);
        // The summed response of the overlapping sections at each centre must be within 0.5 dB of
        // the interpolated curve.
        for (int j = 0; j < MatchResult::numEqBands; ++j)
            EXPECT_NEAR (responseDb (ir, r.eqFreqHz[j], rate), curveAt (r, r.eqFreqHz[j]), 0.5) << "depth " << depth << ", band " << j;
    }
}

TEST (MatchEngine, CurveAndGainsStayWithinTheirLimits)
{
    auto reference = voiceProfile();
    for (int i = 0; i < VoxProfile::numBands; ++i)
        reference.bandsDb[i] += (i % 2 == 0 ? 40.0f : -40.0f);
    const auto r = MatchEngine::compute (voiceProfile(), reference);
    ASSERT_TRUE (r.valid);
    for (float c : r.curveDb)
        EXPECT_LE (std::abs (c), 6.0f);
    for (float g : r.eqGainDb)
        EXPECT_LE (std::abs (g), 12.0f);
}

TEST (MatchEngine, InvalidOrNonFiniteProfilesGiveNoMatch)
{
    const auto good = voiceProfile();
    std::vector<std::pair<const char*, VoxProfile>> bad;
    bad.emplace_back ("not valid", VoxProfile());
    auto nanBand = good;
    nanBand.bandsDb[12] = std::numeric_limits<float>::quiet_NaN();
    bad.emplace_back ("NaN band", nanBand);
    auto infLevel = good;
    infLevel.rmsDb = std::numeric_limits<float>::infinity();
    bad.emplace_back ("infinite level", infLevel);
    auto nanSibilance = good;
    nanSibilance.sibilanceRatio = std::numeric_limits<float>::quiet_NaN();
    bad.emplace_back ("NaN sibilance", nanSibilance);

    for (const auto& [what, profile] : bad)
    {
        // Each bad profile is tried both as the voice and as the reference.
        for (const auto& r : { MatchEngine::compute (profile, good), MatchEngine::compute (good, profile) })
        {
            EXPECT_FALSE (r.valid) << what;
            for (float g : r.eqGainDb)
                EXPECT_EQ (g, 0.0f) << what;
            EXPECT_EQ (r.outDelta, 0.0f) << what;
        }
    }

    // Finite but absurd: either no match or a finite one, never a NaN.
    auto huge = good;
    for (int i = 0; i < VoxProfile::numBands; ++i)
        huge.bandsDb[i] = (i % 2 == 0 ? 3.0e38f : -3.0e38f);
    huge.rmsDb = -3.0e38f;
    const auto r = MatchEngine::compute (huge, good);
    for (float g : r.eqGainDb)
        EXPECT_TRUE (std::isfinite (g));
    EXPECT_TRUE (std::isfinite (r.outDelta));
}
