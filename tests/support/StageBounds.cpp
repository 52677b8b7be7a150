/*
 * Stress-tests a stage across sample rates and channel counts using a fixed-seed signal with loud,
 * clipped, silent, non-finite and decaying stretches. It calls update() only on a 32-sample grid
 * and process() on random sub-blocks, counting allocations inside both. Afterwards it checks the
 * output wherever the input was finite. The seed fixes every random choice, so a failure repeats
 * run to run.
 */
#include <gtest/gtest.h>
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

namespace velto::test
{
namespace
{
// A loud noisy vowel-like stretch, a hard-clipped one, silence, a stretch with NaN and infinite
// samples, then a quiet tail that decays to nothing.
juce::AudioBuffer<float> boundsSignal (double rate, int numChannels, juce::Random& random)
{
    // Each of the five stretches lasts 0.1 s, for example 4410 samples at 44.1 kHz.
    const int stretch = (int) (0.1 * rate);
    juce::AudioBuffer<float> b (numChannels, 5 * stretch);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = b.getWritePointer (ch);
        for (int i = 0; i < stretch; ++i)
            x[i] = 0.5f * (float) std::sin (2.0 * pi * 180.0 * i / rate) + 0.2f * (random.nextFloat() - 0.5f);
        for (int i = stretch; i < 2 * stretch; ++i)
            x[i] = (i / 37) % 2 == 0 ? 10000.0f : -10000.0f;
        for (int i = 2 * stretch; i < 3 * stretch; ++i)
            x[i] = 0.0f;
        for (int i = 3 * stretch; i < 4 * stretch; ++i)
        {
            // Every 97th sample is NaN, the next is +inf and the next is -inf; the rest are low
            // noise.
            const int k = i % 97;
            x[i] = k == 0 ? std::numeric_limits<float>::quiet_NaN()
                 : k == 1 ? std::numeric_limits<float>::infinity()
                 : k == 2 ? -std::numeric_limits<float>::infinity()
                          : 0.3f * (random.nextFloat() - 0.5f);
        }
        for (int i = 4 * stretch; i < 5 * stretch; ++i)
            x[i] = 1e-3f * (float) std::exp (-(i - 4 * stretch) / (0.002 * rate)) * (random.nextFloat() - 0.5f);
    }
    return b;
}
} // namespace

void expectStageStaysBounded (VoxModule& stage, const std::vector<ParamRange>& params, long long seed)
{
    juce::Random random (seed);
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int numChannels : { 1, 2 })
        {
            // Parameters are randomised before prepare, so the stage starts from the new values.
            for (auto& p : params)
                p.value->store (p.low + random.nextFloat() * (p.high - p.low));
            stage.prepare (stageSpec (rate, numChannels));

            auto buffer = boundsSignal (rate, numChannels, random);
            // An untouched copy of the input, so the checks below know where the input was finite.
            const auto input = buffer;
            const int n = buffer.getNumSamples();
            long allocations = 0;
            int gridPhase = 0;
            for (int p = 0; p < n;)
            {
                // update() runs only at multiples of 32 samples, like a host block boundary.
                if (gridPhase == 0)
                {
                    // One grid step in 40 moves every parameter: half of the moves go to an end of
                    // the range, half to a random value inside it.
                    if (random.nextInt (40) == 0)
                        for (auto& param : params)
                            param.value->store (random.nextBool() ? (random.nextBool() ? param.low : param.high)
                                                                  : param.low + random.nextFloat() * (param.high - param.low));
                    ScopedAllocationCount count;
                    stage.update();
                    allocations += count.count();
                }
                // Blocks never cross a 32-sample grid line. For example, at phase 20 a draw of 30
                // is cut to 12, and the phase returns to 0.
                const int len = std::min ({ 1 + random.nextInt (32), 32 - gridPhase, n - p });
                // The view aliases buffer, so processing happens in place.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, p, len);
                {
                    ScopedAllocationCount count;
                    stage.process (view);
                    allocations += count.count();
                }
                gridPhase = (gridPhase + len) % 32;
                p += len;
            }

            EXPECT_EQ (allocations, 0) << rate << " Hz";
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = input.getSample (ch, i), y = buffer.getSample (ch, i);
                    // Non-finite input may come out non-finite, so finiteness is required only
                    // where the input was finite.
                    if (std::isfinite (x))
                    {
                        ASSERT_TRUE (std::isfinite (y)) << rate << " Hz, " << numChannels << " ch, sample " << i;
                    }
                    // Subnormal output is never allowed, whatever the input was.
                    ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << rate << " Hz, " << numChannels << " ch, sample " << i;
                }
        }
}
} // namespace velto::test
