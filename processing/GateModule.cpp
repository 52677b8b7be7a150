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
// Far wider than the rounding of the single-precision level (about 1e-5 dB).
constexpr double boundMarginDb = 0.01;

// The envelope whose level is `db`, or -1 (no envelope) when the level's -90 dB floor could lie
// above that point, where the envelope alone cannot tell on which side of it the level is.
double envelopeBound (double db) noexcept
{
    return db > -90.0 + boundMarginDb ? std::pow (10.0, db * 0.05) : -1.0;
}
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
    meter.prepare (rate);
    const int steps = velto::rampSteps (rampSeconds, rate);
    threshold.reset (steps);
    slope.reset (steps);
    detector.reset();
    reset();
}

void GateModule::reset()
{
    detector.reset();
    meter.reset();
    holdCounter = 0;
    open = false;
    reduction = 0.0;
    threshold.setCurrentAndTargetValue (readThreshold());
    slope.setCurrentAndTargetValue (readSlope());
    setBounds();
}

// An envelope clearly above the highest threshold this period reaches opens the gate (and holds
// it) whatever the amount, so the logarithm is not needed there: a voice spends most of its time
// there. At an amount of 0 with both ramps at rest, the level only decides whether the gate opens
// or counts its hold down (the reduction's target is 0 either way), so an envelope clearly below
// the closing point decides that without the logarithm as well.
void GateModule::setBounds() noexcept
{
    const bool atRest = ! threshold.isSmoothing() && ! slope.isSmoothing() && slope.getTargetValue() == 0.0f;
    const double thr = threshold.getTargetValue();
    // A ramping threshold stays between where it is and where it goes.
    const double highest = std::max (thr, (double) threshold.getCurrentValue());
    opensAbove = std::pow (10.0, (highest + boundMarginDb) * 0.05);
    closesBelow = atRest ? envelopeBound (thr - (double) hysteresisDb - boundMarginDb) : -1.0;
}

void GateModule::update()
{
    threshold.setTargetValue (readThreshold());
    slope.setTargetValue (readSlope());
    setBounds();

    // At the grid point, not per process() call, so the output does not depend on how the host
    // splits its blocks.
    velto::flushTiny (detector.envelope, envelopeFloor);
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
        const float thr = threshold.getNextValue();
        const float s = slope.getNextValue();

        double target = 0.0;
        if (detector.envelope >= opensAbove)
        {
            open = true;
            holdCounter = holdLength;
        }
        else if (detector.envelope <= closesBelow)
        {
            if (open && holdCounter-- <= 1)
                open = false;
        }
        else
        {
            const float level = detector.levelDb();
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
            target = open ? 0.0 : (double) juce::jlimit (deepestReductionDb, 0.0f, (level - thr) * s);
        }

        reduction += (target - reduction) * (target > reduction ? openingCoeff : closingCoeff);
        if (reduction > reductionFloorDb)
            reduction = 0.0;

        meter.push ((float) -reduction);

        if (reduction != 0.0)
        {
            const auto gain = (float) std::exp (reduction * ln10Over20);
            for (int ch = 0; ch < numCh; ++ch)
                data[ch][i] *= gain;
        }
    }
}
