#include "processing/GateModule.h"

namespace
{
constexpr double rampSeconds = 0.02;
constexpr double attackMs = 0.5;
constexpr double releaseMs = 130.0;
constexpr double openingMs = 1.0;
constexpr double closingMs = 80.0;
constexpr double holdSeconds = 0.06;
// An open gate only closes once the level is this far below the threshold.
constexpr float hysteresisDb = 3.0f;
constexpr float deepestReductionDb = -60.0f;
// Reduction of 0 dB..100 % amount maps to 0..3 dB per dB below the threshold.
constexpr float slopePerPercent = 3.0f * 0.01f;
constexpr double ln10Over20 = 0.11512925464970229;
// An envelope or reduction this close to 0 is inaudible and would decay into subnormals.
constexpr double envelopeFloor = 1.0e-30;
constexpr double reductionFloorDb = -1.0e-12;
} // namespace

float GateModule::readThreshold() const noexcept { return velto::readParam (thresholdDb, -60.0f); }
float GateModule::readSlope() const noexcept { return velto::readParam (amountPercent) * slopePerPercent; }

void GateModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double rate = spec.sampleRate;
    detector.setTimes (attackMs, releaseMs, rate);
    openingCoeff = velto::onePoleCoefficient (openingMs, rate);
    closingCoeff = velto::onePoleCoefficient (closingMs, rate);
    holdLength = (int) std::lround (holdSeconds * rate);
    meter.prepare (rate, reductionDb);
    const int steps = velto::rampSteps (rampSeconds, rate);
    threshold.reset (steps);
    slope.reset (steps);
    detector.reset();
    reset();
}

void GateModule::reset()
{
    detector.reset();
    meter.reset (reductionDb);
    holdCounter = 0;
    open = false;
    reduction = 0.0;
    threshold.setCurrentAndTargetValue (readThreshold());
    slope.setCurrentAndTargetValue (readSlope());
}

void GateModule::update()
{
    threshold.setTargetValue (readThreshold());
    slope.setTargetValue (readSlope());
}

void GateModule::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numCh = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        // The detector skips non-finite samples: one infinity would leave the envelope infinite,
        // then NaN, and the gate stuck.
        const float peak = velto::PeakDetector::peakAcross (data, numCh, i);
        detector.push (peak <= FLT_MAX ? peak : 0.0f);
        const float level = detector.levelDb();
        const float thr = threshold.getNextValue();
        const float s = slope.getNextValue();

        if (level > thr)
        {
            open = true;
            holdCounter = holdLength;
        }
        else if (open && level < thr - hysteresisDb)
        {
            // The hold counts only the samples well below the threshold; the last one closes.
            if (holdCounter-- <= 1)
                open = false;
        }

        const double target = open ? 0.0 : (double) juce::jlimit (deepestReductionDb, 0.0f, (level - thr) * s);
        reduction += (target - reduction) * (target > reduction ? openingCoeff : closingCoeff);
        if (reduction > reductionFloorDb)
            reduction = 0.0;

        meter.push ((float) -reduction, reductionDb);

        if (reduction != 0.0)
        {
            const auto gain = (float) std::exp (reduction * ln10Over20);
            for (int ch = 0; ch < numCh; ++ch)
                data[ch][i] *= gain;
        }
    }

    if (detector.envelope < envelopeFloor)
        detector.envelope = 0.0;
}
