#include "processing/OutputModule.h"

namespace
{
constexpr double gainRampSeconds = 0.05;
constexpr double fadeRampSeconds = 0.03;
constexpr double releaseMs = 80.0;
constexpr double lookAheadSeconds = 0.0015;
// The interpolator needs 16 samples after the point it estimates, and the windows below need room.
constexpr int minimumLookAhead = 32;
// Interpolated peaks lie 16 samples back; the window minimum must still cover the output sample
// and the gap after it when the average of L - 16 gains that reaches it starts.
constexpr int windowShortfall = 14;
constexpr int averageShortfall = 16;
constexpr int historyLength = 32;
constexpr int peakDelay = 16;
// Kaiser window of the interpolator: beta 6 over +-16 samples.
constexpr double kaiserBeta = 6.0;
constexpr double kaiserHalfLength = 16.0;

// Modified Bessel function of order 0 (Abramowitz and Stegun 9.8.1 and 9.8.2).
double besselI0 (double x)
{
    const double ax = std::abs (x);
    if (ax < 3.75)
    {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return (std::exp (ax) / std::sqrt (ax))
           * (0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281
              + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}
} // namespace

void OutputModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double rate = spec.sampleRate;

    // Lane 0 picks the sample 16 before the newest; lanes 1-3 interpolate a quarter, a half and
    // three quarters of a sample after it. Each interpolating lane sums to 1 so DC passes at unity.
    for (int k = 0; k < historyLength; ++k)
        taps[k][0] = k == historyLength - 1 - peakDelay ? 1.0f : 0.0f;
    for (int lane = 1; lane < 4; ++lane)
    {
        const double p = 0.25 * lane;
        float sum = 0.0f;
        for (int k = 0; k < historyLength; ++k)
        {
            const double x = (k - 15) - p;
            const double sinc = std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            const double w = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - (x / kaiserHalfLength) * (x / kaiserHalfLength))));
            taps[k][lane] = (float) (sinc * w);
            sum += taps[k][lane];
        }
        for (int k = 0; k < historyLength; ++k)
            taps[k][lane] /= sum;
    }

    lookAhead = std::max (minimumLookAhead, (int) std::lround (lookAheadSeconds * rate));
    window = lookAhead - windowShortfall;
    deque.assign ((size_t) (window + 1), Minimum { 0, 1.0 });
    average.assign ((size_t) (lookAhead - averageShortfall), 1.0);
    for (auto& line : delay)
        line.assign ((size_t) lookAhead, 0.0f);

    release = velto::onePoleCoefficient (releaseMs, rate);
    gain.reset (velto::rampSteps (gainRampSeconds, rate));
    fade.reset (velto::rampSteps (fadeRampSeconds, rate));
    reset();
}

void OutputModule::reset()
{
    for (auto& line : delay)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& h : history)
        std::fill (std::begin (h), std::end (h), 0.0f);
    std::fill (average.begin(), average.end(), 1.0);
    averageSum = (double) average.size();
    averagePos = 0;
    smoothed = 1.0;
    dequeFront = dequeSize = 0;
    sampleCount = 0;
    delayPos = historyPos = 0;
    gain.setCurrentAndTargetValue (velto::dbToGain (velto::readParam (gainDb)));
    fade.setCurrentAndTargetValue (velto::readParam (limiterOn) > 0.5f ? 1.0f : 0.0f);
}

void OutputModule::update()
{
    gain.setTargetValue (velto::dbToGain (velto::readParam (gainDb)));
    fade.setTargetValue (velto::readParam (limiterOn) > 0.5f ? 1.0f : 0.0f);
}

void OutputModule::process (juce::AudioBuffer<float>& buffer)
{
    // Not prepared yet: nothing to delay into, so the audio passes untouched.
    if (lookAhead == 0)
        return;

    const int n = buffer.getNumSamples();
    switch (std::min (2, buffer.getNumChannels()))
    {
        case 2:  processChannels<2> (buffer.getArrayOfWritePointers(), n); break;
        case 1:  processChannels<1> (buffer.getArrayOfWritePointers(), n); break;
        default: processChannels<0> (nullptr, n); break;
    }
}

template <int NumChannels>
void OutputModule::processChannels (float* const* data, int numSamples) noexcept
{
    const int capacity = (int) deque.size();
    const int averageLength = (int) average.size();
    const double averageScale = 1.0 / averageLength;
    bool clipped = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = gain.getNextValue();

        float gained[2] = { 0.0f, 0.0f };
        float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            gained[ch] = data[ch][i] * g;
            history[ch][historyPos] = history[ch][historyPos + historyLength] = gained[ch];

            // Four chains of partial sums so the additions overlap instead of queueing.
            const float* h = history[ch] + historyPos + 1;
            float acc[4][4] = {};
            for (int k = 0; k < historyLength; k += 4)
                for (int c = 0; c < 4; ++c)
                    for (int lane = 0; lane < 4; ++lane)
                        acc[c][lane] += taps[k + c][lane] * h[k + c];
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = std::max (lanes[lane], std::abs ((acc[0][lane] + acc[1][lane]) + (acc[2][lane] + acc[3][lane])));
        }
        const double peak = (double) std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
        const double target = peak > ceiling ? ceiling / peak : 1.0;

        // Sliding minimum over the last `window` targets.
        while (dequeSize > 0)
        {
            const int back = dequeFront + dequeSize - 1;
            if (deque[(size_t) (back >= capacity ? back - capacity : back)].gain < target)
                break;
            --dequeSize;
        }
        {
            const int slot = dequeFront + dequeSize;
            deque[(size_t) (slot >= capacity ? slot - capacity : slot)] = { sampleCount, target };
            ++dequeSize;
        }
        if (deque[(size_t) dequeFront].index <= sampleCount - window)
        {
            if (++dequeFront == capacity)
                dequeFront = 0;
            --dequeSize;
        }
        const double minimum = deque[(size_t) dequeFront].gain;

        // Instant attack, one-pole release.
        smoothed = smoothed > minimum ? minimum : smoothed + (minimum - smoothed) * release;

        averageSum += smoothed - average[(size_t) averagePos];
        average[(size_t) averagePos] = smoothed;
        if (++averagePos == averageLength)
        {
            // Start each lap from an exact sum so rounding cannot creep.
            averagePos = 0;
            double exact = 0.0;
            for (const auto v : average)
                exact += v;
            averageSum = exact;
        }
        const double averaged = averageSum * averageScale;

        const double f = fade.getNextValue();
        const double applied = 1.0 + f * (averaged - 1.0);

        for (int ch = 0; ch < NumChannels; ++ch)
        {
            float& slot = delay[ch][(size_t) delayPos];
            const float y = (float) ((double) slot * applied);
            slot = gained[ch];
            data[ch][i] = y;
            clipped = clipped || std::abs (y) >= 1.0f;
        }

        if (++delayPos == lookAhead)
            delayPos = 0;
        historyPos = (historyPos + 1) & (historyLength - 1);
        ++sampleCount;
    }

    if (clipped)
        clipFlag.exchange (true);
}
