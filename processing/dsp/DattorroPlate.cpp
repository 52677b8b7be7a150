#include "processing/dsp/DattorroPlate.h"
#include <algorithm>

namespace
{
// The rate the tank's lengths were tuned at.
constexpr double referenceRate = 29761.0;
constexpr int predelayLength = 600;
constexpr int diffuserLengths[4] = { 142, 107, 379, 277 };
constexpr float diffuserGains[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int modulatedLengths[2] = { 672, 908 };
constexpr float modulatedGain = 0.7f;
constexpr int tankDelayLengths[4] = { 4453, 3720, 4217, 3163 };
constexpr int tankAllpassLengths[2] = { 1800, 2656 };
constexpr float tankAllpassGain = 0.5f;
// Output taps at the reference rate, in the order the plate sums them.
constexpr int tapReferences[14] = { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };
// Excursion of the modulated allpasses at the reference rate, samples.
constexpr float referenceExcursion = 16.0f;
// 2 pi x 0.9 Hz
constexpr float lfoRadiansPerSecond = 5.6548667f;
// Room for the four-sample reads around a tap or a moving delay.
constexpr int guard = 4;
} // namespace

int DattorroPlate::scaledLength (int reference) const noexcept
{
    return std::max (1, (int) std::round ((float) reference * scale));
}

void DattorroPlate::prepare (double sampleRate)
{
    scale = (float) (sampleRate / referenceRate);

    predelay.resize (scaledLength (predelayLength));
    for (int i = 0; i < 4; ++i)
    {
        diffuser[i].delay = scaledLength (diffuserLengths[i]);
        diffuser[i].g = diffuserGains[i];
        diffuser[i].resize (diffuser[i].delay + guard);
    }

    excursion = referenceExcursion * scale;
    const int swing = (int) std::ceil (referenceExcursion * scale);
    for (int i = 0; i < 2; ++i)
    {
        nominal[i] = (float) scaledLength (modulatedLengths[i]);
        modulated[i].g = modulatedGain;
        modulated[i].resize (swing + scaledLength (modulatedLengths[i]) + guard);

        tankAllpass[i].delay = scaledLength (tankAllpassLengths[i]);
        tankAllpass[i].g = tankAllpassGain;
        tankAllpass[i].resize (tankAllpass[i].delay + guard);
    }
    for (int i = 0; i < 4; ++i)
        tankDelay[i].resize (scaledLength (tankDelayLengths[i]));

    for (int i = 0; i < 14; ++i)
        tap[i] = scaledLength (tapReferences[i]);

    lfoIncrement = (float) (lfoRadiansPerSecond / sampleRate);

    // A piece must not read anything written within it: no longer than the shortest delay of a
    // stage, the nearest a moving delay comes, or the room between a tap and its buffer's end.
    int shortest = std::min (predelay.length(), longestPiece);
    for (const auto& a : diffuser)
        shortest = std::min (shortest, a.delay);
    for (int i = 0; i < 2; ++i)
    {
        shortest = std::min (shortest, (int) std::floor (nominal[i] - excursion) - 1);
        shortest = std::min (shortest, tankAllpass[i].delay);
    }
    for (const auto& d : tankDelay)
        shortest = std::min (shortest, d.length() - 1);
    for (int i = 0; i < 14; ++i)
        shortest = std::min (shortest, tapped (i).length() - tap[i] - 1);
    pieceLength = std::max (1, shortest);
    reset();
}

const DattorroPlate::Buffer& DattorroPlate::tapped (int i) const noexcept
{
    const Buffer* buffers[14] = { &tankDelay[2], &tankDelay[2], &tankAllpass[1], &tankDelay[3], &tankDelay[0], &tankAllpass[0], &tankDelay[1],
                                  &tankDelay[0], &tankDelay[0], &tankAllpass[0], &tankDelay[1], &tankDelay[2], &tankAllpass[1], &tankDelay[3] };
    return *buffers[i];
}

void DattorroPlate::process (const float* x, float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = std::min (pieceLength, numSamples - start);
        if (n == 1)
            process (x[start], left[start], right[start]);
        else
            processPiece (x + start, left + start, right + start, n);
    }
}

void DattorroPlate::allpassPiece (Allpass& a, const float* x, float* y, int n) noexcept
{
    float z[longestPiece], v[longestPiece];
    a.read (0, a.delay, z, n);
    for (int i = 0; i < n; ++i)
    {
        v[i] = x[i] + a.g * z[i];
        y[i] = z[i] - a.g * v[i];
    }
    a.write (v, n);
}

void DattorroPlate::processPiece (const float* x, float* left, float* right, int n) noexcept
{
    float d[longestPiece];
    predelay.read (0, predelay.length(), d, n);
    predelay.write (x, n);
    for (auto& a : diffuser)
        allpassPiece (a, d, d, n);

    float mod[2][longestPiece];
    for (int i = 0; i < n; ++i)
    {
        lfoPhase += lfoIncrement;
        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;
        mod[0][i] = lfoPhase;
    }
    for (int i = 0; i < n; ++i)
    {
        mod[1][i] = velto::fastSin (mod[0][i] + 1.57f) * excursion;
        mod[0][i] = velto::fastSin (mod[0][i]) * excursion;
    }

    // What the two halves' last delays give out, written long before this piece; the left half
    // takes the right one's output of the sample before, the right half the left one's of the same.
    float leftOut[longestPiece], rightOut[longestPiece + 1];
    tankDelay[1].read (1, tankDelay[1].length(), leftOut, n);
    rightOut[0] = rightLast;
    tankDelay[3].read (1, tankDelay[3].length(), rightOut + 1, n);
    rightLast = rightOut[n];

    float t[2][longestPiece], delayed[2][longestPiece];
    for (int half = 0; half < 2; ++half)
    {
        const float* other = half == 0 ? rightOut : leftOut;
        auto& m = modulated[half];
        float z[longestPiece], v[longestPiece];
        for (int i = 0; i < n; ++i)
        {
            const float delaySamples = std::min (std::max (nominal[half] + mod[half][i], 1.0f), (float) (m.length() - 1));
            const int whole = (int) delaySamples;
            const float frac = delaySamples - (float) whole;
            float ab[2];
            m.read (i, whole + 1, ab, 2);   // the older of the two first
            z[i] = ab[1] + (ab[0] - ab[1]) * frac;
        }
        for (int i = 0; i < n; ++i)
        {
            v[i] = (d[i] + decay * other[i]) + m.g * z[i];
            t[half][i] = z[i] - m.g * v[i];
        }
        m.write (v, n);

        tankDelay[2 * half].read (1, tankDelay[2 * half].length(), delayed[half], n);
        tankDelay[2 * half].write (t[half], n);
    }

    // The two damping low-passes, the only feedback from sample to sample, side by side.
    float damped[2] = { dampState[0], dampState[1] };
    for (int i = 0; i < n; ++i)
        for (int half = 0; half < 2; ++half)
        {
            damped[half] += (1.0f - damping) * (delayed[half][i] - damped[half]);
            delayed[half][i] = damped[half] * decay;
        }
    dampState[0] = damped[0];
    dampState[1] = damped[1];

    for (int half = 0; half < 2; ++half)
    {
        allpassPiece (tankAllpass[half], delayed[half], t[half], n);
        tankDelay[2 * half + 1].write (t[half], n);
    }

    // The taps, read after the piece's writes: sample i's tap sits n - 1 - i writes back.
    float taps[14][longestPiece];
    for (int k = 0; k < 14; ++k)
        tapped (k).read (1 - n, tap[k] + 1, taps[k], n);
    for (int i = 0; i < n; ++i)
    {
        left[i] = 0.6f * (taps[0][i] + taps[1][i] - taps[2][i] + taps[3][i] - taps[4][i] - taps[5][i] - taps[6][i]);
        right[i] = 0.6f * (taps[7][i] + taps[8][i] - taps[9][i] + taps[10][i] - taps[11][i] - taps[12][i] - taps[13][i]);
    }
}

void DattorroPlate::reset() noexcept
{
    predelay.clear();
    for (auto& a : diffuser)
        a.clear();
    for (auto& a : modulated)
        a.clear();
    for (auto& d : tankDelay)
        d.clear();
    for (auto& a : tankAllpass)
        a.clear();
    dampState[0] = dampState[1] = 0.0f;
    rightLast = 0.0f;
    lfoPhase = 0.0f;
}
