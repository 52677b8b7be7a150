#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace oruvan::ui
{
// Horizontal level meter, -60 to +6 dB, with a held peak. Reads a linear RMS level and a linear
// peak from atomics that the audio thread writes; never waits on that thread. Ticks at 30 Hz:
// the level rises fast (0.70 of the way per tick) and falls slowly (0.11), the held peak falls
// 11 dB per second.
class BarMeter : public juce::Component, public juce::Timer
{
public:
    BarMeter (std::atomic<float>& level, std::atomic<float>& peak);
    ~BarMeter() override;

    // With true, each tick takes the peak (exchanges it with 0), so every peak between two
    // ticks is seen once; the peak is cleared at once.
    void setConsumePeak (bool shouldConsume);

    float getLevelDb() const noexcept { return levelDb; }
    float getPeakDb() const noexcept { return peakDb; }

    // The x of a level in dB on a meter of width w.
    static float xForDb (float db, float w);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static constexpr float floorDb = -100.0f;
    static constexpr float riseFactor = 0.70f, fallFactor = 0.11f;
    static constexpr float peakFallPerTick = 0.36666667f;   // 11 dB per second at 30 Hz
    static constexpr int tickHz = 30;

private:
    bool consumePeak = false;
    std::atomic<float>& level;
    std::atomic<float>& peak;
    float levelDb = floorDb;
    float peakDb = floorDb;
};
} // namespace oruvan::ui
