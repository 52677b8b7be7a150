#pragma once

#include <array>
#include <atomic>

// A mono ring of the latest samples for the spectrum display. One writer (the audio thread)
// publishes the index after the samples it covers, so a reader that loads the index first finds
// every sample before it written. The samples are relaxed atomics: a reader may still be copying
// the oldest ones while the writer laps it, and on common hardware they cost a plain store.
struct DisplayTap
{
    static constexpr int size = 16384;
    static constexpr int mask = size - 1;

    std::array<std::atomic<float>, size> samples {};
    std::atomic<int> writeIndex { 0 };

    // Writes (left + right) / 2 for n samples; right is left for a mono signal.
    void write (const float* left, const float* right, int n) noexcept
    {
        int w = writeIndex.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            samples[(size_t) w].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
            w = (w + 1) & mask;
        }
        writeIndex.store (w, std::memory_order_release);
    }
};
