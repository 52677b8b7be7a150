#pragma once

#include <algorithm>
#include <cmath>
#include <vector>
#include <juce_core/juce_core.h>
#include "processing/dsp/FastSine.h"

// A plate reverb: a predelay and four input diffusers feed a figure-of-eight tank of two
// modulated allpasses, four delays, two damping low-passes and two allpasses. Stereo comes
// from fourteen taps inside the tank. Every length is scaled from the 29761 Hz rate the tank was
// tuned at. Mono in, stereo out, single precision.
class DattorroPlate
{
public:
    // Sizes every buffer for the rate, then clears them.
    void prepare (double sampleRate);
    void reset() noexcept;

    // A reference length at the sample rate: rounded half away from zero, at least 1.
    int scaledLength (int reference) const noexcept;

    // Tank gain per pass and the damping low-pass's pole; set only while the plate is stopped.
    float decay = 0.7f;
    float damping = 0.45f;

    void process (float x, float& left, float& right) noexcept
    {
        const float predelayed = predelay.readThenWrite (x);
        float d = diffuser[0].process (predelayed);
        d = diffuser[1].process (d);
        d = diffuser[2].process (d);
        d = diffuser[3].process (d);

        lfoPhase += lfoIncrement;
        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;
        const float modLeft = velto::fastSin (lfoPhase) * excursion;
        const float modRight = velto::fastSin (lfoPhase + 1.57f) * excursion;

        // Left half of the figure of eight, fed by the right half's last output.
        float t = modulated[0].process (d + decay * rightLast, nominal[0] + modLeft);
        t = tankDelay[0].writeThenRead (t);
        dampState[0] += (1.0f - damping) * (t - dampState[0]);
        t = tankAllpass[0].process (dampState[0] * decay);
        const float leftOut = tankDelay[1].writeThenRead (t);

        // Right half, fed by the left half's output of this sample.
        t = modulated[1].process (d + decay * leftOut, nominal[1] + modRight);
        t = tankDelay[2].writeThenRead (t);
        dampState[1] += (1.0f - damping) * (t - dampState[1]);
        t = tankAllpass[1].process (dampState[1] * decay);
        rightLast = tankDelay[3].writeThenRead (t);

        left = 0.6f * (tankDelay[2].tap (tap[0]) + tankDelay[2].tap (tap[1]) - tankAllpass[1].tap (tap[2])
                       + tankDelay[3].tap (tap[3]) - tankDelay[0].tap (tap[4]) - tankAllpass[0].tap (tap[5])
                       - tankDelay[1].tap (tap[6]));
        right = 0.6f * (tankDelay[0].tap (tap[7]) + tankDelay[0].tap (tap[8]) - tankAllpass[0].tap (tap[9])
                        + tankDelay[1].tap (tap[10]) - tankDelay[2].tap (tap[11]) - tankAllpass[1].tap (tap[12])
                        - tankDelay[3].tap (tap[13]));
    }

    // The same as process() sample by sample, for a run of samples: every delay in the plate is
    // longer than the pieces this works in, so a stage's reads for a piece come from samples
    // written before it, and each stage can run over the whole piece before the next one, in
    // loops with no dependency from sample to sample. Result for result the same arithmetic.
    void process (const float* x, float* left, float* right, int numSamples) noexcept;

    // The left tank's first delay, in samples (for tests).
    int leftTankDelayLength() const noexcept { return tankDelay[0].length(); }

private:
    static constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // A circular buffer with one write position; `tap` reads relative to the newest sample.
    struct Buffer
    {
        std::vector<float> data;
        int pos = 0;

        void resize (int n) { data.assign ((size_t) n, 0.0f); pos = 0; }
        void clear() noexcept { std::fill (data.begin(), data.end(), 0.0f); pos = 0; }
        int length() const noexcept { return (int) data.size(); }

        float at (int age) const noexcept   // value written `age` samples before the next write
        {
            int i = pos - age;
            if (i < 0)
                i += length();
            return data[(size_t) i];
        }
        void push (float v) noexcept
        {
            data[(size_t) pos] = v;
            if (++pos == length())
                pos = 0;
        }
        float tap (int t) const noexcept { return at (t + 1); }

        // n values, the first written `age` samples before write number `ahead` from now (ahead
        // may be negative), in at most two stretches that do not wrap. Needs n <= length().
        void read (int ahead, int age, float* out, int n) const noexcept
        {
            int i = pos + ahead - age;
            while (i < 0)
                i += length();
            while (i >= length())
                i -= length();
            const int first = std::min (n, length() - i);
            std::copy (data.begin() + i, data.begin() + i + first, out);
            std::copy (data.begin(), data.begin() + (n - first), out + first);
        }
        // Writes n values (n <= length()) and moves on.
        void write (const float* v, int n) noexcept
        {
            const int first = std::min (n, length() - pos);
            std::copy (v, v + first, data.begin() + pos);
            std::copy (v + first, v + n, data.begin());
            pos += n;
            if (pos >= length())
                pos -= length();
        }
    };

    // A delay of n - 1 samples held in n: written, then the oldest value is its output.
    struct Delay : Buffer
    {
        float writeThenRead (float x) noexcept
        {
            push (x);
            return data[(size_t) pos];
        }
    };

    // A delay of exactly n samples.
    struct Predelay : Buffer
    {
        float readThenWrite (float x) noexcept
        {
            const float y = data[(size_t) pos];
            push (x);
            return y;
        }
    };

    struct Allpass : Buffer
    {
        int delay = 1;
        float g = 0.5f;

        float process (float x) noexcept
        {
            const float z = at (delay);
            const float v = x + g * z;
            push (v);
            return z - g * v;
        }
    };

    // An allpass whose delay moves; read between two samples.
    struct ModulatedAllpass : Buffer
    {
        float g = 0.7f;

        float process (float x, float delaySamples) noexcept
        {
            const float d = std::min (std::max (delaySamples, 1.0f), (float) (length() - 1));
            const int whole = (int) d;
            const float frac = d - (float) whole;
            const float a = at (whole), b = at (whole + 1);
            const float z = a + (b - a) * frac;
            const float v = x + g * z;
            push (v);
            return z - g * v;
        }
    };

    // Pieces that the run form works in: no longer than the shortest delay.
    static constexpr int longestPiece = 32;
    int pieceLength = 1;
    void processPiece (const float* x, float* left, float* right, int n) noexcept;
    static void allpassPiece (Allpass& a, const float* x, float* y, int n) noexcept;
    // The buffer tap i reads.
    const Buffer& tapped (int i) const noexcept;

    float scale = 1.0f;
    Predelay predelay;
    Allpass diffuser[4];
    ModulatedAllpass modulated[2];
    float nominal[2] = { 672.0f, 908.0f };
    Delay tankDelay[4];   // left 4453, left 3720, right 4217, right 3163
    Allpass tankAllpass[2];   // left 1800, right 2656
    float dampState[2] = { 0.0f, 0.0f };
    float rightLast = 0.0f;
    float lfoPhase = 0.0f, lfoIncrement = 0.0f, excursion = 16.0f;
    int tap[14] = {};
};
