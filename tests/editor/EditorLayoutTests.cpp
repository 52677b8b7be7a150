/*
 * Checks the pure layout functions of the editor against exact numbers in the 1180 x 766 design
 * space. The cases cover the fixed rectangles with the MATCH strip closed, how the strip's height
 * reshapes the display rows, the width share of the reduction meters, the strip's glide toward its
 * target, and the latency readout text. No component is built: each function is called with plain
 * numbers and its result compared.
 */
#include <gtest/gtest.h>
#include "editor/EditorLayout.h"

using velto::EditorLayout;
using R = juce::Rectangle<int>;

TEST (EditorLayout, FixedRectanglesOfTheDesignSpace)
{
    // A height of 0 keeps the MATCH strip closed, and 100 is the meters' share of the display
    // width. The cases below show that share as the spectrum's 1016 = 1116 - 100 and the meters'
    // 76 = 100 - 2 * 12.
    const auto l = velto::layoutEditor (0.0f, 100);
    const std::vector<std::tuple<const char*, R, R>> cases {
        { "top bar", l.topBar, { 0, 0, 1180, 56 } },
        { "analyzer plate", l.analyzerPlate, { 16, 72, 1148, 356 } },
        { "LISTEN", l.listenButton, { 148, 74, 360, 36 } },
        { "mode selector", l.modeSelector, { 998, 81, 150, 23 } },
        { "display area", l.displayArea, { 32, 120, 1116, 292 } },
        { "chain plate", l.chainPlate, { 16, 444, 1148, 74 } },
        { "chain strip", l.moduleStrip, { 24, 452, 1132, 58 } },
        { "drawer", l.drawer, { 16, 534, 800, 216 } },
        { "output plate", l.outputPlate, { 832, 534, 332, 216 } },
        { "LIMIT", l.limitButton, { 1054, 545, 44, 17 } },
        { "CLIP", l.clipButton, { 1104, 545, 44, 17 } },
        { "input/output panel", l.ioPanel, { 848, 534, 300, 216 } },
        // The meters take the right 100 units of the display less 12 on every side.
        { "reduction meters", l.reductionMeters, { 1060, 132, 76, 268 } },
        { "spectrum", l.spectrum, { 32, 120, 1016, 292 } },
    };
    for (const auto& [name, actual, expected] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (actual, expected);
    }
    EXPECT_FALSE (l.matchVisible);
}

TEST (EditorLayout, MatchStripRowsByHeight)
{
    struct Case { float height; bool visible; int displayHeight; R dropZone, label, fader, valueBox; };
    // Each unit of strip height is taken from the display: 292 - 9 = 283 and 292 - 48 = 244. A
    // height of 8.4 rounds to 8 and stays hidden, so the strip shows from 9 up. At 400 the display
    // falls to 0 while the drop zone grows to 282.
    const Case cases[] {
        { 0.0f, false, 292, {}, {}, {}, {} },
        { 8.4f, false, 284, {}, {}, {}, {} },   // rounds to 8: still hidden
        { 9.0f, true, 283, { 32, 409, 858, 0 }, { 904, 409, 48, 0 }, { 952, 398, 142, 34 }, { 1094, 398, 40, 22 } },
        { 10.0f, true, 282, { 32, 408, 858, 0 }, { 904, 408, 48, 0 }, { 952, 397, 142, 34 }, { 1094, 397, 40, 22 } },
        { 11.0f, true, 281, { 32, 407, 858, 1 }, { 904, 407, 48, 1 }, { 952, 396, 142, 34 }, { 1094, 397, 40, 22 } },
        { 48.0f, true, 244, { 32, 370, 858, 38 }, { 904, 370, 48, 38 }, { 952, 378, 142, 34 }, { 1094, 378, 40, 22 } },
        { 400.0f, true, 0, { 32, 126, 858, 282 }, { 904, 126, 48, 282 }, { 952, 256, 142, 34 }, { 1094, 256, 40, 22 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto l = velto::layoutEditor (c.height, 100);
        EXPECT_EQ (l.matchVisible, c.visible);
        EXPECT_EQ (l.spectrum.getHeight(), c.displayHeight);
        // The meters stand 12 units inside the display at top and bottom, and their height never
        // goes below 0.
        EXPECT_EQ (l.reductionMeters.getHeight(), juce::jmax (0, c.displayHeight - 24));
        if (c.visible)
        {
            EXPECT_EQ (l.dropZone, c.dropZone);
            EXPECT_EQ (l.matchLabelArea, c.label);
            EXPECT_EQ (l.matchFader, c.fader);
            EXPECT_EQ (l.matchValueBox, c.valueBox);
        }
    }
}

TEST (EditorLayout, ReductionShareFollowsTheWiderOfCaptionAndColumns)
{
    // These cases fit ceil(max(caption, columns)) + 24, capped at the display width. For example,
    // 60.2 rounds up to 61 and adds 24 to make 85, and 131 + 24 = 155.
    EXPECT_EQ (velto::reductionShare (60.2f, 40.0f), 85);   // caption wins, rounded up
    EXPECT_EQ (velto::reductionShare (50.0f, 131.0f), 155);
    EXPECT_EQ (velto::reductionShare (5000.0f, 1.0f), 1116);   // never more than the display
}

TEST (EditorLayout, MatchStripGlidesAndSnaps)
{
    std::vector<float> heights;
    float h = 0.0f;
    // Steps toward 48 until matchStripAt reports the target reached, with at most 40 ticks.
    for (int tick = 0; tick < 40 && ! velto::matchStripAt (h, 48.0f); ++tick)
        heights.push_back (h = velto::stepMatchStrip (h, 48.0f));
    ASSERT_GE (heights.size(), 3u);
    // Each step covers 30% of the distance left. The first step is 48 * 0.3 = 14.4, and the second
    // adds 0.3 of the remaining 33.6.
    EXPECT_FLOAT_EQ (heights[0], 14.4f);
    EXPECT_FLOAT_EQ (heights[1], 14.4f + 33.6f * 0.3f);
    EXPECT_EQ (heights.back(), 48.0f);
    EXPECT_GT (48.0f - heights[heights.size() - 2], 0.0f);
    EXPECT_LE (48.0f - heights[heights.size() - 2], 0.5f);   // snapped from within half a unit
    EXPECT_EQ (velto::stepMatchStrip (48.0f, 48.0f), 48.0f);
    // A height within half a unit of its target snaps to it, as 0.4 does toward 0. Closing uses
    // the same rate: from 48 toward 0 the first step gives 48 - 14.4 = 33.6.
    EXPECT_EQ (velto::stepMatchStrip (0.4f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (velto::stepMatchStrip (48.0f, 0.0f), 33.6f);
}

TEST (EditorLayout, LatencyReadout)
{
    // The readout is milliseconds, samples / rate * 1000. Below 10 ms it shows one decimal: 128 /
    // 48000 is 2.67 ms, shown as "2.7". From 10 ms up it shows whole numbers: 960 samples give
    // "20". A rate of 0 counts as 48 kHz, so 480 samples read as 10 ms.
    const std::vector<std::tuple<int, double, const char*>> cases {
        { 0, 48000.0, "0.0" }, { 128, 48000.0, "2.7" }, { 960, 48000.0, "20" },
        { 480, 0.0, "10" },    // not prepared yet: read at 48 kHz
        { 13, 48000.0, "0.3" }, { 500, 48000.0, "10" }, { 1260, 120000.0, "10" },   // 10.5 rounds to even
        { 1380, 120000.0, "12" },   // 11.5 rounds to even
    };
    for (const auto& [samples, rate, text] : cases)
    {
        SCOPED_TRACE (juce::String (samples) + " at " + juce::String (rate));
        EXPECT_EQ (velto::latencyText (samples, rate), juce::String (text));
    }
}
