#include <cstring>
#include "processing/OutputModule.h"
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double gainRampSeconds = 0.05;
constexpr double fadeRampSeconds = 0.03;
constexpr double releaseMs = 80.0;
constexpr double lookAheadSeconds = 0.0015;
// The interpolator looks 16 samples ahead of the point it estimates; the windows need the rest.
constexpr int minimumLookAhead = 32;
// The output sample leaving at n entered at n - L; the gain it gets averages the L - 16 smoothed
// gains made from n - L + 17 to n, each the minimum of the last L - 14 estimates. So every one of
// them has seen the estimates made at n - L + 15 and n - L + 16, which cover the stretches on
// both sides of that sample (the interpolator works 16 samples behind the newest).
constexpr int windowShortfall = 14;
constexpr int averageShortfall = 16;
constexpr int historyLength = 32;
constexpr int peakDelay = 16;
// Kaiser window of the interpolator: beta 6 over +-16 samples.
constexpr double kaiserBeta = 6.0;
constexpr double kaiserHalfLength = 16.0;

// Peaks that fall between the quarter-sample points are found by a parabola through the largest
// point and its neighbours. For a tone below Nyquist a point under cos(pi/8) of the ceiling can
// never refine above it, so quiet passages skip the division.
constexpr float refineAbove = (float) (OutputModule::ceiling * 0.9238795325112867);

// Largest magnitude in one sample's stretch of the signal: the sample and the points a quarter, a
// half and three quarters past it (points[1..4]; points[0] is the previous stretch's last point,
// points[5] the next sample). When the largest of them is a local extremum it is lifted to the
// vertex of the parabola through it and its neighbours. Peaks of a band-limited signal lie at least
// a sample apart, so one stretch holds at most one; a peak past either end is the neighbouring
// stretch's. The vertex lies within half a step of the point, so it stays bounded, and it only ever
// adds to the plain maximum.
inline float segmentPeak (const float (&points)[6]) noexcept
{
    int at = 1;
    float peak = std::abs (points[1]);
    for (int i = 2; i <= 4; ++i)
    {
        const float a = std::abs (points[i]);
        at = a > peak ? i : at;
        peak = std::max (peak, a);
    }
    if (! (peak > refineAbove))
        return peak;

    const float l = points[at - 1], c = points[at], r = points[at + 1];
    const float curvature = l + r - 2.0f * c;
    if ((c - l) * (c - r) >= 0.0f && curvature != 0.0f)
        peak = std::max (peak, std::abs (c - (r - l) * (r - l) / (8.0f * curvature)));
    return peak;
}

using Vec = juce::dsp::SIMDRegister<float>;
static_assert (Vec::SIMDNumElements == 4, "the interpolator works in groups of four taps");

inline Vec loadUnaligned (const float* p) noexcept
{
    Vec v;
    std::memcpy (&v.value, p, sizeof (v.value));
    return v;
}

struct Interpolated
{
    float quarter, half, threeQuarters;
};

// The three in-between points of the 32 history samples h (oldest first), two vector partial sums
// per point so that the additions overlap.
inline Interpolated interpolate (const float* h, const float (&taps)[3][32]) noexcept
{
    Vec quarter[2], half[2], threeQuarters[2];
    for (int j = 0; j < 2; ++j)
    {
        const auto x = loadUnaligned (h + 4 * j);
        quarter[j] = x * Vec::fromRawArray (taps[0] + 4 * j);
        half[j] = x * Vec::fromRawArray (taps[1] + 4 * j);
        threeQuarters[j] = x * Vec::fromRawArray (taps[2] + 4 * j);
    }
    for (int k = 8; k < 32; k += 8)
        for (int j = 0; j < 2; ++j)
        {
            const auto x = loadUnaligned (h + k + 4 * j);
            quarter[j] += x * Vec::fromRawArray (taps[0] + k + 4 * j);
            half[j] += x * Vec::fromRawArray (taps[1] + k + 4 * j);
            threeQuarters[j] += x * Vec::fromRawArray (taps[2] + k + 4 * j);
        }
    return { (quarter[0] + quarter[1]).sum(), (half[0] + half[1]).sum(), (threeQuarters[0] + threeQuarters[1]).sum() };
}

// Rounding slack of a 32-term float dot product is far below this (about 2e-6 relative).
constexpr double boundSlack = 1.0001;
} // namespace

int OutputModule::lookAheadAt (double sampleRate)
{
    return std::max (minimumLookAhead, (int) std::lround (lookAheadSeconds * sampleRate));
}

void OutputModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double rate = spec.sampleRate;

    // Each table sums to 1 so that DC passes the interpolator at unity.
    for (int t = 0; t < 3; ++t)
    {
        const double p = 0.25 * (t + 1);
        float sum = 0.0f;
        for (int k = 0; k < historyLength; ++k)
        {
            const double x = (k - 15) - p;
            const double sinc = std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            const double r = x / kaiserHalfLength;
            const double w = juce::dsp::SpecialFunctions::besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r)));
            taps[t][k] = (float) (sinc * w);
            sum += taps[t][k];
        }
        for (auto& tap : taps[t])
            tap /= sum;
    }
    double largestTapSum = 0.0;
    for (const auto& table : taps)
    {
        double absSum = 0.0;
        for (const auto tap : table)
            absSum += std::abs ((double) tap);
        largestTapSum = std::max (largestTapSum, absSum);
    }
    quietBelow = (float) (refineAbove / (largestTapSum * boundSlack));

    lookAhead = lookAheadAt (rate);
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
    lastThreeQuarters[0] = lastThreeQuarters[1] = 0.0f;
    std::fill (average.begin(), average.end(), 1.0);
    averageSum = (double) average.size();
    averagePos = 0;
    unityRun = (int) average.size();
    smoothed = 1.0;
    dequeFront = dequeSize = 0;
    sampleCount = 0;
    delayPos = historyPos = 0;
    gain.setCurrentAndTargetValue (velto::dbToGain (velto::readParam (gainDb)));
    fade.setCurrentAndTargetValue (velto::readSwitch (limiterOn) ? 1.0f : 0.0f);
}

void OutputModule::update()
{
    gain.setTargetValue (velto::dbToGain (velto::readParam (gainDb)));
    fade.setTargetValue (velto::readSwitch (limiterOn) ? 1.0f : 0.0f);
}

void OutputModule::process (juce::AudioBuffer<float>& buffer)
{
    // Not prepared yet: nothing to delay into, so the audio passes untouched.
    if (lookAhead == 0)
        return;

    // The history ring holds one grid period ahead of the interpolator, so longer buffers go
    // through in pieces of that size.
    const int numCh = std::min (2, buffer.getNumChannels());
    float* channels[2] = { nullptr, nullptr };
    for (int done = 0, n = buffer.getNumSamples(); done < n;)
    {
        const int len = std::min (velto::controlGrid, n - done);
        for (int ch = 0; ch < numCh; ++ch)
            channels[ch] = buffer.getWritePointer (ch) + done;
        switch (numCh)
        {
            case 2:  processChannels<2> (channels, len); break;
            case 1:  processChannels<1> (channels, len); break;
            default: processChannels<0> (channels, len); break;
        }
        done += len;
    }
}

// Sample i: the limiter's gain (faded in by the switch) on the sample leaving the look-ahead
// delay, and sample i into it.
template <int NumChannels>
__attribute__ ((always_inline)) inline void OutputModule::applyAndDelay (float* const* data, int i, double averaged, bool& clipped) noexcept
{
    const double f = fade.getNextValue();
    const double applied = 1.0 + f * (averaged - 1.0);
    for (int ch = 0; ch < NumChannels; ++ch)
    {
        float& slot = delay[ch][(size_t) delayPos];
        const float y = (float) ((double) slot * applied);
        slot = data[ch][i];
        data[ch][i] = y;
        clipped = clipped || std::abs (y) >= 1.0f;
    }
    if (++delayPos == lookAhead)
        delayPos = 0;
    ++sampleCount;
}

// processChannels' loop at unity: the same gain, delay and counters, without the estimates.
template <int NumChannels>
void OutputModule::passAtUnity (float* const* data, int numSamples, double averaged, bool& clipped) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        applyAndDelay<NumChannels> (data, i, averaged, clipped);
        if (++averagePos == (int) average.size())
            averagePos = 0;
    }
    deque[(size_t) dequeFront] = { sampleCount - 1, 1.0 };
}

template <int NumChannels>
void OutputModule::processChannels (float* const* data, int numSamples) noexcept
{
    static_assert (historyRing >= historyLength + velto::controlGrid, "a sub-block must fit ahead of the interpolator");
    const int capacity = (int) deque.size();
    const int averageLength = (int) average.size();
    const double averageScale = 1.0 / averageLength;
    bool clipped = false;

    // The gain goes on first and the whole sub-block enters the history before any of it is read
    // back, so the interpolator's vector loads never wait on a store still in flight. A sample
    // that is not finite (or overflows with the gain) enters as silence, as the processor's own
    // input check would make it: it could only poison the estimate and the delay line.
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = gain.getNextValue();
        const int pos = (historyPos + i) & (historyRing - 1);
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            float b = data[ch][i] * g;
            if (! std::isfinite (b))
                b = 0.0f;
            data[ch][i] = b;
            history[ch][pos] = history[ch][pos + historyRing] = b;
        }
    }

    // Every history sample that this sub-block's estimates read. When even the largest of them, times
    // the largest sum of tap magnitudes, stays under the point where peaks are refined, no estimate
    // can reach the ceiling: every target is exactly 1, so the interpolation is not worked out. Only
    // the last sample's three-quarter point is, as the next sub-block's first estimate needs it.
    const int firstRead = (historyPos - (historyLength - 1)) & (historyRing - 1);
    const int numRead = historyLength - 1 + numSamples;
    float largest = 0.0f;
    for (int ch = 0; ch < NumChannels; ++ch)
        for (int k = 0; k < numRead; ++k)
            largest = std::max (largest, std::abs (history[ch][firstRead + k]));
    const bool quiet = largest <= quietBelow;

    // Quiet, with every smoothed gain in the average's window exactly 1 and nothing louder left
    // in the sliding minimum: each sample would only put another 1 into each, so the gain applied
    // is the same all along, moved only by the limiter's fade. The usual case with the limiter off.
    const bool atUnity = quiet && unityRun >= averageLength && smoothed == 1.0 && dequeSize == 1
                         && deque[(size_t) dequeFront].gain == 1.0 && averageSum == (double) averageLength;
    if (atUnity)
        passAtUnity<NumChannels> (data, numSamples, averageSum * averageScale, clipped);

    for (int i = 0; ! atUnity && i < numSamples; ++i)
    {
        double target = 1.0;
        if (! quiet)
        {
            // The 32 samples ending with sample i, oldest first.
            const int oldest = (historyPos + i - (historyLength - 1)) & (historyRing - 1);
            float peak = 0.0f;
            for (int ch = 0; ch < NumChannels; ++ch)
            {
                const float* h = history[ch] + oldest;
                const auto v = interpolate (h, taps);
                const float points[6] = { lastThreeQuarters[ch],
                                          h[historyLength - 1 - peakDelay],
                                          v.quarter,
                                          v.half,
                                          v.threeQuarters,
                                          h[historyLength - peakDelay] };
                lastThreeQuarters[ch] = points[4];
                peak = std::max (peak, segmentPeak (points));
            }
            target = peak > ceiling ? ceiling / (double) peak : 1.0;
        }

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
        unityRun = smoothed == 1.0 ? std::min (unityRun + 1, averageLength) : 0;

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

        applyAndDelay<NumChannels> (data, i, averaged, clipped);
    }
    if (quiet && numSamples > 0)
    {
        const int oldest = (historyPos + numSamples - 1 - (historyLength - 1)) & (historyRing - 1);
        for (int ch = 0; ch < NumChannels; ++ch)
            lastThreeQuarters[ch] = interpolate (history[ch] + oldest, taps).threeQuarters;
    }
    historyPos = (historyPos + numSamples) & (historyRing - 1);

    if (clipped)
        clipFlag.exchange (true);
}
