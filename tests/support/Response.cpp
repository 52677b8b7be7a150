/*
 * Measures a stage's impulse response through StageRunner and evaluates it: responseDb takes the
 * response's discrete-time Fourier transform at one frequency, and decaysToSilence checks that
 * every sample is finite and that the last tenth is quiet.
 */
#include <gtest/gtest.h>
#include "tests/support/Response.h"

namespace velto::test
{
std::vector<float> impulseResponse (VoxModule& stage, double sampleRate, double seconds, int numChannels, double settleSeconds)
{
    StageRunner runner { stage };
    // The same runner handles both runs, so the impulse meets a stage whose ramps have ended.
    juce::AudioBuffer<float> silence (numChannels, (int) (settleSeconds * sampleRate));
    silence.clear();
    runner.run (silence);

    auto buffer = toBuffer (impulse ((int) (seconds * sampleRate)), numChannels);
    runner.run (buffer);
    const auto* out = buffer.getReadPointer (0);
    // Only channel 0 is returned.
    return { out, out + buffer.getNumSamples() };
}

double responseDb (const std::vector<float>& ir, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * pi * frequency / sampleRate;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        re += ir[i] * std::cos (w * (double) i);
        im -= ir[i] * std::sin (w * (double) i);
    }
    // Power in dB, with a floor of 1e-300, so an all-zero response gives about -3000 dB rather
    // than the log of zero.
    return 10.0 * std::log10 (std::max (re * re + im * im, 1e-300));
}

::testing::AssertionResult decaysToSilence (const std::vector<float>& ir)
{
    float peak = 0.0f;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        if (! std::isfinite (ir[i]))
            return ::testing::AssertionFailure() << "not finite at sample " << i;
        peak = std::max (peak, std::abs (ir[i]));
    }
    // The last tenth of the response; for example, 1000 samples give a tail starting at 900.
    const size_t tailStart = ir.size() - ir.size() / 10;
    float tail = 0.0f;
    for (size_t i = tailStart; i < ir.size(); ++i)
        tail = std::max (tail, std::abs (ir[i]));
    // Written as !(peak > 0) so an all-zero or empty response fails too. A factor of 1e-6 in
    // amplitude is -120 dB.
    if (! (peak > 0.0f) || tail > peak * 1.0e-6f)
        return ::testing::AssertionFailure() << "peak " << peak << ", tail " << tail;
    return ::testing::AssertionSuccess();
}
} // namespace velto::test
