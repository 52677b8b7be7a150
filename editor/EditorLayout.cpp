/*
 * Computes where each part of the editor sits in the fixed 1180-wide design space. Only two inputs
 * change the result: the MATCH strip's height, which is taken from the bottom of the display, and
 * the reduction meters' share, which is taken from the spectrum's right side. The other helpers
 * ease the strip height toward its target and format the latency readout.
 */
#include "editor/EditorLayout.h"

#include <cmath>
#include <limits>

namespace velto
{
EditorLayout layoutEditor (float matchStripHeight, int reductionShare)
{
    EditorLayout l;
    l.topBar = { 0, 0, 1180, 56 };
    l.analyzerPlate = { 16, 72, 1148, 356 };
    l.listenButton = { 148, 74, 360, 36 };
    l.modeSelector = { 998, 81, 150, 23 };
    l.displayArea = { l.analyzerPlate.getX() + 16, 120, l.analyzerPlate.getWidth() - 32, 292 };

    const int fullHeight = l.displayArea.getHeight();
    // Rounds the strip height and never lets it exceed the display. With 48: strip 48,
    // displayHeight 292 - 48 = 244, stripY 120 + 244 = 364.
    const int b = juce::roundToInt (matchStripHeight);
    const int strip = juce::jmin (b, fullHeight);
    const int displayHeight = fullHeight - strip;
    const int stripY = l.displayArea.getY() + displayHeight;
    // Below 9 units there is no room for the row, so the MATCH controls stay hidden and their
    // rectangles stay empty.
    l.matchVisible = b >= 9;
    if (l.matchVisible)
    {
        // With strip 48: j = 40, rowY = 370, rowH = 38, and the fader's y = 364 + 19 - 5 = 378.
        const int j = juce::jmax (strip - 8, 2);
        const int rowY = stripY + 6, rowH = j - 2;
        l.dropZone = { 32, rowY, 858, rowH };
        l.matchLabelArea = { 904, rowY, 48, rowH };
        l.matchFader = { 952, stripY + (j - 2) / 2 - 5, 142, 34 };
        l.matchValueBox = { 1094, rowY + (rowH - 22) / 2, 40, 22 };
    }

    const int m = reductionShare;
    // The meters hug the right edge. With m = 100 they start at x 1060, are 76 wide and run 24
    // shorter than the display. The spectrum ends at 32 + 1016 = 1048.
    l.reductionMeters = { 1160 - m, 132, juce::jmax (m - 24, 0), juce::jmax (displayHeight - 24, 0) };
    l.spectrum = { 32, 120, 1116 - m, displayHeight };

    l.chainPlate = { 16, 444, 1148, 74 };
    l.moduleStrip = { 24, 452, 1132, 58 };
    l.drawer = { 16, 534, 800, 216 };
    l.outputPlate = { 832, 534, 332, 216 };
    l.clipButton = { 1104, 545, 44, 17 };
    l.limitButton = l.clipButton.translated (-50, 0);
    l.ioPanel = { l.outputPlate.getX() + 16, l.outputPlate.getY(), 300, l.outputPlate.getHeight() };
    return l;
}

int reductionShare (float captionWidth, float columnsWidth)
{
    const auto wanted = (int) std::ceil (juce::jmax (captionWidth, columnsWidth));
    // The sum is capped at 1116, the full spectrum width. For example, caption 60.2 and columns 58
    // give ceil 61, plus 24, which is 85.
    return juce::jmin (1116, wanted + 24);
}

bool matchStripAt (float height, float target)
{
    // Two heights count as equal when they differ by no more than the smallest normal float, or by
    // a relative epsilon of the larger one.
    const float diff = std::abs (height - target);
    return diff <= std::numeric_limits<float>::min()
           || diff <= juce::jmax (std::abs (height), std::abs (target)) * std::numeric_limits<float>::epsilon();
}

float stepMatchStrip (float height, float target)
{
    if (matchStripAt (height, target))
        return height;
    if (std::abs (target - height) <= 0.5f)
        return target;
    // From 0 toward 48 the height goes 14.4, then 24.48, and so on, until it is within 0.5 and
    // snaps to the target.
    return height + (target - height) * 0.3f;
}

juce::String latencyText (int latencySamples, double sampleRate)
{
    // A sample rate of zero or below falls back to 48 kHz. At that rate, 256 samples give 5.33 ms
    // and read "5.3", while 960 samples give 20 ms and read "20".
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double ms = latencySamples * 1000.0 / rate;
    if (ms < 10.0)
        return juce::String (ms, 1);
    return juce::String (juce::roundToInt (ms));
}
} // namespace velto
