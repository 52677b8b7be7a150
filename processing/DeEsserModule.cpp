#include "processing/DeEsserModule.h"
#include "processing/dsp/SvfSteps.h"

namespace
{
constexpr double amountRampSeconds = 0.06;
constexpr double listenRampSeconds = 0.02;
constexpr double freqRampSeconds = 0.05;
constexpr double energyAttackMs = 1.0, energyReleaseMs = 25.0;
constexpr double reduceMs = 0.5, recoverMs = 60.0;   // grabs an S at once, lets go over a syllable
constexpr double highestTuning = 0.45;               // of the sample rate: keeps tan() well away from Nyquist
constexpr double sqrt2 = 1.4142135623730951;         // Butterworth damping
constexpr double dbToQuarterLog = 0.028782313662425573; // ln(10) / 80: sqrt(A) = e^(gr x this)
constexpr double silentEnergy = 1e-9;
constexpr float maxReductionDb = 12.0f;
// Dividing by 0.625 makes the reduction 1.6 times a plain compressor's, for a firmer hold on an S.
constexpr float reductionDivisor = 0.625f;

// e^r for |r| <= ln(2) / 2 (the reduction, at most 12 dB, keeps r within [-0.346, 0]): the [6/6]
// Pade form P(r) / P(-r), good to 1e-18 there and exactly 1 at r = 0, so a stage at rest is
// exactly transparent.
oruvan::DoublePair expNearZero (oruvan::DoublePair r) noexcept
{
    using oruvan::both;
    const auto r2 = r * r;
    const auto even = both (1.0) + r2 * (both (5.0 / 44.0) + r2 * (both (1.0 / 792.0) + r2 * both (1.0 / 665280.0)));
    const auto odd = r * (both (0.5) + r2 * (both (1.0 / 66.0) + r2 * both (1.0 / 15840.0)));
    return (even + odd) / (even - odd);
}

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
    wide = oruvan::wideArithmeticAvailable();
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
    clearState();
    resting = false;
    amountRamp.setCurrentAndTargetValue (0.01f * velto::readParam (amount));
    listenRamp.setCurrentAndTargetValue (velto::readSwitch (listen) ? 1.0f : 0.0f);
    freqRamp.setCurrentAndTargetValue (velto::readParam (freq, 6500.0f));
    tunedFrequency = freqRamp.getCurrentValue();
    tunedValue = tuning (tunedFrequency);
    g.snap (tunedValue);
}

void DeEsserModule::update()
{
    amountRamp.setTargetValue (0.01f * velto::readParam (amount));
    listenRamp.setTargetValue (velto::readSwitch (listen) ? 1.0f : 0.0f);
    freqRamp.setTargetValue (velto::readParam (freq, 6500.0f));
    // A resting frequency keeps its tuning: no tangent per grid period.
    const float f = freqRamp.skip (velto::controlGrid);
    if (f != tunedFrequency)
    {
        tunedFrequency = f;
        tunedValue = tuning (f);
    }
    g.retarget (tunedValue);

    velto::flushTiny (sideEnergy);
    velto::flushTiny (fullEnergy);
    velto::flushTiny (gr);
    for (auto& c : channels)
        for (auto* svf : { &c.side1, &c.side2, &c.shelf })
        {
            velto::flushTiny (svf->s1);
            velto::flushTiny (svf->s2);
        }

    // At an amount of 0 with no reduction left and the listen switch off, the stage rests: the
    // output is the input and nothing else runs. It wakes from silence (filters and energies at
    // 0) when the amount or the listen switch starts to move; the energies' 1 ms attack has
    // caught up long before the amount's 60 ms ramp asks for any reduction.
    const bool active = amountRamp.getCurrentValue() != 0.0f || amountRamp.isSmoothing() || gr != 0.0
                        || listenRamp.getCurrentValue() != 0.0f || listenRamp.isSmoothing();
    if (resting && active)
        clearState();
    resting = ! active;
}

void DeEsserModule::clearState() noexcept
{
    sideEnergy = fullEnergy = 0.0;
    gr = 0.0;
    for (auto& c : channels)
    {
        c.side1.reset();
        c.side2.reset();
        c.shelf.reset();
    }
}

void DeEsserModule::process (juce::AudioBuffer<float>& buffer)
{
    const int numCh = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (numCh == 0)
        return;
    auto* const* data = buffer.getArrayOfWritePointers();
    if (resting)
    {
        // What the whole path gives at rest (no reduction, listen off): the input, a sample
        // that is not finite turned into not-a-number as the mix would.
        for (int ch = 0; ch < numCh; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float in = data[ch][i];
                const float shelved = velto::finiteOrZero (in);
                data[ch][i] = (in - 2.0f * shelved) * 0.0f + shelved;
            }
        for (int i = 0; i < n; ++i)
            meter.push (0.0f);
        buffer.setNotClear();
        return;
    }
    for (int start = 0; start < n; start += velto::controlGrid)
    {
        float* piece[2] = { data[0] + start, numCh > 1 ? data[1] + start : nullptr };
        processPiece (piece, numCh, std::min (velto::controlGrid, n - start));
    }
    buffer.setNotClear();
}

// Single precision, and kept out of the wide build: fused multiply-adds would round these
// differently from the portable build.
float DeEsserModule::reductionTarget (double side, double full, float ratio, float h, QuietBound& quiet) noexcept
{
    if (! (h > 0.0f && side > silentEnergy && full > silentEnergy))
        return 0.0f;

    const float threshold = -4.0f - 12.0f * h;
    if (h != quiet.amount)
    {
        // 0.999 is 0.004 dB under the threshold, far more than the logarithm's rounding.
        quiet.amount = h;
        quiet.ratio = 0.999f * std::pow (10.0f, 0.1f * threshold);
    }
    if (ratio < quiet.ratio)
        return 0.0f;
    const float over = 10.0f * std::log10 (ratio) - threshold;
    if (over > 0.0f)
        return std::max (-maxReductionDb, -(1.0f - 1.0f / (2.0f + 4.0f * h)) * over / reductionDivisor);
    return 0.0f;
}

void DeEsserModule::mixListening (float* const* data, const float (*shelved)[velto::controlGrid], int numCh, int n) noexcept
{
    float listening[velto::controlGrid];
    for (int i = 0; i < n; ++i)
        listening[i] = listenRamp.getNextValue();
    for (int ch = 0; ch < numCh; ++ch)
        for (int i = 0; i < n; ++i)
            data[ch][i] = (data[ch][i] - 2.0f * shelved[ch][i]) * listening[i] + shelved[ch][i];
}

// Both channels run side by side, two doubles to a register; a mono signal runs in the left lane
// beside a silent right one. Only the reduction is serial from sample to sample, so everything
// else is worked out for the whole piece in loops the compiler can pair up.
void DeEsserModule::processPiece (float* const* data, int numCh, int n) noexcept
{
#if ORUVAN_WIDE_PATH
    if (wide)
    {
        processPieceWide (data, numCh, n);
        return;
    }
#endif
    processPieceWith (data, numCh, n);
}

#if ORUVAN_WIDE_PATH
// The same loops built for AVX2 with fused multiply-adds: a shorter wait in every feedback path.
ORUVAN_WIDE_TARGET void DeEsserModule::processPieceWide (float* const* data, int numCh, int n) noexcept
{
    processPieceWith (data, numCh, n);
}
#endif

__attribute__ ((always_inline)) inline void DeEsserModule::processPieceWith (float* const* data, int numCh, int n) noexcept
{
    using oruvan::DoublePair;
    using oruvan::both;
    constexpr int most = velto::controlGrid;
    jassert (n <= most);

    Channel silentRight;
    auto& left = channels[0];
    auto& right = numCh > 1 ? channels[1] : silentRight;

    // Side chain: two high-passes in series, then the energies above the frequency and in all.
    double tuningNow[most + 1];
    DoublePair x[most];
    for (int i = 0; i < n; ++i)
        tuningNow[i] = g.next();
    tuningNow[n] = n > 0 ? tuningNow[n - 1] : 0.0;
    velto::SvfSteps steps;
    steps.design (tuningNow, sqrt2, n);
    for (int i = 0; i < n; ++i)
        x[i] = DoublePair { velto::finiteOrZero (data[0][i]), numCh > 1 ? velto::finiteOrZero (data[1][i]) : 0.0 };

    // Both energies travel in one register (the side chain's in the left lane), so that choosing
    // attack or release needs no branch; their feedback runs beside the filters' own.
    const DoublePair attack = both (energyAttack), release = both (energyRelease);
    float amountNow[most];
    for (int i = 0; i < n; ++i)
        amountNow[i] = amountRamp.getNextValue();

    // Everything the loop carries is local, so nothing waits on a store to memory and a load back.
    DoublePair energy { sideEnergy, fullEnergy };
    double reduced = gr;
    QuietBound bound = quiet;
    // One spare slot, so that the shelf loops can go in pairs.
    double reduction[most + 1];
    velto::SvfPair side1 (left.side1, right.side1), side2 (left.side2, right.side2);
    for (int i = 0; i < n; ++i)
    {
        const DoublePair high1 = velto::SvfSteps::high (side1, x[i], steps, sqrt2, i);
        const DoublePair s = velto::SvfSteps::high (side2, high1, steps, sqrt2, i);
        const DoublePair s2 = s * s, x2 = x[i] * x[i];
        const DoublePair in { (0.0 + s2[0]) + s2[1], (0.0 + x2[0]) + x2[1] };
        energy += (in - energy) * oruvan::select ((oruvan::LanePair) (in > energy), attack, release);

        // Between S sounds the ratio stays under the threshold: no logarithm then.
        const float h = amountNow[i];
        const float ratio = (float) (energy[0] / energy[1]);
        float target = 0.0f;
        if (h > 0.0f && energy[0] > silentEnergy && energy[1] > silentEnergy && ! (h == bound.amount && ratio < bound.ratio))
            target = reductionTarget (energy[0], energy[1], ratio, h, bound);
        reduced += (target - reduced) * (target < reduced ? reduceCoefficient : recoverCoefficient);
        reduction[i] = reduced;
    }
    side1.store (left.side1, right.side1);
    side2.store (left.side2, right.side2);
    sideEnergy = energy[0];
    fullEnergy = energy[1];
    gr = reduced;
    quiet = bound;
    for (int i = 0; i < n; ++i)
        meter.push ((float) -reduction[i]);
    reduction[n] = 0.0;

    // The shelf of gain A^2 = 10^(gr / 20): its tuning scaled by sqrt(A) = 10^(gr / 80) keeps the
    // midpoint at the frequency as the gain moves. Its output mixes the input with half of the
    // twice-band and twice-low outputs: A^2 x + sqrt(2) A (1 - A) band + (1 - A^2) low.
    double shelfTuning[most + 1], keepInput[most + 1], keepBand[most + 1], keepLow[most + 1];
    for (int i = 0; i < n; i += 2)
    {
        const DoublePair root = expNearZero (DoublePair { reduction[i], reduction[i + 1] } * both (dbToQuarterLog));
        const DoublePair a = root * root;
        const DoublePair tuned = DoublePair { tuningNow[i], tuningNow[i + 1] } * root;
        const DoublePair input = a * a, band = both (0.5 * sqrt2) * a * (both (1.0) - a), low = both (0.5) * (both (1.0) - a * a);
        for (int lane = 0; lane < 2; ++lane)
        {
            shelfTuning[i + lane] = tuned[lane];
            keepInput[i + lane] = input[lane];
            keepBand[i + lane] = band[lane];
            keepLow[i + lane] = low[lane];
        }
    }
    steps.design (shelfTuning, sqrt2, n);

    velto::SvfPair shelf (left.shelf, right.shelf);
    float shelved[2][most];
    for (int i = 0; i < n; ++i)
    {
        const auto f = velto::SvfSteps::step (shelf, x[i], steps, i);
        const DoublePair out = both (keepInput[i]) * x[i] + both (keepBand[i]) * f.band + both (keepLow[i]) * f.low;
        shelved[0][i] = (float) out[0];
        shelved[1][i] = (float) out[1];
    }

    mixListening (data, shelved, numCh, n);
    shelf.store (left.shelf, right.shelf);
}
