#pragma once

#include <cmath>
#include <vector>
#include <juce_core/juce_core.h>
#include "processing/dsp/FastSine.h"

namespace velto
{
// A room reverb: four diffusing allpasses feed an eight-line feedback delay network with
// Householder mixing, a damping low-pass per line and slow modulation on four lines; two lines
// of early reflections give the stereo front. Single precision.
class FDNRoom
{
public:
    static constexpr int numLines = 8;

    // Sizes every buffer for the rate, recomputes the tables and clears.
    void prepare (double sampleRate);
    // Recomputes lengths, gains, damping, modulation and reflections from the rate, size and damping.
    void update() noexcept;
    // Clears the lines and damping states and restarts the modulation.
    void reset() noexcept;

    // Set only while the room is stopped; update() takes them up.
    float size = 0.5f;
    float damping = 0.5f;

    // x feeds the late part, earlyLeft and earlyRight the reflections.
    void process (float x, float earlyLeft, float earlyRight, float& left, float& right) noexcept
    {
        float k = x;
        for (auto& a : diffuser)
            k = a.process (k);

        float y[numLines];
        for (int i = 0; i < numModulated; ++i)
        {
            lfoPhase[i] += lfoIncrement[i];
            if (lfoPhase[i] > twoPi)
                lfoPhase[i] -= twoPi;
            const float delay = readDelay[i] + depth * fastSin (lfoPhase[i]);
            const int whole = (int) delay;
            y[i] = readLine (i, whole, delay - (float) whole);
        }
        for (int i = numModulated; i < numLines; ++i)
            y[i] = readLine (i, fixedWhole[i], fixedFrac[i]);

        float sum = 0.0f;
        for (int i = 0; i < numLines; ++i)
        {
            dampState[i] += dampCoefficient[i] * (y[i] - dampState[i]);
            y[i] = lineGain[i] * dampState[i];
            sum += y[i];
        }
        const float s = 0.25f * sum;
        for (int i = 0; i < numLines; i += 2)
        {
            lines[(size_t) i * (size_t) lineSize + (size_t) writePos] = y[i] - s + k;
            lines[(size_t) (i + 1) * (size_t) lineSize + (size_t) writePos] = y[i + 1] - s - k;
        }
        writePos = (writePos + 1) & lineMask;

        early[0][(size_t) earlyPos] = earlyLeft;
        early[1][(size_t) earlyPos] = earlyRight;
        float reflections[2] = { 0.0f, 0.0f };
        for (int side = 0; side < 2; ++side)
            for (int j = 0; j < numTaps; ++j)
            {
                const auto& t = earlyTap[side][j];
                const float a = early[side][(size_t) ((earlyPos - t.whole) & earlyMask)];
                const float b = early[side][(size_t) ((earlyPos - t.whole - 1) & earlyMask)];
                reflections[side] += t.weight * (a + (b - a) * t.frac);
            }
        earlyPos = (earlyPos + 1) & earlyMask;

        const float lateLeft = y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7];
        const float lateRight = y[0] - y[1] + y[2] - y[3] - y[4] + y[5] - y[6] + y[7];
        left = outputGain * (lateGain * lateLeft + earlyGain * reflections[0]);
        right = outputGain * (lateGain * lateRight + earlyGain * reflections[1]);
    }

    // Derived values, for tests.
    float lineLength (int i) const noexcept { return length[i]; }
    float lineFeedbackGain (int i) const noexcept { return lineGain[i]; }
    float reverberationSeconds() const noexcept { return rt60; }
    int lineBufferSize() const noexcept { return lineSize; }
    int earlyBufferSize() const noexcept { return earlyMask + 1; }

private:
    static constexpr float twoPi = juce::MathConstants<float>::twoPi;
    static constexpr int numModulated = 4;
    static constexpr int numTaps = 6;
    static constexpr float lateGain = 0.35f;
    static constexpr float outputGain = 2.6f;

    // Linear read between the values written `whole` and `whole + 1` samples before the next write.
    float readLine (int i, int whole, float frac) const noexcept
    {
        const float* line = lines.data() + (size_t) i * (size_t) lineSize;
        const float a = line[(writePos - whole) & lineMask];
        const float b = line[(writePos - whole - 1) & lineMask];
        return a + (b - a) * frac;
    }

    struct Allpass
    {
        std::vector<float> data;
        int pos = 0;
        float g = 0.62f;

        float process (float x) noexcept
        {
            const float z = data[(size_t) pos];
            const float v = x + g * z;
            data[(size_t) pos] = v;
            if (++pos == (int) data.size())
                pos = 0;
            return z - g * v;
        }
    };

    struct Tap
    {
        int whole = 1;
        float frac = 0.0f, weight = 0.0f;
    };

    double sampleRate = 48000.0;
    std::vector<float> lines;   // numLines lines of lineSize samples, one after the other
    int lineSize = 1, lineMask = 0, writePos = 0;
    Allpass diffuser[4];
    std::vector<float> early[2];
    int earlyMask = 0, earlyPos = 0;

    float length[numLines] = {};
    float readDelay[numLines] = {};   // length + 1: the read comes before this sample's write
    int fixedWhole[numLines] = {};
    float fixedFrac[numLines] = {};
    float lineGain[numLines] = {};
    float dampCoefficient[numLines] = {};
    float dampState[numLines] = {};
    float lfoPhase[numModulated] = {};
    float lfoIncrement[numModulated] = {};
    float depth = 0.0f;
    float rt60 = 1.0f;
    Tap earlyTap[2][numTaps];
    float earlyGain = 0.0f;
};
} // namespace velto
