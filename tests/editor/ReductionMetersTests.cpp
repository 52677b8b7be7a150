/*
 * Tests for the gain-reduction meters, driven by hand. A fixture feeds four meter rows from an
 * array the test writes and stops the meters' timer, so each `timerCallback` call is exactly one
 * tick. The first tests check the ballistics: a rise is instant, a fall is gradual, and a fall
 * lands exactly on its target and then stops asking for repaints. Later tests check the readers
 * bound to the real processor stages and their bypass parameters, the column scale in a painted
 * image, and golden images of the editor's meters.
 */
#include "editor/ReductionMeters.h"
#include "processing/DeEsserModule.h"
#include "processing/GateModule.h"
#include "processing/LevelerModule.h"
#include "processing/PunchModule.h"
#include "tests/support/Audio.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PaintFixture.h"

#include <gtest/gtest.h>

using namespace velto::test;
using velto::ReductionMeters;

namespace
{
// Meters fed from values the test sets.
struct FedMeters
{
    // Written by the test and read by the source lambdas; index i feeds row i, so 0..3 are GATE,
    // FET, OPTO and DS.
    float reduction[4] {};
    ReductionMeters meters;

    FedMeters()
    {
        // With the timer stopped, only the explicit `timerCallback` calls below advance the
        // meters, so nothing ticks between an assignment and its check.
        meters.stopTimer();
        std::vector<ReductionMeters::Source> sources;
        // The numbers are the stage numbers that `reductionSources` gives the same labels in the
        // reader test below.
        const std::pair<const char*, int> rows[] { { "GATE", 1 }, { "FET", 3 }, { "OPTO", 4 }, { "DS", 6 } };
        // Each reader captures `this`, so a `FedMeters` must stay where it was built; a copy or
        // move would leave the readers pointing at the old array.
        for (int i = 0; i < 4; ++i)
            sources.push_back ({ rows[i].first, rows[i].second, [this, i] { return reduction[i]; } });
        meters.setSources (std::move (sources));
    }
};
} // namespace

TEST (ReductionMeters, RiseAtOnceAndFallATenthOfTheWayPerTick)
{
    FedMeters m;
    m.reduction[0] = 6.0f;
    m.meters.timerCallback();
    EXPECT_FLOAT_EQ (m.meters.values[0], 6.0f);
    m.reduction[0] = 2.0f;
    m.meters.timerCallback();
    // Traced: 6 + (2 − 6) × 0.1 = 5.6, then 5.6 + (2 − 5.6) × 0.1 = 5.24.
    EXPECT_FLOAT_EQ (m.meters.values[0], 5.6f);
    m.meters.timerCallback();
    EXPECT_NEAR (m.meters.values[0], 5.24f, 1.0e-5f);
    // A negative reading counts by its size.
    m.reduction[1] = -4.0f;
    m.meters.timerCallback();
    EXPECT_FLOAT_EQ (m.meters.values[1], 4.0f);
}

// A reduction that ends falls all the way to 0 and reads "0", then the meters cost nothing.
TEST (ReductionMeters, AReleaseEndsAtZeroAndThenRepaintsNothing)
{
    // The peaks run from far above to barely above zero. The 1000-tick cap makes a meter that
    // never reaches exactly 0 fail instead of looping forever.
    for (float peak : { 12.0f, 0.5f, 0.08f, 0.011f })
    {
        SCOPED_TRACE (peak);
        FedMeters m;
        m.reduction[3] = peak;
        m.meters.timerCallback();
        m.reduction[3] = 0.0f;
        int ticks = 0;
        while (m.meters.values[3] != 0.0f && ticks < 1000)
        {
            m.meters.timerCallback();
            ++ticks;
        }
        EXPECT_EQ (m.meters.values[3], 0.0f) << "after " << ticks << " ticks";
        // A fall of a tenth per tick alone would leave 12 × 0.9^70 ≈ 0.0075 after 70 ticks, so
        // passing here needs the meter to land exactly on its target once it is close.
        EXPECT_LT (ticks, 70);
        const int repaints = m.meters.repaintRequests;
        for (int i = 0; i < 60; ++i)
            m.meters.timerCallback();
        // Once settled, 60 further ticks must not add a single repaint request.
        EXPECT_EQ (m.meters.repaintRequests, repaints);
    }

    // The same lands on a target above 0 too.
    FedMeters m;
    m.reduction[2] = 9.0f;
    m.meters.timerCallback();
    m.reduction[2] = 3.0f;
    for (int i = 0; i < 200; ++i)
        m.meters.timerCallback();
    // Exact equality: a nonzero target must also be landed on, not just approached.
    EXPECT_EQ (m.meters.values[2], 3.0f);
}

TEST (ReductionMeters, ReadersFollowTheStagesAndGiveZeroWhileBypassed)
{
    auto p = makeProcessor (2, 48000.0);
    auto sources = velto::reductionSources (*p);
    ASSERT_EQ (sources.size(), 4u);
    const char* labels[] { "GATE", "FET", "OPTO", "DS" };
    const int stages[] { 1, 3, 4, 6 };
    std::atomic<float>* published[] { &p->gateStage->reductionDb, &p->punchStage->reductionDb,
                                      &p->levelerStage->reductionDb, &p->deEsserStage->reductionDb };
    const char* bypassIds[] { "bypass_gate", "bypass_punch", "bypass_lev", "bypass_ds" };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (labels[i]);
        EXPECT_EQ (sources[i].label, labels[i]);
        EXPECT_EQ (sources[i].stage, stages[i]);
        published[i]->store (7.5f);
        EXPECT_FLOAT_EQ (sources[i].reader(), 7.5f);
        auto* bypass = p->apvts.getParameter (bypassIds[i]);
        // A normalised value of 0.5, not only 1.0, already counts as bypassed for the reader.
        bypass->setValueNotifyingHost (0.5f);
        EXPECT_FLOAT_EQ (sources[i].reader(), 0.0f) << "0.5 bypasses";
        bypass->setValueNotifyingHost (0.0f);
        // Both the bypass and the published value are put back, so the next stage is checked
        // against an untouched processor.
        published[i]->store (0.0f);
    }
}

TEST (ReductionMeters, TwelveDecibelsFillTheColumn)
{
    FedMeters m;
    m.meters.columnWidth = 24.0f;
    m.meters.scaleWidth = 20.0f;
    m.meters.setBounds (0, 0, 120, 268);
    m.reduction[0] = 20.0f;
    m.reduction[1] = 6.0f;
    m.meters.timerCallback();
    const auto image = paintImage (120, 268, [&] (juce::Graphics& g) { m.meters.paint (g); }, juce::Colour (0xFF0B0D10));
    // Traced: meterH is 216. The gate pixel at y = 34 + 216 − 3 = 247 sits at the far end of a
    // full column. For the 6 dB punch, the pixel just above y = 142 must be bright and the one
    // just below it dark, so a column fills downward from its top at y = 34.
    const float meterH = 268.0f - 52.0f;
    const auto gateColour = velto::stageColour (1);
    // Full column for the gate (20 dB clamps at 12), half for the punch compressor; ticks spared.
    EXPECT_LT (std::abs (pixelAt (image, 12, (int) (34 + meterH - 3)).getRed() - (int) gateColour.getRed()), 40);
    EXPECT_GT (pixelAt (image, 36, (int) (34 + meterH * 0.5f - 4)).getRed(), 120);
    EXPECT_LT (pixelAt (image, 36, (int) (34 + meterH * 0.5f + 4)).getRed(), 20);
}

TEST (ReductionMeters, MatchTheirGoldensAt0And6And12Decibels)
{
    ScopedConfigFolder config;
    auto p = makeProcessor (2, 48000.0);
    OpenEditor editor (*p);
    auto& meters = editor->reductionMeters;
    // Stopped so the editor's own timer cannot replace the constant readers' values between the
    // tick and the paint.
    meters.stopTimer();
    for (float db : { 0.0f, 6.0f, 12.0f })
    {
        SCOPED_TRACE (db);
        std::vector<ReductionMeters::Source> sources;
        for (const auto& s : velto::reductionSources (*p))
            sources.push_back ({ s.label, s.stage, [db] { return db; } });
        meters.setSources (std::move (sources));
        // One tick is enough because the meters rise at once, as the first test shows.
        meters.timerCallback();
        // The gate's section is open (HPF-GATE): its column draws more strongly.
        editor->selectSection (0);
        EXPECT_TRUE (matchesGolden (paintComponent (meters, 3.0f, juce::Colour (0xFF0B0D10)),
                                    "editor/reduction-" + juce::String ((int) db) + "db"));
    }
}
