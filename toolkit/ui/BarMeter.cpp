/*
 * Turns the linear level and peak atomics into smoothed decibel readings on a 30 Hz timer and
 * paints them as a gradient bar with a held-peak marker. timerCallback is the only writer of
 * levelDb and peakDb. paint reads them, and both map dB to x through xForDb. Mouse clicks pass
 * through the meter to whatever lies below.
 */
#include "toolkit/ui/BarMeter.h"

namespace oruvan::ui
{
namespace
{
float toDb (float linear)
{
    // Zero, negative and very quiet inputs all read as floorDb (-100 dB), so log10 never sees 0.
    return linear > 0.0f ? juce::jmax (BarMeter::floorDb, 20.0f * std::log10 (linear)) : BarMeter::floorDb;
}
} // namespace

BarMeter::BarMeter (std::atomic<float>& levelSource, std::atomic<float>& peakSource) : level (levelSource), peak (peakSource)
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (tickHz);
}

BarMeter::~BarMeter()
{
    stopTimer();
}

void BarMeter::setConsumePeak (bool shouldConsume)
{
    consumePeak = shouldConsume;
    // Clearing here drops any peak that built up before consumption began.
    if (shouldConsume)
        peak.store (0.0f);
}

float BarMeter::xForDb (float db, float w)
{
    // -60 dB maps to 0 and +6 dB to w; for example, 0 dB lands at 60 / 66 of the width, about
    // 0.909 w. Anything outside that span clamps to an edge.
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 66.0f) * w;
}

void BarMeter::timerCallback()
{
    const auto target = toDb (level.load());
    // Example: rising from -100 toward -20 covers 0.70 of the gap, reaching -44 in one tick; a
    // fall covers only 0.11 of the gap.
    levelDb += (target - levelDb) * (target > levelDb ? riseFactor : fallFactor);

    const auto p = consumePeak ? peak.exchange (0.0f) : peak.load();
    // A new peak takes over at once, while the held peak sinks by at most peakFallPerTick each
    // tick.
    peakDb = juce::jmax (toDb (p), peakDb - peakFallPerTick);
    repaint();
}

void BarMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xFF101317));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path inside;
        inside.addRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 2.0f);
        g.reduceClipRegion (inside);

        juce::ColourGradient bar (juce::Colour (0xFF1D7A44), 0.0f, 0.0f, juce::Colour (0xFFFF4530), w, 0.0f, false);
        // Stop offsets are (dB + 60) / 66: 30/66 is -30 dB, 48/66 is -12 dB, 54/66 is -6 dB and
        // 59/66 is -1 dB.
        bar.addColour (30.0 / 66.0, juce::Colour (0xFF2F9D57));
        bar.addColour (48.0 / 66.0, juce::Colour (0xFF49BF6C));
        bar.addColour (54.0 / 66.0, juce::Colour (0xFFF0A63C));
        bar.addColour (59.0 / 66.0, juce::Colour (0xFFFF4530));
        g.setGradientFill (bar);
        g.setOpacity (0.92f);
        g.fillRect (1.0f, 1.0f, xForDb (levelDb, w), h - 2.0f);
        g.setOpacity (1.0f);

        g.setColour (juce::Colour (0x80101317));
        // Dark slits 1.4 units wide every 4 units cut the bar into segments.
        for (float x = 3.0f; x < w; x += 4.0f)
            g.fillRect (x, 1.0f, 1.4f, h - 2.0f);

        g.setColour (juce::Colour (0xD9101317));
        for (const auto db : { 20.0f, 36.0f, 48.0f, 54.0f })
        {
            // Positions are (dB + 60) / 66, so these ticks mark -40, -24, -12 and -6 dB; the red
            // line below, at 60/66, marks 0 dB.
            const auto x = w * db / 66.0f;
            g.drawLine (x, 1.0f, x, h - 1.0f, 1.0f);
        }

        g.setColour (juce::Colour (0x8CFF4530));
        g.drawLine (w * 60.0f / 66.0f, 0.0f, w * 60.0f / 66.0f, h, 1.0f);

        // At or below -60 dB the marker would sit on the left edge, so it is hidden; at 0 dB or
        // above it turns red.
        if (peakDb > -60.0f)
        {
            g.setColour (juce::Colour (peakDb >= 0.0f ? 0xFFFF4530 : 0xFFC9CED6));
            const auto px = xForDb (peakDb, w);
            // The 2-unit marker is centred on px but kept inside the 1-unit border: px below 2
            // puts it at x 1, and it never goes past w - 3.
            const auto x = px < 2.0f ? 1.0f : juce::jmin (w - 2.0f, px) - 1.0f;
            g.fillRect (x, 1.0f, 2.0f, h - 2.0f);
        }
    }

    g.setColour (juce::Colour (0xFF0C0F12));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 2.5f, 1.0f);
}
} // namespace oruvan::ui
