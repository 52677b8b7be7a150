/*
 * Implements the shared test fixtures. They include signal makers, measurements on float arrays
 * and buffers, and a driver that runs one VoxModule on a 32-sample update grid. They also include
 * helpers that build a prepared processor, set parameters in plain units and feed audio in
 * host-sized blocks. StageRunner keeps gridPhase between run calls, so successive runs continue
 * the same grid.
 */
#include <gtest/gtest.h>
#include "tests/support/Audio.h"
#include "processor/VeltoAudioProcessor.h"

namespace velto::test
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude, double phase)
{
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate + phase);
    return x;
}

std::vector<float> impulse (int numSamples, int at, float amplitude)
{
    std::vector<float> x ((size_t) numSamples, 0.0f);
    // at must lie within 0..numSamples - 1.
    x[(size_t) at] = amplitude;
    return x;
}

std::vector<float> whiteNoise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) numSamples);
    for (auto& v : x)
        v = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return x;
}

juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono, int numChannels)
{
    juce::AudioBuffer<float> b (numChannels, (int) mono.size());
    for (int ch = 0; ch < numChannels; ++ch)
        b.copyFrom (ch, 0, mono.data(), (int) mono.size());
    return b;
}

double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // n of zero or less gives 0 instead of dividing by zero.
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

// RMS is floored at 1e-30, so silence reads -600 dB rather than minus infinity.
double rmsDb (const float* x, int n) { return 20.0 * std::log10 (std::max (rms (x, n), 1e-30)); }

float peakAbs (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

double toneAmplitude (const float* x, int n, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * pi * frequency * i / sampleRate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    // Correlating with cos and sin at one frequency gives that bin's magnitude; for a sine of
    // amplitude A over whole cycles, the magnitude is A n / 2, so the factor 2 / n returns A.
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

float largestStep (const float* x, int n)
{
    float s = 0.0f;
    for (int i = 1; i < n; ++i)
        s = std::max (s, std::abs (x[i] - x[i - 1]));
    return s;
}

int peakIndex (const float* x, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

bool hasSubnormals (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::fpclassify (b.getSample (ch, i)) == FP_SUBNORMAL)
                return true;
    return false;
}

void StageRunner::run (juce::AudioBuffer<float>& buffer, int hostBlock, const std::function<void (int)>& beforeUpdate)
{
    const int n = buffer.getNumSamples();
    for (int start = 0; start < n; start += hostBlock)
    {
        const int end = std::min (n, start + hostBlock);
        for (int p = start; p < end;)
        {
            // update runs only when the running position is on the 32-sample grid, whatever the
            // host block size. With hostBlock 48, the first block is split 32 + 16 (updates at 0
            // and 32), and the next is split 16 + 32 (an update only at 64).
            if (gridPhase == 0)
            {
                if (beforeUpdate)
                    beforeUpdate (p);
                stage.update();
            }
            const int len = std::min (32 - gridPhase, end - p);
            // The view points into buffer's own channel data at offset p, so the stage writes its
            // output in place.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), p, len);
            stage.process (view);
            gridPhase = (gridPhase + len) % 32;
            p += len;
        }
    }
}

juce::dsp::ProcessSpec stageSpec (double sampleRate, int numChannels)
{
    // A maximum block of 32 matches the grid, and run never hands process more than 32 samples.
    return { sampleRate, 32, (juce::uint32) numChannels };
}

double measureGainDb (VoxModule& stage, double frequency, double sampleRate, int numChannels, float amplitude, double seconds)
{
    const int n = (int) (seconds * sampleRate);
    auto buffer = toBuffer (sine (frequency, sampleRate, n, amplitude), numChannels);
    StageRunner { stage }.run (buffer);
    // Only the second half is measured, so start-up transients are left out; an output of 0.05
    // from 0.1 reads about -6.02 dB.
    const int tail = n / 2;
    const auto* out = buffer.getReadPointer (0) + (n - tail);
    return 20.0 * std::log10 (toneAmplitude (out, tail, frequency, sampleRate) / amplitude);
}

std::unique_ptr<VeltoAudioProcessor> makeProcessor (int numChannels, double sampleRate, int maxBlock)
{
    auto p = std::make_unique<VeltoAudioProcessor>();
    // One channel gives mono; any other count gives stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    // Layout first, then rate and block size, then prepareToPlay, so preparation sees the final
    // layout and rate.
    p->prepareToPlay (sampleRate, maxBlock);
    return p;
}

void setParam (juce::AudioProcessor& p, const juce::String& id, float plainValue)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (ranged->getParameterID() == id)
            {
                // The plain value is normalized through the parameter's range before being set,
                // and the host is notified.
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plainValue));
                return;
            }
    // An unknown ID records a non-fatal failure and leaves every parameter unchanged.
    ADD_FAILURE() << "no parameter " << id;
}

void processInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, const std::vector<int>& blockSizes)
{
    juce::MidiBuffer midi;
    const int n = buffer.getNumSamples();
    size_t k = 0;
    for (int start = 0; start < n;)
    {
        // Cycles through blockSizes and shortens the last block: sizes {100, 28} over 300 samples
        // give 100, 28, 100, 28, 44.
        const int len = std::min (blockSizes[k++ % blockSizes.size()], n - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
        p.processBlock (view, midi);
        start += len;
    }
}
} // namespace velto::test
