#pragma once

// What lies under the editor's views: the backdrop with grain and vignette, the four plates and
// the display well (painted once per pixel scale into an image), and the live marks no view owns:
// the latency readout, the divider before the reduction meters, the MATCH strip's caption and the
// pointer from the open section down to the stage drawer.

#include <juce_graphics/juce_graphics.h>

namespace velto::background
{
// The physical pixel scale the image is drawn for; never below 1.
float pixelScale (juce::Graphics&);
// A new image is drawn when none exists or the pixel scale moved by more than 1 %.
bool needsRebuild (const juce::Image& current, float currentScale, float newScale);
// Pixel size of the image at a scale.
juce::Rectangle<int> imageBounds (float scale);

juce::Image render (float scale, juce::Rectangle<int> analyzerPlate, juce::Rectangle<int> displayArea,
                    juce::Rectangle<int> chainPlate, juce::Rectangle<int> outputPlate, juce::Rectangle<int> drawer);

struct LiveMarks
{
    juce::Rectangle<int> analyzerPlate, displayArea, chainPlate, matchLabelArea;
    juce::String latencyText;
    int metersLeft = 0, spectrumBottom = 0;
    bool showAmount = false;
    int openSection = 0;
    juce::Rectangle<int> openTile;   // the open section's tile, in content coordinates
};

// The drawer pointer under the open tile, and its outline colour.
juce::Path drawerPointer (juce::Rectangle<int> openTile, juce::Rectangle<int> chainPlate);
juce::Colour drawerPointerColour (int openSection);

void paintLive (juce::Graphics&, const LiveMarks&);
} // namespace velto::background
