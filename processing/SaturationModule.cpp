#include "processing/SaturationModule.h"
#include <array>

using oruvan::both;
using oruvan::DoublePair;
using oruvan::LanePair;
using oruvan::loadPairs;
using oruvan::storePairs;

namespace
{
constexpr double rampSeconds = 0.03;
constexpr double lowShelfHz = 700.0;
constexpr double highShelfHz = 4500.0;
constexpr double shelfQ = 0.7071;
constexpr double tiltDb = 3.0;          // per unit of tone: the low shelf cuts, the high shelf boosts
constexpr double dcBlockerHz = 8.0;
constexpr double maxDriveDb = 12.0;

// Wet signal held out after a wake-up until the restarted oversampler has filled (twice its delay).
constexpr int warmUpSamples = 2 * oruvan::Oversampler::latencySamples;

// The level compensation is measured on one period of a sine of this amplitude, 64 points.
constexpr double testAmplitude = 0.65;
constexpr int testPoints = 64;

// Filter states below this are flushed, so that a decaying tail never turns subnormal.
constexpr double stateFloor = 1e-25;

constexpr double pi = juce::MathConstants<double>::pi;

void flushTiny (DoublePair& v) noexcept
{
    const auto tiny = (LanePair) (v < both (stateFloor)) & (LanePair) (v > both (-stateFloor));
    v = oruvan::select (tiny, DoublePair {}, v);
}

float clampParam (const std::atomic<float>* p, float lo, float hi, float fallback) noexcept
{
    const float v = velto::readParam (p, fallback);
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

// The test sine scaled to the shaper's input at unit drive gain, built once per process.
const double* testSine() noexcept
{
    static const auto table = []
    {
        std::array<double, testPoints> t {};
        for (int m = 0; m < testPoints; ++m)
            t[(size_t) m] = std::sin ((m + 0.5) * 2.0 * pi / testPoints) * testAmplitude * SaturationModule::shaperInputGain;
        return t;
    }();
    return table.data();
}

// The oversampled samples of each base-rate sample times its input gain, then through the curve.
// Four samples per base-rate sample: four pairs, two quads or one octet, by the oversampler's
// build. Their curves are independent, which keeps the divider busy.
struct DriveAndShape
{
    const double* inputGain;

    template <typename V>
    __attribute__ ((always_inline)) void shapeAll (V* registers, int count) const noexcept
    {
        constexpr int pairs = (int) (sizeof (V) / sizeof (DoublePair));
        auto* sample = reinterpret_cast<DoublePair*> (registers);
        for (int i = 0; i < count * pairs / 4; ++i, sample += 4)
        {
            const double g = inputGain[i];
            V u[4 / pairs];
            for (int k = 0; k < 4 / pairs; ++k)
            {
                loadPairs (u[k], sample + k * pairs);
                u[k] *= g;
                SaturationModule::shapeInPlace (u[k]);
                storePairs (sample + k * pairs, u[k]);
            }
        }
    }

    void operator() (DoublePair* y, int count) const noexcept { shapeAll (y, count); }
#if ORUVAN_WIDE_PATH
    ORUVAN_WIDE_TARGET void operator() (oruvan::DoubleQuad* y, int count) const noexcept { shapeAll (y, count); }
    ORUVAN_WIDEST_TARGET void operator() (oruvan::DoubleOctet* y, int count) const noexcept { shapeAll (y, count); }
#endif
};
} // namespace

//==============================================================================
void SaturationModule::ToneShelf::restart (const velto::BiquadCoefficients& design) noexcept
{
    snap (design);
    z1 = z2 = DoublePair {};
}

DoublePair SaturationModule::ToneShelf::process (DoublePair x) noexcept
{
    const DoublePair y = both (current.b0) * x + z1;
    z1 = both (current.b1) * x - both (current.a1) * y + z2;
    z2 = both (current.b2) * x - both (current.a2) * y;
    return y;
}

//==============================================================================
double SaturationModule::driveGain (double percent) noexcept
{
    return std::pow (10.0, percent * 0.01 * maxDriveDb / 20.0) * 0.125;
}

void SaturationModule::computeDriveAndCompensation (float percent) noexcept
{
    targetDrive = driveGain (percent);

    // Shape one period of the test sine and bring its AC level back to the sine's own.
    const double* s = testSine();
    DoublePair sum {}, sumSquares {};
    for (int m = 0; m < testPoints; m += 2)
    {
        const DoublePair t = shape (DoublePair { s[m], s[m + 1] } * both (targetDrive));
        sum += t;
        sumSquares += t * t;
    }
    const double mean = (sum[0] + sum[1]) / testPoints;
    const double variance = (sumSquares[0] + sumSquares[1]) / testPoints - mean * mean;
    targetCompensation = variance > 0.0 ? testAmplitude / (std::sqrt (variance) * std::sqrt (2.0)) : 1.0;
}

void SaturationModule::designShelves (float toneValue, bool restart) noexcept
{
    const auto low = velto::BiquadCoefficients::lowShelf (sampleRate, lowShelfHz, shelfQ, -tiltDb * toneValue);
    const auto high = velto::BiquadCoefficients::highShelf (sampleRate, highShelfHz, shelfQ, tiltDb * toneValue);
    if (restart)
    {
        lowShelf.restart (low);
        highShelf.restart (high);
    }
    else
    {
        lowShelf.glideTo (low);
        highShelf.glideTo (high);
    }
}

//==============================================================================
void SaturationModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    dcPole = std::exp (-2.0 * pi * dcBlockerHz / sampleRate);
    testSine();
    oversampler.prepare();
    const int steps = velto::rampSteps (rampSeconds, sampleRate);
    drive.reset (steps);
    tone.reset (steps);
    mix.reset (steps);
    reset();
}

void SaturationModule::reset()
{
    oversampler.reset();

    const float driveNow = clampParam (drivePercent, 0.0f, 100.0f, 0.0f);
    drive.setCurrentAndTargetValue (driveNow);
    tone.setCurrentAndTargetValue (0.01f * clampParam (tonePercent, -100.0f, 100.0f, 0.0f));
    mix.setCurrentAndTargetValue (driveNow > 0.0f ? 0.01f * clampParam (mixPercent, 0.0f, 100.0f, 100.0f) : 0.0f);

    computeDriveAndCompensation (driveNow);
    driveValue.snap (targetDrive);
    compensation.snap (targetCompensation);

    idle = mix.getCurrentValue() == 0.0f;
    warmUp = 0;
    designShelves (tone.getCurrentValue(), true);

    dryIndex = 0;
    for (auto& line : dryDelay)
        std::fill (std::begin (line), std::end (line), 0.0f);
    dcIn = dcOut = DoublePair {};
}

void SaturationModule::update()
{
    // At the grid point, not per process() call, so the output does not depend on how the host
    // splits its blocks.
    for (auto* v : { &lowShelf.z1, &lowShelf.z2, &highShelf.z1, &highShelf.z2, &dcIn, &dcOut })
        flushTiny (*v);

    const float driveNow = clampParam (drivePercent, 0.0f, 100.0f, 0.0f);
    drive.setTargetValue (driveNow);
    tone.setTargetValue (0.01f * clampParam (tonePercent, -100.0f, 100.0f, 0.0f));
    mix.setTargetValue (driveNow > 0.0f ? 0.01f * clampParam (mixPercent, 0.0f, 100.0f, 100.0f) : 0.0f);

    if (drive.isSmoothing())
        computeDriveAndCompensation (drive.skip (velto::controlGrid));
    driveValue.retarget (targetDrive);
    compensation.retarget (targetCompensation);

    if (tone.isSmoothing())
        designShelves (tone.skip (velto::controlGrid), false);

    const bool active = mix.getCurrentValue() != 0.0f || mix.isSmoothing();
    if (idle && active)
    {
        // Everything of the wet path restarts from silence. The shelves restart as a whole: a
        // glide begun above at this same grid point must not carry on from the new coefficients.
        oversampler.reset();
        designShelves (tone.getCurrentValue(), true);
        dcIn = dcOut = DoublePair {};
        warmUp = warmUpSamples;
    }
    idle = ! active;
}

void SaturationModule::process (juce::AudioBuffer<float>& buffer)
{
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += oruvan::Oversampler::maxBlock)
    {
        const int n = std::min (oruvan::Oversampler::maxBlock, total - start);
        if (idle)
            runIdle (buffer, start, n);
        else
            runActive (buffer, start, n);
    }
}

void SaturationModule::runIdle (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int numCh = std::min (2, buffer.getNumChannels());
    auto* const* io = buffer.getArrayOfWritePointers();
    forEachDryRun (n, [&] (int done, int run)
    {
        for (int ch = 0; ch < numCh; ++ch)
        {
            float* const x = io[ch] + start + done;
            float* const line = dryDelay[ch] + dryIndex;
            for (int i = 0; i < run; ++i)
            {
                const float in = x[i];
                x[i] = line[i];
                line[i] = velto::finiteOrZero (in);
            }
        }
    });
}

void SaturationModule::runActive (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int numCh = std::min (2, buffer.getNumChannels());
    auto* const* io = buffer.getArrayOfWritePointers();
    float* x[2] = { numCh > 0 ? io[0] + start : nullptr, numCh > 1 ? io[1] + start : nullptr };

    // Wet path: both channels side by side (a missing one as silence) through the oversampler.
    // A non-finite input sample counts as silence, on the wet and on the dry path.
    DoublePair wetInput[oruvan::Oversampler::maxBlock], wet[oruvan::Oversampler::maxBlock];
    double inputGain[oruvan::Oversampler::maxBlock];
    for (int i = 0; i < n; ++i)
    {
        wetInput[i] = DoublePair { x[0] != nullptr ? velto::finiteOrZero (x[0][i]) : 0.0, x[1] != nullptr ? velto::finiteOrZero (x[1][i]) : 0.0 };
        wet[i] = wetInput[i];
        inputGain[i] = shaperInputGain * driveValue.next();
    }

    oversampler.process (wet, n, DriveAndShape { inputGain });

    float wetOut[2][oruvan::Oversampler::maxBlock], mixValue[oruvan::Oversampler::maxBlock];
    for (int i = 0; i < n; ++i)
    {
        lowShelf.step();
        highShelf.step();
        float m = 0.0f;
        if (warmUp > 0)
            --warmUp;
        else
            m = mix.getNextValue();
        mixValue[i] = m;
        const double k = compensation.next();

        const DoublePair y = highShelf.process (lowShelf.process (wet[i])) * both (k);
        const DoublePair blocked = (y - dcIn) + both (dcPole) * dcOut;
        dcIn = y;
        dcOut = blocked;
        wetOut[0][i] = (float) blocked[0];
        wetOut[1][i] = (float) blocked[1];
    }

    forEachDryRun (n, [&] (int done, int run)
    {
        for (int ch = 0; ch < numCh; ++ch)
        {
            float* const out = x[ch] + done;
            float* const line = dryDelay[ch] + dryIndex;
            const float* const w = wetOut[ch] + done;
            const float* const m = mixValue + done;
            for (int i = 0; i < run; ++i)
            {
                const float dry = line[i];
                line[i] = velto::finiteOrZero (out[i]);
                out[i] = dry + m[i] * (w[i] - dry);
            }
        }
    });
}
