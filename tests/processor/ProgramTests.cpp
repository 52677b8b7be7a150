/*
 * Checks the processor's factory programs. It expects six names, and an empty name for any index
 * outside 0..5. Selecting an out-of-range index must leave the current program and the parameter
 * values as they are. Selecting a program sets each parameter to the program's value or to its
 * default, but keeps "bypass". The helpers read parameters in plain units, so expected values can
 * be written in the same units as the parameter ranges.
 */
#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
// Maps each ranged parameter's ID to its plain value by converting its normalized value back
// through the parameter's range; parameters that are not RangedAudioParameter are left out of the
// map.
std::map<juce::String, float> plainValues (VeltoAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// Plain value of one parameter; the ID must name a parameter held by apvts.
float plain (VeltoAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}
} // namespace

TEST (FactoryPrograms, NamesAndOutOfRangeIndices)
{
    VeltoAudioProcessor p;
    const char* names[] = { "Init (Neutral)", "Modern Pop Vocal", "Warm & Intimate", "Bright & Present",
                            "Aggressive / Rap", "Podcast / Spoken" };
    ASSERT_EQ (p.getNumPrograms(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.getProgramName (i), names[i]);
    // Index 6 is one past the last program and -1 is below the first; both expect an empty name.
    EXPECT_EQ (p.getProgramName (6), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    p.setCurrentProgram (2);
    // Moving lev_amount after selecting program 2 lets the loop show that a bad index neither
    // changes the program nor reloads its values.
    setParam (p, "lev_amount", 12.0f);
    for (int bad : { 6, -1, 1000 })
    {
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 2);
        EXPECT_FLOAT_EQ (plain (p, "lev_amount"), 12.0f);
    }
}

TEST (FactoryPrograms, ProgramResetsEverythingButBypass)
{
    VeltoAudioProcessor fresh;
    // A processor that was never touched supplies each parameter's default for the comparison
    // below.
    const auto defaults = plainValues (fresh);

    VeltoAudioProcessor p;
    // These edits should all be undone by selecting a program, except "bypass", which should
    // survive.
    setParam (p, "bypass_gate", 1.0f);
    setParam (p, "bypass_fx", 1.0f);
    setParam (p, "mode", 1.0f);
    setParam (p, "match_amount", 20.0f);
    setParam (p, "sat_tone", 60.0f);
    setParam (p, "bypass", 1.0f);

    p.setCurrentProgram (5);   // "Podcast / Spoken"
    const std::map<juce::String, float> programValues { { "hpf_freq", 95.0f }, { "gate_amount", 50.0f }, { "ds_amount", 30.0f },
                                                        { "lev_amount", 60.0f }, { "eq_mud_gain", -2.0f }, { "air_gain", 2.5f },
                                                        { "presence_gain", 2.0f }, { "out_gain", -0.7f } };
    for (const auto& [id, value] : plainValues (p))
    {
        // Each parameter falls in exactly one group: bypass keeps 1, the program's own parameters
        // take its values, and every other parameter returns to its default.
        if (id == "bypass")
            EXPECT_EQ (value, 1.0f);
        else if (programValues.count (id) > 0)
            EXPECT_NEAR (value, programValues.at (id), 1e-3f) << id;
        else
            EXPECT_NEAR (value, defaults.at (id), 1e-4f) << id;
    }

    p.setCurrentProgram (4);   // "Aggressive / Rap"
    EXPECT_EQ (plain (p, "out_limiter"), 1.0f);
    const auto first = plainValues (p);
    setParam (p, "punch_amount", 3.0f);
    setParam (p, "fx_verb_style", 2.0f);
    // Reselecting the current program after edits must restore its values, so selecting the same
    // index is not skipped as a no-op.
    p.setCurrentProgram (4);
    EXPECT_EQ (plainValues (p), first);
    EXPECT_EQ (p.getCurrentProgram(), 4);
}
