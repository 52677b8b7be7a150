#pragma once

#include <cstdint>
#include <vector>
#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 11: output gain, then a look-ahead limiter that keeps the estimated true peak
// under -0.3 dBFS. The limiter always runs and always delays by its look-ahead; "out_limiter"
// only fades its gain in and out, so switching it never changes the latency.
class OutputModule : public VoxModule
{
public:
    OutputModule (const std::atomic<float>* gainDbParam, const std::atomic<float>* limiterParam)
        : gainDb (gainDbParam), limiterOn (limiterParam) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return lookAhead; }
    int getLatencySamplesAt (double sampleRate) const override { return lookAheadAt (sampleRate); }
    static int lookAheadAt (double sampleRate);

    // -0.3 dBFS
    static constexpr double ceiling = 0.9660508789898133;

    // One entry of the sliding-minimum deque. The index is signed so that "older than the
    // window" can be tested for the first samples, before a whole window has passed.
    struct Minimum
    {
        std::int64_t index;
        double gain;
    };

    // Raised when an output sample reaches full scale; cleared by the editor, never by reset().
    std::atomic<bool> clipFlag { false };

private:
    template <int NumChannels>
    void applyAndDelay (float* const* data, int i, double averaged, bool& clipped) noexcept;
    template <int NumChannels>
    void passAtUnity (float* const* data, int numSamples, double averaged, bool& clipped) noexcept;
    template <int NumChannels>
    void processChannels (float* const* data, int numSamples) noexcept;

    const std::atomic<float>* gainDb;
    const std::atomic<float>* limiterOn;
    velto::LinearRamp gain, fade;

    int lookAhead = 0;   // 0 until prepared
    int window = 0;

    // Interpolation taps for the points a quarter, a half and three quarters of a sample after the
    // sample 16 before the newest, applied to the newest 32 samples (oldest first).
    alignas (16) float taps[3][32] {};
    // Gained samples no larger than this cannot make an estimate that reaches the ceiling.
    float quietBelow = 0.0f;

    // Gained input: a ring of 64 (the interpolator's 32 samples plus a whole sub-block written
    // ahead of them), each sample written twice so that any 32 in a row are contiguous.
    static constexpr int historyRing = 64;
    alignas (16) float history[2][2 * historyRing] {};
    int historyPos = 0;   // where the next sample goes
    float lastThreeQuarters[2] {};   // the previous stretch's last interpolated point

    std::vector<Minimum> deque;
    int dequeFront = 0, dequeSize = 0;
    std::int64_t sampleCount = 0;

    double smoothed = 1.0, release = 0.0;

    std::vector<double> average;
    int averagePos = 0;
    double averageSum = 0.0;
    int unityRun = 0;   // samples in a row whose smoothed gain was exactly 1, up to the window

    std::vector<float> delay[2];
    int delayPos = 0;
};
