#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velto
{
// The largest gain reduction seen in the last completed 10 ms window, published as a positive dB
// figure into the stage's meter for the editor.
struct ReductionWindow
{
    explicit ReductionWindow (std::atomic<float>& meterToPublish) noexcept : meter (meterToPublish) {}

    int length = 480, count = 0;
    float maximum = 0.0f;

    void prepare (double sampleRate) noexcept
    {
        length = std::max (1, (int) std::lround (0.01 * sampleRate));
        reset();
    }

    void reset() noexcept
    {
        count = 0;
        maximum = 0.0f;
        meter.store (0.0f);
    }

    void push (float reduction) noexcept
    {
        maximum = std::max (maximum, reduction);
        if (++count >= length)
        {
            meter.store (maximum);
            count = 0;
            maximum = 0.0f;
        }
    }

private:
    std::atomic<float>& meter;
};
} // namespace velto
