#include <gtest/gtest.h>
#include <complex>
#include <thread>
#include "processing/MatchEQModule.h"
#include "tests/support/Response.h"

using namespace velto::test;

namespace
{
constexpr int numBands = MatchEQModule::numBands;

struct MatchEQ
{
    std::atomic<float> amount { 100.0f };
    std::atomic<float> mode { 1.0f };   // MATCH
    MatchEQModule stage { &amount, &mode };

    // One band at `gainDb`, the others at 0 dB, all at their default frequencies unless `frequency` > 0.
    void writeSingleBand (int band, float gainDb, float frequency = 0.0f)
    {
        float freqs[numBands] = {}, gains[numBands] = {};
        gains[band] = gainDb;
        freqs[band] = frequency;
        stage.targets.write (freqs, gains);
    }

    void writeAll (float gainDb)
    {
        float freqs[numBands] = {}, gains[numBands] = {};
        for (int j = 0; j < numBands; ++j)
            gains[j] = (j % 2 == 0) == (gainDb > 0.0f) ? std::abs (gainDb) : -std::abs (gainDb);
        stage.targets.write (freqs, gains);
    }
};

bool passesUnchanged (MatchEQ& eq, double rate)
{
    eq.stage.prepare (stageSpec (rate, 2));
    juce::AudioBuffer<float> buffer (2, 4800);
    const auto l = whiteNoise (4800, 0.5f, 3), r = whiteNoise (4800, 0.5f, 4);
    buffer.copyFrom (0, 0, l.data(), 4800);
    buffer.copyFrom (1, 0, r.data(), 4800);
    const auto input = buffer;
    StageRunner { eq.stage }.run (buffer, 13);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            if (buffer.getSample (ch, i) != input.getSample (ch, i))
                return false;
    return true;
}
} // namespace

TEST (MatchEQ, DefaultBandFrequencies)
{
    const float expected[numBands] = { 120.0f, 203.63f, 345.54f, 586.36f, 995.00f, 1688.44f, 2865.14f, 4861.91f, 8250.25f, 14000.0f };
    for (int j = 0; j < numBands; ++j)
        EXPECT_NEAR (MatchEQModule::defaultFrequency (j), expected[j], 0.01f) << j;

    MatchEQModule::MatchTargets targets;
    EXPECT_FALSE (targets.isValid());
    EXPECT_EQ (targets.changeCount(), 0);
    EXPECT_EQ (targets.frequencyOf (3), MatchEQModule::defaultFrequency (3));
}

TEST (MatchEQ, EachBandReachesItsGainAtItsCentre)
{
    for (int j = 0; j < numBands; ++j)
        for (float gain : { -12.0f, 12.0f })
        {
            MatchEQ eq;
            eq.writeSingleBand (j, gain);
            eq.stage.prepare (stageSpec (48000, 1));
            const auto ir = impulseResponse (eq.stage, 48000, 0.5);
            EXPECT_NEAR (responseDb (ir, MatchEQModule::defaultFrequency (j), 48000), gain, 0.02) << "band " << j;
            EXPECT_NEAR (responseDb (ir, 0.0, 48000), 0.0, 0.01) << "band " << j;
        }

    // A stored frequency moves the band; a negative one means the default.
    MatchEQ moved;
    moved.writeSingleBand (4, 6.0f, 1500.0f);
    moved.stage.prepare (stageSpec (48000, 1));
    auto ir = impulseResponse (moved.stage, 48000);
    EXPECT_NEAR (responseDb (ir, 1500, 48000), 6.0, 0.02);

    moved.writeSingleBand (4, 6.0f, -1.0f);
    moved.stage.reset();
    ir = impulseResponse (moved.stage, 48000);
    EXPECT_NEAR (responseDb (ir, MatchEQModule::defaultFrequency (4), 48000), 6.0, 0.02);
}

// The targets count only in MATCH mode, only while valid is exactly 1, scaled by the amount.
TEST (MatchEQ, TargetsApplyOnlyInMatchModeWhileValid)
{
    struct Case { const char* name; float mode, amount; int valid; double expectedDb; };
    const Case cases[] = {
        { "match, full amount", 1.0f, 100.0f, 1, 9.0 },
        { "match, 70 %", 1.0f, 70.0f, 1, 6.3 },
        { "match, mode exactly 0.5 is adapt", 0.5f, 100.0f, 1, 0.0 },
        { "adapt", 0.0f, 100.0f, 1, 0.0 },
        { "match, cleared", 1.0f, 100.0f, 0, 0.0 },
        { "match, valid flag 2", 1.0f, 100.0f, 2, 0.0 },
        { "match, amount 0", 1.0f, 0.0f, 1, 0.0 },
    };
    for (const auto& c : cases)
    {
        MatchEQ eq;
        eq.mode = c.mode;
        eq.amount = c.amount;
        eq.writeSingleBand (6, 9.0f);
        if (c.valid == 0)
            eq.stage.targets.clear();
        else
            eq.stage.targets.valid = (std::uint8_t) c.valid;

        if (c.expectedDb == 0.0)
        {
            EXPECT_TRUE (passesUnchanged (eq, 44100)) << c.name;
            continue;
        }
        eq.stage.prepare (stageSpec (44100, 1));
        const auto ir = impulseResponse (eq.stage, 44100);
        EXPECT_NEAR (responseDb (ir, MatchEQModule::defaultFrequency (6), 44100), c.expectedDb, 0.02) << c.name;
    }

    MatchEQ asConstructed;
    EXPECT_TRUE (passesUnchanged (asConstructed, 48000));
}

TEST (MatchEQ, WriteAndClearKeepTheirOrderAndCount)
{
    MatchEQModule::MatchTargets targets;
    float freqs[numBands], gains[numBands];
    for (int j = 0; j < numBands; ++j)
    {
        freqs[j] = 100.0f * (float) (j + 1);
        gains[j] = (float) j - 4.0f;
    }
    targets.write (freqs, gains);
    EXPECT_TRUE (targets.isValid());
    EXPECT_EQ (targets.changeCount(), 1);
    EXPECT_EQ (targets.frequencyOf (2), 300.0f);
    EXPECT_EQ (targets.gainDb[9].load(), 5.0f);

    targets.clear();
    EXPECT_FALSE (targets.isValid());
    EXPECT_EQ (targets.changeCount(), 2);
    EXPECT_EQ (targets.gainDb[9].load(), 0.0f);
    EXPECT_EQ (targets.frequencyOf (2), 300.0f);   // frequencies stay
}

// All ten bands at once run in series on each channel: the measured response is the product of
// the ten sections' responses, a silent channel beside a loud one stays silent, and a host that
// cuts the grid anywhere, also while the match glides in and out, gets the same samples.
TEST (MatchEQ, TenBandsInSeriesOnEachChannel)
{
    auto sectionDb = [] (const velto::BiquadCoefficients& c, double f, double rate)
    {
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
        return 20.0 * std::log10 (std::abs (h));
    };
    for (int channels : { 1, 2 })
    {
        MatchEQ eq;
        eq.writeAll (6.0f);
        eq.stage.prepare (stageSpec (48000, channels));
        const auto ir = impulseResponse (eq.stage, 48000, 0.5, channels);
        for (int j = 0; j < numBands; ++j)
            for (double f : { (double) MatchEQModule::defaultFrequency (j), MatchEQModule::defaultFrequency (j) * 1.3 })
            {
                double expected = 0.0;
                for (int k = 0; k < numBands; ++k)
                    expected += sectionDb (velto::BiquadCoefficients::peak (48000, MatchEQModule::defaultFrequency (k), 1.8,
                                                                            k % 2 == 0 ? 6.0 : -6.0), f, 48000);
                EXPECT_NEAR (responseDb (ir, f, 48000), expected, 0.01) << channels << " channels at " << f << " Hz";
            }
    }

    auto render = [] (int hostBlock)
    {
        MatchEQ eq;
        eq.writeAll (9.0f);
        eq.stage.prepare (stageSpec (44100, 2));
        juce::AudioBuffer<float> buffer (2, 22050);
        buffer.clear();
        const auto noise = whiteNoise (22050, 0.5f, 5);
        buffer.copyFrom (0, 0, noise.data(), 22050);
        StageRunner { eq.stage }.run (buffer, hostBlock, [&] (int pos)
        {
            eq.amount = pos < 6000 ? 100.0f : 40.0f;
            eq.mode = pos >= 12000 && pos < 17000 ? 0.0f : 1.0f;
        });
        return buffer;
    };
    const auto reference = render (32);
    for (int i = 0; i < reference.getNumSamples(); ++i)
        ASSERT_EQ (reference.getSample (1, i), 0.0f) << i;
    for (int block : { 1, 7, 31, 100 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto b = render (block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_EQ (b.getSample (ch, i), reference.getSample (ch, i)) << ch << " " << i;
    }
}

// A new match glides in over 120 ms; clearing it glides every band back to 0 dB, after which the
// audio passes untouched.
TEST (MatchEQ, GlidesInAndOutOverAHundredAndTwentyMilliseconds)
{
    MatchEQ eq;
    eq.stage.prepare (stageSpec (48000, 1));
    const int n = 48000, write = 4800, clear = 24000, ramp = 5760;
    const auto input = toBuffer (sine (1000, 48000, n, 0.25f), 1);
    auto buffer = input;
    StageRunner { eq.stage }.run (buffer, 32, [&] (int pos)
    {
        if (pos == write)
            eq.writeSingleBand (4, 6.0f, 1000.0f);
        if (pos == clear)
            eq.stage.targets.clear();
    });

    // 48 samples are one cycle of 1 kHz.
    auto levelAt = [&] (int start) { return 20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (0) + start, 48, 1000, 48000) / 0.25); };
    EXPECT_NEAR (levelAt (write - 48), 0.0, 1e-6);
    EXPECT_NEAR (levelAt (write + ramp / 2 - 24), 3.0, 0.6);
    EXPECT_NEAR (levelAt (clear - 48), 6.0, 0.02);
    EXPECT_NEAR (levelAt (clear + ramp / 2 - 24), 3.0, 0.6);
    EXPECT_NEAR (levelAt (clear + ramp + 96), 0.0, 0.05);

    // Once the glide has ended and the filter has nothing left to ring, the input comes back bit-exact.
    for (int i = clear + ramp + 96; i < n; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;
}

// Every band at +12 or -12 dB (alternating both ways, and all the same), at every rate; below
// 25.6 kHz the 14 kHz band lies at or above Nyquist.
TEST (MatchEQ, ExtremeGainsDecayAtEveryRate)
{
    for (double rate : { 22050.0, 24000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float gain : { -12.0f, 12.0f })
            for (bool alternating : { false, true })
            {
                MatchEQ eq;
                if (alternating)
                    eq.writeAll (gain);
                else
                {
                    float freqs[numBands] = {}, gains[numBands];
                    std::fill (std::begin (gains), std::end (gains), gain);
                    eq.stage.targets.write (freqs, gains);
                }
                eq.stage.prepare (stageSpec (rate, 2));
                EXPECT_TRUE (decaysToSilence (impulseResponse (eq.stage, rate, 0.5, 2))) << rate << " " << gain << " " << alternating;
            }
}

// From 32 kHz up every band sits where it was asked for, the 14 kHz band included.
TEST (MatchEQ, TopBandIsWhereItBelongsFromThirtyTwoKilohertz)
{
    for (double rate : { 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float gain : { -12.0f, 12.0f })
        {
            MatchEQ eq;
            eq.writeSingleBand (9, gain);
            eq.stage.prepare (stageSpec (rate, 1));
            const auto ir = impulseResponse (eq.stage, rate);
            EXPECT_NEAR (responseDb (ir, 14000, rate), gain, 0.02) << rate;
            for (double f : { 13000.0, 15000.0 })   // and no further from 0 dB on either side
                EXPECT_LT (std::abs (responseDb (ir, f, rate)), 12.0) << rate << " at " << f;
        }
}

// The message thread rewrites the targets while the audio runs: every read mixes old and new
// values at worst, and the output stays sound.
TEST (MatchEQ, TargetsWrittenWhileProcessing)
{
    MatchEQ eq;
    eq.stage.prepare (stageSpec (48000, 2));
    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        for (int k = 0; running; ++k)
        {
            if (k % 3 == 2)
                eq.stage.targets.clear();
            else
                eq.writeAll (k % 2 == 0 ? 12.0f : -12.0f);
            std::this_thread::yield();
        }
    });
    auto buffer = toBuffer (whiteNoise (96000, 0.5f), 2);
    StageRunner { eq.stage }.run (buffer, 17);
    running = false;
    writer.join();
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_LT (peakAbs (buffer.getReadPointer (0), buffer.getNumSamples()), 0.5f * 4.0f * 4.0f);
}
