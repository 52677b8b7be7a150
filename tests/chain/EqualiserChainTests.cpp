/*
 * Measures the whole processor's gain at a single frequency to check the corrective EQ,
 * presence/air and match EQ stages in their slots, including their bypasses and the match EQ's
 * dependence on mode. It then checks that, with every equaliser active, processing allocates
 * nothing across block sizes from 1 to 4096. Match targets are written straight into the match
 * stage rather than through host parameters.
 */
#include <gtest/gtest.h>
#include "processing/MatchEQModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
// Gain of the whole processor at one frequency, from a steady stereo sine in uneven host blocks.
double chainGainDb (VeltoAudioProcessor& p, double frequency)
{
    // One second of a 0.25-amplitude sine. Only the second half is measured, after the chain has
    // had half a second to settle.
    const int n = 48000;
    auto buffer = toBuffer (sine (frequency, 48000, n, 0.25f), 2);
    processInBlocks (p, buffer, { 64, 17, 512 });
    double db[2];
    for (int ch = 0; ch < 2; ++ch)
        db[ch] = 20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (ch) + n / 2, n / 2, frequency, 48000) / 0.25);
    // Guards against a stage treating the two channels differently.
    EXPECT_LT (std::abs (db[0] - db[1]), 1e-6);   // both channels alike
    return db[0];
}

void writeMatchBand (VeltoAudioProcessor& p, int band, float gainDb)
{
    // Every other band gets 0 dB. Frequencies are all passed as zero, and the tests measure band 4
    // at MatchEQModule::defaultFrequency (4).
    float freqs[MatchEQModule::numBands] = {}, gains[MatchEQModule::numBands] = {};
    gains[band] = gainDb;
    p.matchStage->targets.write (freqs, gains);
}
} // namespace

TEST (EqualiserChain, StagesRunInTheirSlots)
{
    // A matchBand of -1 leaves the match targets untouched; otherwise that band is written at +6
    // dB.
    struct Case { const char* name; std::vector<std::pair<const char*, float>> params; int matchBand; double frequency, expectedDb; };
    // In MATCH mode the +6 dB band is expected at the default 70 % amount, 4.2 dB. In ADAPT mode
    // the same targets leave the chain flat.
    const Case cases[] = {
        { "defaults are flat", {}, -1, 1000, 0.0 },
        { "corrective nasal +8", { { "eq_nasal_gain", 8.0f } }, -1, 1000, 8.0 },
        { "corrective bypassed", { { "eq_nasal_gain", 8.0f }, { "bypass_eq", 1.0f } }, -1, 1000, 0.0 },
        { "presence +9", { { "presence_gain", 9.0f } }, -1, 5000, 9.0 },
        { "air bypassed", { { "presence_gain", 9.0f }, { "bypass_air", 1.0f } }, -1, 5000, 0.0 },
        { "match in MATCH mode at the default 70 %", { { "mode", 1.0f } }, 4, MatchEQModule::defaultFrequency (4), 6.0 * 0.7 },
        { "match in ADAPT mode", {}, 4, MatchEQModule::defaultFrequency (4), 0.0 },
        { "match bypassed", { { "mode", 1.0f }, { "bypass_match", 1.0f } }, 4, MatchEQModule::defaultFrequency (4), 0.0 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no parameter or target carries over from an earlier
        // case.
        auto p = makeProcessor (2, 48000);
        ASSERT_NE (p->matchStage, nullptr);
        for (const auto& [id, value] : c.params)
            setParam (*p, id, value);
        if (c.matchBand >= 0)
            writeMatchBand (*p, c.matchBand, 6.0f);
        // A 0.02 dB tolerance, which holds only if every other stage is flat at this frequency.
        EXPECT_NEAR (chainGainDb (*p, c.frequency), c.expectedDb, 0.02) << c.name;
    }
}

TEST (EqualiserChain, ActiveEqualisersAllocateNothing)
{
    // The maximum block size of 4096 matches the largest block processed below.
    auto p = makeProcessor (2, 44100, 4096);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    processInBlocks (*p, buffer, { 512 });   // first grid period after prepare

    // Alternating nonzero gains for the listed bands, so those match bands all filter.
    const float gains[MatchEQModule::numBands] = { 3, -2, 4, -5, 6, -6, 5, -4, 2, -3 }, freqs[MatchEQModule::numBands] = {};
    p->matchStage->targets.write (freqs, gains);
    for (auto [id, value] : { std::pair { "mode", 1.0f }, { "eq_mud_gain", -4.0f }, { "eq_harsh_freq", 4000.0f },
                              { "air_gain", 6.0f }, { "air_freq", 12000.0f }, { "presence_gain", 3.0f } })
        setParam (*p, id, value);
    const auto noise = whiteNoise (4096, 0.5f);
    // The same noise on both channels.
    buffer.copyFrom (0, 0, noise.data(), 4096);
    buffer.copyFrom (1, 0, noise.data(), 4096);

    const std::vector<int> blockSizes { 1, 7, 32, 511, 4096 };
    // Counting starts after targets and parameters are set, so only the processing itself is
    // checked.
    ScopedAllocationCount allocations;
    processInBlocks (*p, buffer, blockSizes);
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_TRUE (allFinite (buffer));
}
