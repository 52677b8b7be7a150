#pragma once

#include "processing/dsp/Oversampler.h"
#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 7 ("COLOR"): a 4-times oversampled asymmetric tanh shaper with level-compensated
// drive, a tilt tone (two shelves) and a dry/wet mix whose dry path is delayed to match the
// oversampler. With nothing to mix in, the stage only delays.
class SaturationModule : public VoxModule
{
public:
    SaturationModule (const std::atomic<float>* driveParam, const std::atomic<float>* toneParam,
                      const std::atomic<float>* mixParam)
        : drivePercent (driveParam), tonePercent (toneParam), mixPercent (mixParam) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return oruvan::Oversampler::latencySamples; }

    // 18 dB into the shaper at the lowest drive: 10^(18/20) rounded to single precision.
    static constexpr double shaperInputGain = 7.943282127380371;
    // Drive percent to the drive gain: 0.125 at 0 %, 12 dB more at 100 %.
    static double driveGain (double percent) noexcept;

    // The curve on u = input x 7.943 x drive gain: u + 0.08 u^2 (held at its minimum -3.125 below
    // u = -6.25, so the curve stays monotonic) into tanh, then scaled by 1 / (7.943 x 0.125) so
    // that small signals at the lowest drive pass at unity gain. On a pair, or on a quad or an
    // octet (two or four neighbouring pairs) in the wide builds, with the same arithmetic lane by lane.
    template <typename V>
    __attribute__ ((always_inline)) static void shapeInPlace (V& u) noexcept
    {
        const V bent = u + 0.08 * u * u;
        u = u < -6.25 ? V {} - 3.125 : bent;
        oruvan::tanhInPlace (u);
        u *= 1.007140357312014;
    }

    static oruvan::DoublePair shape (oruvan::DoublePair u) noexcept
    {
        shapeInPlace (u);
        return u;
    }

    // One tone shelf: coefficients that glide sample by sample toward each new design over one
    // 32-sample grid period, and the filter state of both channels.
    struct ToneShelf : velto::CoefficientGlide
    {
        oruvan::DoublePair z1 {}, z2 {};

        // Current and target set to the design, no glide left over, state cleared.
        void restart (const velto::BiquadCoefficients& design) noexcept;
        oruvan::DoublePair process (oruvan::DoublePair x) noexcept;
    };

    const ToneShelf& getLowShelf() const noexcept { return lowShelf; }
    const ToneShelf& getHighShelf() const noexcept { return highShelf; }
    bool isIdle() const noexcept { return idle; }

private:
    static constexpr int dryDelayLength = oruvan::Oversampler::latencySamples;

    void designShelves (float tone, bool restart) noexcept;
    void computeDriveAndCompensation (float percent) noexcept;
    void runIdle (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

    // Calls work (done, run) for the runs of the next n samples that do not wrap around the dry
    // delay (samples done to done + run - 1, from the write index on), advancing the index after
    // each: the exchange with the delay line then runs a channel at a time on whole vectors.
    template <typename Work>
    void forEachDryRun (int n, Work&& work) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, dryDelayLength - dryIndex);
            work (done, run);
            done += run;
            dryIndex += run;
            if (dryIndex == dryDelayLength)
                dryIndex = 0;
        }
    }

    void runActive (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

    const std::atomic<float>* drivePercent;
    const std::atomic<float>* tonePercent;
    const std::atomic<float>* mixPercent;

    oruvan::Oversampler oversampler;
    velto::LinearRamp drive, tone, mix;
    velto::GridValue<double> driveValue, compensation;
    double targetDrive = 0.125, targetCompensation = 1.0;
    ToneShelf lowShelf, highShelf;

    float dryDelay[2][dryDelayLength] {};
    int dryIndex = 0;

    oruvan::DoublePair dcIn {}, dcOut {};
    double dcPole = 0.99895;
    double sampleRate = 48000.0;

    int warmUp = 0;
    bool idle = true;
};
