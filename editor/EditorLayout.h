#pragma once

// Where everything of the editor sits in its fixed 1180 x 766 design space. The window scales the
// whole content by one transform, so only the MATCH strip under the display and the width of the
// reduction meters ever move.

#include <juce_graphics/juce_graphics.h>

namespace velto
{
struct EditorLayout
{
    static constexpr int designWidth = 1180, designHeight = 766;
    static constexpr int minWidth = 590, maxWidth = 2360;
    static constexpr float matchStripOpen = 48.0f;

    juce::Rectangle<int> topBar, analyzerPlate, listenButton, modeSelector, displayArea;
    juce::Rectangle<int> spectrum, reductionMeters;
    // The MATCH strip's row: valid only while matchVisible.
    bool matchVisible = false;
    juce::Rectangle<int> dropZone, matchLabelArea, matchFader, matchValueBox;
    juce::Rectangle<int> chainPlate, moduleStrip, drawer, outputPlate, limitButton, clipButton, ioPanel;
};

// The layout for a MATCH strip of the given height (0 closed, 48 open) and the reduction meters'
// share of the display width (see reductionShare).
EditorLayout layoutEditor (float matchStripHeight, int reductionShare);

// The display width the reduction meters take, margins included: from the width of their caption
// and that of their columns and scale.
int reductionShare (float captionWidth, float columnsWidth);

// One 30 Hz step of the MATCH strip toward its target height: 30 % of the way, the rest at once
// within half a unit.
float stepMatchStrip (float height, float target);
bool matchStripAt (float height, float target);

// The latency readout: one decimal below 10 ms, whole milliseconds from there.
juce::String latencyText (int latencySamples, double sampleRate);
} // namespace velto
