#include "processing/CompressorStage.h"

namespace
{
constexpr double mixRampSeconds = 0.03;
// Far wider than the rounding of the single-precision level (about 1e-5 dB).
constexpr double quietMarginDb = 0.01;

// Decaying state is cut off far below anything audible, so that it never turns subnormal.
} // namespace

CompressorStage::CompressorStage (const Character& c, const std::atomic<float>* amountParam, const std::atomic<float>* mixParam)
    : character (c), amount (amountParam), mix (mixParam)
{
}

float CompressorStage::staticReduction (float o) const noexcept
{
    const float half = character.kneeWidthDb * 0.5f;
    if (o >= half)
        return character.slopeAboveKnee * o;
    if (o <= -half)
        return 0.0f;
    const float into = o + half;
    return character.slopeAboveKnee * (into * into) / (2.0f * character.kneeWidthDb);
}

float CompressorStage::thresholdDb (float a) const noexcept
{
    return character.thresholdAtZero + character.thresholdPerPercent * a;
}

float CompressorStage::makeupDb (float a) const noexcept
{
    return staticReduction (character.makeupReferenceDb - thresholdDb (a));
}

void CompressorStage::setRiseTime (float a) noexcept
{
    riseCoefficient = velto::onePoleCoefficient (character.riseMsAtZero + character.risePerPercentMs * (double) a, sampleRate);
}

// With the amount at 0 the stage glides to unity whatever the mix says.
float CompressorStage::mixTarget() const noexcept
{
    return velto::readParam (amount) > 0.0f ? 0.01f * velto::readParam (mix) : 0.0f;
}

void CompressorStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    detector.setTimes (character.detectorAttackMs, character.detectorReleaseMs, sampleRate);
    fallCoefficient = velto::onePoleCoefficient (character.fallMs, sampleRate);
    slowFallCoefficient = character.slowFallMs > 0.0 ? velto::onePoleCoefficient (character.slowFallMs, sampleRate) : 1.0;
    amountRamp.reset (velto::rampSteps (character.amountRampSeconds, sampleRate));
    mixRamp.reset (velto::rampSteps (mixRampSeconds, sampleRate));
    meter.prepare (sampleRate);
    reset();
}

void CompressorStage::reset()
{
    detector.reset();
    fast = slow = 0.0;
    meter.reset();
    amountRamp.setCurrentAndTargetValue (velto::readParam (amount));
    mixRamp.setCurrentAndTargetValue (mixTarget());
    const float a = amountRamp.getCurrentValue();
    threshold.snap (thresholdDb (a));
    makeup.snap (makeupDb (a));
    setRiseTime (a);
    setQuietEnvelope();
}

// The threshold moves in a straight line from `value` to `end` over the period, so the lower of
// the two bounds it. An envelope at or under quietEnvelope has a level more than a small margin
// under the knee's lower edge at every sample, where the curve gives exactly 0 without needing
// the logarithm. The level's floor of -90 dB must lie under that edge too, or it could be above it.
void CompressorStage::setQuietEnvelope() noexcept
{
    const double lowest = std::min (threshold.value, threshold.end) - 0.5 * (double) character.kneeWidthDb - quietMarginDb;
    quietEnvelope = lowest > -90.0 ? std::pow (10.0, lowest * 0.05) : -1.0;
}

void CompressorStage::update()
{
    amountRamp.setTargetValue (velto::readParam (amount));
    mixRamp.setTargetValue (mixTarget());
    const float a = amountRamp.skip (velto::controlGrid);
    threshold.retarget (thresholdDb (a));
    makeup.retarget (makeupDb (a));
    if (character.risePerPercentMs != 0.0)
        setRiseTime (a);
    setQuietEnvelope();

    velto::flushTiny (detector.envelope);
    velto::flushTiny (fast);
    velto::flushTiny (slow);
}

void CompressorStage::process (juce::AudioBuffer<float>& buffer)
{
    const int numCh = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();
    const bool blended = character.slowFallMs > 0.0;

    for (int i = 0; i < n; ++i)
    {
        float peak = velto::PeakDetector::peakAcross (data, numCh, i);
        if (! (peak <= std::numeric_limits<float>::max()))
            peak = 0.0f;   // an infinite sample would leave the envelope at NaN for good
        detector.push (peak);
        const float thresholdNow = (float) threshold.next();
        const float r = detector.envelope <= quietEnvelope ? 0.0f : staticReduction (detector.levelDb() - thresholdNow);
        fast += (r - fast) * (fast < r ? riseCoefficient : fallCoefficient);
        float reduction;
        if (blended)
        {
            slow += (r - slow) * (slow < r ? riseCoefficient : slowFallCoefficient);
            reduction = character.fastWeight * (float) fast + character.slowWeight * (float) slow;
        }
        else
        {
            reduction = (float) fast;
        }

        const float makeupNow = (float) makeup.next();
        const float m = mixRamp.getNextValue();
        meter.push (m > 0.0f ? reduction : 0.0f);

        // With the mix at exactly 0 the gain is exactly 1 (the reduction and make-up are finite),
        // so the costly conversion and the multiply are skipped; the detector and smoothers above
        // still run, since the sound after the mix rises depends on them.
        if (m != 0.0f)
        {
            const float g = 1.0f + m * (velto::dbToGain (makeupNow - reduction) - 1.0f);
            for (int ch = 0; ch < numCh; ++ch)
                data[ch][i] *= g;
        }
    }
    buffer.setNotClear();
}
