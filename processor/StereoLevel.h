#pragma once

#include <atomic>

namespace oruvan
{
// Block levels published by the audio thread: RMS stored per block, peaks raised with an atomic
// maximum and taken by the reader (exchanged with 0), so no peak between two polls is lost.
struct StereoLevel
{
    std::atomic<float> rmsL { 0.0f }, rmsR { 0.0f }, peakL { 0.0f }, peakR { 0.0f };

    static void raise (std::atomic<float>& peak, float v) noexcept
    {
        auto old = peak.load();
        while (v > old && ! peak.compare_exchange_weak (old, v)) {}
    }

    void store (float rmsLeft, float rmsRight, float peakLeft, float peakRight) noexcept
    {
        rmsL.store (rmsLeft);
        rmsR.store (rmsRight);
        raise (peakL, peakLeft);
        raise (peakR, peakRight);
    }

    float takePeakL() noexcept { return peakL.exchange (0.0f); }
    float takePeakR() noexcept { return peakR.exchange (0.0f); }
};
} // namespace oruvan
