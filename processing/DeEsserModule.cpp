#include "processing/DeEsserModule.h"
#include "processing/dsp/SvfPair.h"

namespace
{
constexpr double amountRampSeconds = 0.06;
constexpr double listenRampSeconds = 0.02;
constexpr double freqRampSeconds = 0.05;
constexpr double energyAttackMs = 1.0, energyReleaseMs = 25.0;
constexpr double reduceMs = 0.5, recoverMs = 60.0;   // grabs an S at once, lets go over a syllable
constexpr double highestTuning = 0.45;               // of the sample rate: keeps tan() well away from Nyquist
constexpr double sqrt2 = 1.4142135623730951;         // Butterworth damping
constexpr double dbToHalfLog = 0.057564627324851146; // ln(10) / 40: A = 10^(gr / 40)
constexpr double silentEnergy = 1e-9;
constexpr float maxReductionDb = 12.0f;
// Dividing by 0.625 makes the reduction 1.6 times a plain compressor's, for a firmer hold on an S.
constexpr float reductionDivisor = 0.625f;

} // namespace

DeEsserModule::DeEsserModule (const std::atomic<float>* freqParam, const std::atomic<float>* amountParam, const std::atomic<float>* listenParam)
    : freq (freqParam), amount (amountParam), listen (listenParam)
{
}

double DeEsserModule::tuning (float frequency) const noexcept
{
    return std::tan (juce::MathConstants<double>::pi * std::min ((double) frequency, highestTuning * sampleRate) / sampleRate);
}

void DeEsserModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    energyAttack = velto::onePoleCoefficient (energyAttackMs, sampleRate);
    energyRelease = velto::onePoleCoefficient (energyReleaseMs, sampleRate);
    reduceCoefficient = velto::onePoleCoefficient (reduceMs, sampleRate);
    recoverCoefficient = velto::onePoleCoefficient (recoverMs, sampleRate);
    amountRamp.reset (velto::rampSteps (amountRampSeconds, sampleRate));
    listenRamp.reset (velto::rampSteps (listenRampSeconds, sampleRate));
    freqRamp.reset (velto::rampSteps (freqRampSeconds, sampleRate));
    meter.prepare (sampleRate);
    reset();
}

void DeEsserModule::reset()
{
    meter.reset();
    sideEnergy = fullEnergy = 0.0;
    gr = 0.0;
    for (auto& c : channels)
    {
        c.side1.reset();
        c.side2.reset();
        c.shelf.reset();
    }
    amountRamp.setCurrentAndTargetValue (0.01f * velto::readParam (amount));
    listenRamp.setCurrentAndTargetValue (velto::readSwitch (listen) ? 1.0f : 0.0f);
    freqRamp.setCurrentAndTargetValue (velto::readParam (freq, 6500.0f));
    g.snap (tuning (freqRamp.getCurrentValue()));
}

void DeEsserModule::update()
{
    amountRamp.setTargetValue (0.01f * velto::readParam (amount));
    listenRamp.setTargetValue (velto::readSwitch (listen) ? 1.0f : 0.0f);
    freqRamp.setTargetValue (velto::readParam (freq, 6500.0f));
    g.retarget (tuning (freqRamp.skip (velto::controlGrid)));

    velto::flushTiny (sideEnergy);
    velto::flushTiny (fullEnergy);
    velto::flushTiny (gr);
    for (auto& c : channels)
        for (auto* svf : { &c.side1, &c.side2, &c.shelf })
        {
            velto::flushTiny (svf->s1);
            velto::flushTiny (svf->s2);
        }
}

void DeEsserModule::process (juce::AudioBuffer<float>& buffer)
{
    const int numCh = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    if (numCh == 2)
    {
        processStereo (data, n);
        buffer.setNotClear();
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const double gNow = g.next();
        const float h = amountRamp.getNextValue();
        const float m = listenRamp.getNextValue();

        double side = 0.0, full = 0.0;
        for (int ch = 0; ch < numCh; ++ch)
        {
            const double x = velto::finiteOrZero (data[ch][i]);
            const double s = channels[ch].side2.process (channels[ch].side1.process (x, gNow, sqrt2).high, gNow, sqrt2).high;
            side += s * s;
            full += x * x;
        }
        const auto w = followSample (side, full, h, gNow);
        for (int ch = 0; ch < numCh; ++ch)
        {
            const float in = data[ch][i];
            const double x = velto::finiteOrZero (in);
            const auto f = channels[ch].shelf.process (x, w.tuning, sqrt2);
            const float shelved = (float) (w.a * w.a * x + w.band * f.band + w.low * f.low);
            data[ch][i] = (in - 2.0f * shelved) * m + shelved;
        }
    }
    buffer.setNotClear();
}

DeEsserModule::ShelfWeights DeEsserModule::followSample (double side, double full, float h, double gNow) noexcept
{
    sideEnergy += (side - sideEnergy) * (side > sideEnergy ? energyAttack : energyRelease);
    fullEnergy += (full - fullEnergy) * (full > fullEnergy ? energyAttack : energyRelease);

    float target = 0.0f;
    if (h > 0.0f && sideEnergy > silentEnergy && fullEnergy > silentEnergy)
    {
        const float threshold = -4.0f - 12.0f * h;
        const float over = 10.0f * std::log10 ((float) (sideEnergy / fullEnergy)) - threshold;
        if (over > 0.0f)
            target = std::max (-maxReductionDb, -(1.0f - 1.0f / (2.0f + 4.0f * h)) * over / reductionDivisor);
    }
    gr += (target - gr) * (target < gr ? reduceCoefficient : recoverCoefficient);
    meter.push ((float) -gr);

    // Trapezoidal high shelf of gain A^2 = 10^(gr / 20); scaling the tuning by sqrt(A) keeps the
    // shelf's midpoint at the frequency as the gain moves.
    // No reduction (the usual case between S sounds and always at amount 0): exp(0) and
    // sqrt(1) are exactly 1, so they are not computed.
    const bool flat = gr == 0.0;
    const double a = flat ? 1.0 : std::exp (gr * dbToHalfLog);
    return { a, flat ? gNow : gNow * std::sqrt (a), sqrt2 * a * (1.0 - a), 1.0 - a * a };
}

// The same per-sample work as process() with both channels' filters side by side, two doubles to a
// register; every lane does the scalar arithmetic in the scalar order, and the channel sums add
// the left channel first, as the loop over channels does.
void DeEsserModule::processStereo (float* const* data, int n) noexcept
{
    using oruvan::DoublePair;
    using oruvan::both;
    auto& left = channels[0];
    auto& right = channels[1];
    velto::SvfPair side1 (left.side1, right.side1), side2 (left.side2, right.side2), shelf (left.shelf, right.shelf);

    for (int i = 0; i < n; ++i)
    {
        const double gNow = g.next();
        const float h = amountRamp.getNextValue();
        const float m = listenRamp.getNextValue();

        const float in[2] = { data[0][i], data[1][i] };
        const DoublePair x { velto::finiteOrZero (in[0]), velto::finiteOrZero (in[1]) };
        const DoublePair s = side2.process (side1.process (x, gNow, sqrt2).high, gNow, sqrt2).high;
        const DoublePair s2 = s * s, x2 = x * x;
        const double side = (0.0 + s2[0]) + s2[1];
        const double full = (0.0 + x2[0]) + x2[1];
        const auto w = followSample (side, full, h, gNow);
        const auto f = shelf.process (x, w.tuning, sqrt2);
        const DoublePair shelved = both (w.a * w.a) * x + both (w.band) * f.band + both (w.low) * f.low;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto shelvedFloat = (float) shelved[ch];
            data[ch][i] = (in[ch] - 2.0f * shelvedFloat) * m + shelvedFloat;
        }
    }

    side1.store (left.side1, right.side1);
    side2.store (left.side2, right.side2);
    shelf.store (left.shelf, right.shelf);
}
