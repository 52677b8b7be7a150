#include <gtest/gtest.h>
#include "tests/support/StageStress.h"
#include "tests/support/Audio.h"

namespace velto::test
{
namespace
{
// Runs `buffer` through the stage in chunks, each with a different host block size; with
// `randomise` set, parameters move and the stage is reset now and then.
void runMixedBlocks (VoxModule& stage, StageRunner& runner, juce::AudioBuffer<float>& buffer, juce::Random& random,
                     const std::function<void (juce::Random&)>& randomise = {})
{
    static constexpr int hostBlocks[] = { 1, 7, 32, 13, 31, 5, 17, 32, 100 };
    const int n = buffer.getNumSamples();
    int k = 0;
    for (int start = 0; start < n; start += 997, ++k)
    {
        const int len = std::min (997, n - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
        runner.run (chunk, hostBlocks[k % (int) std::size (hostBlocks)], [&] (int)
        {
            if (! randomise)
                return;
            const int roll = random.nextInt (64);
            if (roll < 8)
                randomise (random);
            if (roll == 0)
                stage.reset();
        });
    }
}

juce::AudioBuffer<float> noisySine (int numChannels, int numSamples, double sampleRate, juce::Random& random)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = std::sin (2.0 * pi * 180.0 * i / sampleRate + ch);
            const float burst = (i / 2000) % 3 == 0 ? 0.0f : 1.0f;   // pauses between phrases
            b.setSample (ch, i, burst * (0.6f * (float) s + 0.4f * (random.nextFloat() * 2.0f - 1.0f)));
        }
    return b;
}
} // namespace

void stressStage (VoxModule& stage, const std::function<void (juce::Random&)>& randomise)
{
    juce::Random random (1234);
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s)");
            randomise (random);
            stage.prepare (stageSpec (rate, channels));
            StageRunner runner { stage };

            auto sound = noisySine (channels, (int) (0.25 * rate), rate, random);
            runMixedBlocks (stage, runner, sound, random, randomise);
            EXPECT_TRUE (allFinite (sound));
            EXPECT_FALSE (hasSubnormals (sound));

            // Non-finite and absurd samples: the output may carry them, the stage must not keep them.
            auto poisoned = noisySine (channels, 4096, rate, random);
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f };
            for (int i = 0; i < 40; ++i)
                poisoned.setSample (random.nextInt (channels), 500 + random.nextInt (3000), bad[i % 5]);
            runMixedBlocks (stage, runner, poisoned, random, randomise);

            // A second of sound afterwards, with no reset, comes out finite again (settling time for
            // the slowest stage).
            auto after = noisySine (channels, (int) rate, rate, random);
            runMixedBlocks (stage, runner, after, random);
            const int tail = (int) (0.25 * rate);
            juce::AudioBuffer<float> end (after.getArrayOfWritePointers(), channels, after.getNumSamples() - tail, tail);
            EXPECT_TRUE (allFinite (end)) << "stage did not recover from non-finite input";

            // A long silence decays without subnormals.
            juce::AudioBuffer<float> silence (channels, (int) (3.0 * rate));
            silence.clear();
            runMixedBlocks (stage, runner, silence, random);
            EXPECT_TRUE (allFinite (silence));
            EXPECT_FALSE (hasSubnormals (silence));
        }
}
} // namespace velto::test
