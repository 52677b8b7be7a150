/*
 * Tests the sub EQ, a SubEQModule with three bands (mud, nasal, harsh), each with a gain and a
 * centre frequency, all scaled by an amount in percent. Measured impulse responses show that the
 * centre gain is gain × amount / 100 and that DC stays at 0 dB. StageRunner renders check
 * bit-exact pass-through when flat, the 30 ms gain glide, redesign of the moved band only,
 * block-size and channel independence, decay at extreme settings, and recovery from non-finite
 * input.
 */
#include <gtest/gtest.h>
#include "processing/SubEQModule.h"
#include "tests/support/Response.h"

using namespace velto::test;

namespace
{
struct SubEQ
{
    // The stage reads these through pointers, so they are declared before it.
    std::atomic<float> amount { 100.0f };
    std::atomic<float> mudGain { 0.0f }, mudFreq { 300.0f };
    std::atomic<float> nasalGain { 0.0f }, nasalFreq { 1000.0f };
    std::atomic<float> harshGain { 0.0f }, harshFreq { 3200.0f };
    SubEQModule stage { &amount, { &mudGain, &mudFreq }, { &nasalGain, &nasalFreq }, { &harshGain, &harshFreq } };

    // Band 0 is mud, 1 is nasal, and any other index is harsh.
    std::atomic<float>& gain (int band) { return band == 0 ? mudGain : (band == 1 ? nasalGain : harshGain); }
    std::atomic<float>& freq (int band) { return band == 0 ? mudFreq : (band == 1 ? nasalFreq : harshFreq); }

    void setAll (float gainDb, float amountPercent)
    {
        mudGain = nasalGain = harshGain = gainDb;
        amount = amountPercent;
    }
};

juce::AudioBuffer<float> stereoNoise (int n)
{
    juce::AudioBuffer<float> b (2, n);
    const auto l = whiteNoise (n, 0.5f, 1), r = whiteNoise (n, 0.5f, 2);
    b.copyFrom (0, 0, l.data(), n);
    b.copyFrom (1, 0, r.data(), n);
    return b;
}

// Exact comparison from sample from to the end. The range comes from a's shape, so b must be at
// least as large.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

TEST (SubEQ, CentreGainsFollowGainTimesAmount)
{
    struct Case { int band; float gain, freq, amount; double rate, expectedDb; };
    // The expected centre gain is gain × amount / 100: 8 dB at 150 % gives 12 dB, and -6 dB at 50
    // % gives -3 dB, each within 0.02 dB.
    const Case cases[] = {
        { 0, -8.0f, 150.0f, 100.0f, 48000, -8.0 },
        { 0, 4.0f, 500.0f, 100.0f, 44100, 4.0 },
        { 1, 8.0f, 1500.0f, 150.0f, 48000, 12.0 },
        { 1, -5.0f, 700.0f, 150.0f, 96000, -7.5 },
        { 2, -6.0f, 5000.0f, 50.0f, 48000, -3.0 },
        { 2, 8.0f, 2000.0f, 150.0f, 192000, 12.0 },
    };
    for (const auto& c : cases)
    {
        SubEQ eq;
        eq.gain (c.band) = c.gain;
        eq.freq (c.band) = c.freq;
        eq.amount = c.amount;
        eq.stage.prepare (stageSpec (c.rate, 1));
        const auto ir = impulseResponse (eq.stage, c.rate);
        EXPECT_NEAR (responseDb (ir, c.freq, c.rate), c.expectedDb, 0.02) << "band " << c.band << " at " << c.freq;
        EXPECT_NEAR (responseDb (ir, 0.0, c.rate), 0.0, 0.01);   // DC untouched
    }
}

// With nothing to do the stage hands the audio through untouched, also once a glide to 0 dB ended.
TEST (SubEQ, FlatSettingsPassBitExact)
{
    // Gain with no amount, or amount with no gain, are both flat, so the output must equal the
    // input exactly in 17-sample blocks.
    for (auto [gain, amount] : { std::pair { 8.0f, 0.0f }, { 0.0f, 150.0f } })
    {
        SubEQ eq;
        eq.setAll (gain, amount);
        eq.stage.prepare (stageSpec (48000, 2));
        auto buffer = stereoNoise (4800);
        const auto input = buffer;
        StageRunner { eq.stage }.run (buffer, 17);
        EXPECT_TRUE (identical (buffer, input)) << gain << " dB at " << amount << " %";
    }

    SubEQ eq;
    eq.setAll (-8.0f, 150.0f);
    eq.stage.prepare (stageSpec (48000, 2));
    auto buffer = stereoNoise (9600);
    const auto input = buffer;
    // The amount drops to 0 at 960. The output differs during the glide and is exact again from
    // 960 + 1440 + 64.
    StageRunner { eq.stage }.run (buffer, 32, [&] (int pos) { if (pos == 960) eq.amount = 0.0f; });
    EXPECT_FALSE (identical (buffer, input, 960));
    EXPECT_TRUE (identical (buffer, input, 960 + 1440 + 64));   // 30 ms glide, then the state has run out
}

TEST (SubEQ, GainChangeGlidesOverThirtyMilliseconds)
{
    SubEQ eq;
    eq.stage.prepare (stageSpec (48000, 1));
    auto buffer = toBuffer (sine (1000, 48000, 9600, 0.25f), 1);
    const int change = 4800;
    // The nasal band sits at its default 1000 Hz, so the 1 kHz sine reads the band's centre gain
    // as it moves to +8 dB at 4800.
    StageRunner { eq.stage }.run (buffer, 32, [&] (int pos) { if (pos == change) eq.nasalGain = 8.0f; });

    // 48 samples are one cycle of 1 kHz.
    auto levelAt = [&] (int start) { return 20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (0) + start, 48, 1000, 48000) / 0.25); };
    EXPECT_NEAR (levelAt (change - 48), 0.0, 0.01);
    // This window starts 24 samples before 720, half of the 1440-sample glide, so it is centred on
    // the glide's midpoint.
    EXPECT_NEAR (levelAt (change + 720 - 24), 4.0, 1.0);   // halfway through the ramp, halfway in dB
    // 480 samples after the glide ends, the full 8 dB within 0.02.
    EXPECT_NEAR (levelAt (change + 1440 + 480), 8.0, 0.02);
}

TEST (SubEQ, OnlyTheMovedBandIsRedesigned)
{
    SubEQ eq;
    eq.setAll (3.0f, 100.0f);
    eq.stage.prepare (stageSpec (48000, 1));
    // Only the harsh frequency moves after prepare, so update must start interpolation on band 2
    // alone.
    eq.harshFreq = 4000.0f;
    eq.stage.update();
    EXPECT_FALSE (eq.stage.getBand (0).isInterpolating());
    EXPECT_FALSE (eq.stage.getBand (1).isInterpolating());
    EXPECT_TRUE (eq.stage.getBand (2).isInterpolating());
}

// Sub-blocks of any size between two grid points give the same audio as whole periods.
TEST (SubEQ, SubBlocksMatchWholePeriods)
{
    auto render = [] (int hostBlock)
    {
        SubEQ eq;
        eq.stage.prepare (stageSpec (44100, 2));
        auto buffer = stereoNoise (8820);
        // Gain, frequency and amount each change once, at positions 1000, 3000 and 5000; the
        // 32-sample render is the reference.
        StageRunner { eq.stage }.run (buffer, hostBlock, [&] (int pos)
        {
            eq.mudGain = pos < 1000 ? 0.0f : -8.0f;
            eq.harshFreq = pos < 3000 ? 3200.0f : 2100.0f;
            eq.amount = pos < 5000 ? 100.0f : 150.0f;
        });
        return buffer;
    };
    const auto reference = render (32);
    for (int block : { 1, 7, 31, 100 })
        EXPECT_TRUE (identical (render (block), reference)) << "block " << block;
}

TEST (SubEQ, ChannelsRunIndependently)
{
    SubEQ stereo, mono;
    for (auto* eq : { &stereo, &mono })
        eq->setAll (6.0f, 120.0f);
    stereo.stage.prepare (stageSpec (48000, 2));
    mono.stage.prepare (stageSpec (48000, 1));
    auto both = stereoNoise (4800);
    juce::AudioBuffer<float> left (1, 4800);
    left.copyFrom (0, 0, both, 0, 0, 4800);
    StageRunner { stereo.stage }.run (both);
    StageRunner { mono.stage }.run (left);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (both.getSample (0, i), left.getSample (0, i));
}

// Every band at both ends of its gain and frequency ranges, amount at 150 %.
TEST (SubEQ, ExtremeSettingsDecayAtEveryRate)
{
    for (double rate : { 22050.0, 24000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float gain : { -8.0f, 8.0f })
            for (bool high : { false, true })
            {
                SubEQ eq;
                eq.setAll (gain, 150.0f);
                // Each band at the bottom or top of its frequency range; at 22.05 and 24 kHz, 5000
                // Hz is a large fraction of Nyquist.
                eq.mudFreq = high ? 500.0f : 150.0f;
                eq.nasalFreq = high ? 1500.0f : 700.0f;
                eq.harshFreq = high ? 5000.0f : 2000.0f;
                eq.stage.prepare (stageSpec (rate, 2));
                EXPECT_TRUE (decaysToSilence (impulseResponse (eq.stage, rate, 0.25, 2))) << rate << " " << gain << " " << high;
            }
}

TEST (SubEQ, RecoversFromNonFiniteInputWithoutDenormals)
{
    SubEQ eq;
    eq.setAll (8.0f, 150.0f);
    eq.stage.prepare (stageSpec (48000, 2));
    auto buffer = stereoNoise (48000);
    // NaN on the left at 100 and +inf on the right at 200. The second half is silence, in which
    // the filter must decay without subnormals.
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 200, std::numeric_limits<float>::infinity());
    buffer.clear (0, 24000, 24000);
    buffer.clear (1, 24000, 24000);
    StageRunner { eq.stage }.run (buffer);
    // From sample 224 on, after the last bad sample, every output must be finite. Subnormals are
    // checked over the whole buffer.
    juce::AudioBuffer<float> after (buffer.getArrayOfWritePointers(), 2, 224, 48000 - 224);
    EXPECT_TRUE (allFinite (after));
    EXPECT_FALSE (hasSubnormals (buffer));
}
