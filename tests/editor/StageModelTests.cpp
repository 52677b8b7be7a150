/*
 * Checks the tables that place each of the nine chain stages into a drawer section, the per-stage
 * parameter wrapper StageState, and the chain-arrow drawing helper. The tables are checked for
 * index clamping, for section widths that sum to 800, and for covering stages 0 to 8 once each in
 * chain order. StageState is built on a real processor's parameter tree, and the tests set
 * parameters and then read isOn, isEngaged and the bypass gestures of toggle. The arrow is checked
 * by sampling pixel alpha in a small image.
 */
#include <gtest/gtest.h>
#include "editor/StageModel.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/GestureCounter.h"

namespace
{

// Converts a plain-unit value to the normalised 0..1 range through the parameter's own range, then
// sends it with host notification. A missing id fails the ASSERT, which returns only from this
// helper, so the calling test goes on.
void setPlain (VeltoAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}
} // namespace

TEST (StageModel, EachStageOpensTheSectionThatShowsIt)
{
    // Each pair is stage then section. Both -1 and 9 land on section 0, so out-of-range stages
    // fall back to the first section rather than clamping to the nearest end.
    const std::vector<std::pair<int, int>> cases { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 3 },
                                                   { 6, 4 }, { 7, 4 }, { 8, 5 }, { -1, 0 }, { 9, 0 } };
    for (auto [stage, section] : cases)
    {
        SCOPED_TRACE (stage);
        EXPECT_EQ (velto::sectionOf (stage), section);
    }
}

TEST (StageModel, TablesClampTheirIndicesAndEverySectionFillsTheDrawer)
{
    // Out-of-range indices clamp to the nearest end: 42 gives the last stage's tag, -5 the first
    // stage's, and -3 and 6 give the first and last sections.
    EXPECT_STREQ (velto::stageSpec (42).tag, "FX");
    EXPECT_STREQ (velto::stageSpec (-5).tag, "HPF");
    EXPECT_STREQ (velto::sectionSpec (-3).name, "HPF-GATE");
    EXPECT_STREQ (velto::sectionSpec (6).name, "FX");

    std::vector<int> seen;
    for (int s = 0; s < velto::numSections; ++s)
    {
        SCOPED_TRACE (s);
        int width = 0;
        for (auto& st : velto::sectionSpec (s).stages)
        {
            width += st.widthShare;
            seen.push_back (st.stage);
        }
        // Each section's shares add up to 800, the same width the drawer is given in the panel
        // tests, so the stages of a section fill it exactly.
        EXPECT_EQ (width, 800);
    }
    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));   // each stage once, in chain order
}

TEST (StageModel, EveryParameterTheTableNamesExists)
{
    VeltoAudioProcessor p;
    for (int s = 0; s < velto::numStages; ++s)
    {
        const auto& spec = velto::stageSpec (s);
        SCOPED_TRACE (spec.tag);
        // The size checks tie each id in the spec's engage and mix lists to a parameter that
        // StageState resolved from the same tree.
        EXPECT_NE (p.apvts.getParameter (spec.amountId), nullptr);
        velto::StageState state (p.apvts, s);
        EXPECT_NE (state.bypass, nullptr);
        EXPECT_EQ (state.engage.size(), spec.engageParams.size());
        EXPECT_EQ (state.mix.size(), spec.mixParams.size());
        // A hint shows only where a stage has its section to itself.
        const bool alone = velto::sectionSpec (velto::sectionOf (s)).stages.size() == 1;
        EXPECT_EQ (juce::String (spec.hint).isNotEmpty(), alone);
    }
}

TEST (StageModel, StageColoursAreTheAccentsAndClamp)
{
    EXPECT_EQ (velto::stageColour (2).getARGB(), 0xFFF0A63Cu);   // SCULPT wears the house accent
    EXPECT_EQ (velto::stageColour (8).getARGB(), 0xFFB9A5F6u);
    // Colours clamp the same way as the tables: -1 gets stage 0's colour and 99 gets stage 8's.
    EXPECT_EQ (velto::stageColour (-1), velto::stageColour (0));
    EXPECT_EQ (velto::stageColour (99), velto::stageColour (8));
}

TEST (StageModel, EqIsEngagedOnlyWithABandMovedAndAmountAboveZero)
{
    VeltoAudioProcessor p;
    // Stage 2 is the EQ. The nasal and harsh bands are zeroed first, so only the mud gain decides
    // whether a band is moved.
    velto::StageState eq (p.apvts, 2);
    setPlain (p, "eq_mud_gain", 0.0f);
    setPlain (p, "eq_nasal_gain", 0.0f);
    setPlain (p, "eq_harsh_gain", 0.0f);
    // on follows the bypass alone. engaged also needs a non-zero band gain and an amount above
    // zero.
    struct Case { float mud; float amount; float bypass; bool on; bool engaged; };
    const Case cases[] {
        { 0.0f, 100.0f, 0.0f, true, false },   // flat bands: on but idle, whatever the amount
        { 0.0f, 0.0f, 0.0f, true, false },
        { -3.0f, 100.0f, 0.0f, true, true },
        { -3.0f, 0.0f, 0.0f, true, false },    // nothing heard at amount 0
        { -3.0f, 100.0f, 1.0f, false, false }, // bypassed
        { -3.0f, 100.0f, 0.5f, false, false }, // 0.5 already counts as bypassed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mud) + " dB, amount " + juce::String (c.amount) + ", bypass " + juce::String (c.bypass));
        setPlain (p, "eq_mud_gain", c.mud);
        setPlain (p, "eq_amount", c.amount);
        // Bypass is set with its normalised value directly, so 0.5 is tested exactly at the
        // threshold.
        eq.bypass->setValueNotifyingHost (c.bypass);
        EXPECT_EQ (eq.isOn(), c.on);
        EXPECT_EQ (eq.isEngaged(), c.engaged);
    }
}

TEST (StageModel, CompressorAtZeroMixIsNeverEngaged)
{
    VeltoAudioProcessor p;
    // Stage 3 is the compressor. Amount 80 with mix 100 engages it, and dropping mix to 0
    // disengages it while the amount stays at 80.
    velto::StageState fet (p.apvts, 3);
    setPlain (p, "punch_amount", 80.0f);
    setPlain (p, "punch_mix", 100.0f);
    EXPECT_TRUE (fet.isEngaged());
    setPlain (p, "punch_mix", 0.0f);
    EXPECT_FALSE (fet.isEngaged());
}

TEST (StageModel, ToggleFlipsTheBypassInOneGesture)
{
    VeltoAudioProcessor p;
    velto::StageState gate (p.apvts, 1);
    // Records begin, change and end gestures on the gate's bypass, so toggle must reach the host
    // as one complete gesture.
    velto::test::GestureCounter counter (*gate.bypass);
    // Values of 0.5 and above count as bypassed and toggle to 0. 0.49 counts as on and toggles to
    // 1.
    const std::pair<float, float> cases[] { { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.5f, 0.0f }, { 0.49f, 1.0f } };
    for (auto [before, after] : cases)
    {
        SCOPED_TRACE (before);
        gate.bypass->setValue (before);
        // Cleared after setValue so that the counts cover only the toggle call of this case.
        counter.reset();
        gate.toggle();
        EXPECT_EQ (gate.bypass->getValue(), after);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
        EXPECT_EQ (counter.changes, 1);
        EXPECT_TRUE (counter.wellFormed());
    }
}

TEST (StageModel, ChainArrowPointsRight)
{
    // Cleared to transparent, so any non-zero alpha comes from the arrow.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // Drawn centred at (10, 10) with a scale of 1.4.
        velto::drawChainArrow (g, { 10.0f, 10.0f }, 1.4f);
    }
    // The tip sits at (12, 10), the two ends at x 7.5; nothing is drawn right of the tip.
    EXPECT_GT (image.getPixelAt (11, 10).getAlpha(), 100);
    EXPECT_GT (image.getPixelAt (8, 6).getAlpha(), 60);
    EXPECT_GT (image.getPixelAt (8, 13).getAlpha(), 60);
    // Pixels right of the tip and left of the tail ends stay empty, which fixes the arrow's
    // direction.
    EXPECT_EQ (image.getPixelAt (15, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
}
