/*
 * Pins the processor's parameter layout as hosts see it: order, identifiers, names, ranges,
 * defaults, version hints and the automatable flag, checked row by row against a table. It also
 * checks the display texts, the unit ending each continuous parameter's text, and the skews of the
 * frequency ranges. Further tests cover the toggle parameter's value and text parsing and the
 * helper that drops the sign from a printed zero.
 */
#include <gtest/gtest.h>
#include "processor/ToggleParameter.h"
#include "processor/VeltoAudioProcessor.h"

namespace
{
// One expected parameter, with its range and default in plain units, not normalised ones.
struct Row { const char* id; const char* name; float low, high, def; };

// Host order; choices and toggles carry their range as 0..items-1 / 0..1.
const Row table[] = {
    { "in_gain", "Input Gain", -24, 24, 0 },            { "hpf_freq", "HPF Freq", 20, 400, 20 },
    { "hpf_slope", "HPF Slope", 0, 1, 0 },              { "gate_thresh", "Gate Threshold", -80, -20, -60 },
    { "gate_amount", "Gate Amount", 0, 100, 0 },        { "ds_freq", "De-Ess Freq", 3000, 12000, 6500 },
    { "ds_amount", "De-Ess Amount", 0, 100, 0 },        { "ds_listen", "De-Ess Listen", 0, 1, 0 },
    { "lev_amount", "Leveler Amount", 0, 100, 0 },      { "lev_mix", "Leveler Mix", 0, 100, 100 },
    { "eq_mud_gain", "Mud Gain", -8, 8, 0 },            { "eq_mud_freq", "Mud Freq", 150, 500, 300 },
    { "eq_nasal_gain", "Nasal Gain", -8, 8, 0 },        { "eq_nasal_freq", "Nasal Freq", 700, 1500, 1000 },
    { "eq_harsh_gain", "Harsh Gain", -8, 8, 0 },        { "eq_harsh_freq", "Harsh Freq", 2000, 5000, 3200 },
    { "eq_amount", "EQ Amount", 0, 150, 100 },          { "punch_amount", "Punch Amount", 0, 100, 0 },
    { "punch_mix", "Punch Mix", 0, 100, 100 },          { "air_gain", "Air Gain", 0, 12, 0 },
    { "air_freq", "Air Freq", 6000, 14000, 9000 },      { "presence_gain", "Presence Gain", 0, 9, 0 },
    { "sat_drive", "Sat Drive", 0, 100, 0 },            { "sat_tone", "Sat Tone", -100, 100, 0 },
    { "sat_mix", "Sat Mix", 0, 100, 100 },              { "fx_delay_amt", "Delay Amount", 0, 100, 0 },
    { "fx_delay_sync", "Delay Time", 0, 4, 2 },         { "fx_delay_style", "Delay Style", 0, 3, 1 },
    { "fx_verb_amt", "Reverb Amount", 0, 100, 0 },      { "fx_verb_style", "Reverb Style", 0, 3, 0 },
    { "fx_duck", "FX Duck", 0, 100, 50 },               { "fx_mix", "FX Mix", 0, 100, 100 },
    { "out_gain", "Output Gain", -24, 24, 0 },          { "out_limiter", "Output Limiter", 0, 1, 0 },
    { "match_amount", "Match Amount", 0, 100, 70 },     { "mode", "Mode", 0, 1, 0 },
    { "bypass_in", "Bypass Input", 0, 1, 0 },           { "bypass_hpf", "Bypass HPF", 0, 1, 0 },
    { "bypass_gate", "Bypass Gate", 0, 1, 0 },          { "bypass_ds", "Bypass De-Esser", 0, 1, 0 },
    { "bypass_lev", "Bypass Leveler", 0, 1, 0 },        { "bypass_eq", "Bypass EQ", 0, 1, 0 },
    { "bypass_match", "Bypass Match", 0, 1, 0 },        { "bypass_punch", "Bypass Punch", 0, 1, 0 },
    { "bypass_air", "Bypass Air", 0, 1, 0 },            { "bypass_sat", "Bypass Saturation", 0, 1, 0 },
    { "bypass_fx", "Bypass FX", 0, 1, 0 },              { "bypass_out", "Bypass Output", 0, 1, 0 },
    { "bypass", "Bypass", 0, 1, 0 },
};

juce::RangedAudioParameter& param (VeltoAudioProcessor& p, const char* id)
{
    // Dereferenced without a check: every id passed here must be one the layout registers.
    return *p.apvts.getParameter (id);
}

juce::String textAt (VeltoAudioProcessor& p, const char* id, float plain)
{
    auto& prm = param (p, id);
    // Goes through the normalised value, as a host does, so the range's skew and snapping take
    // part in the text.
    return prm.getText (prm.convertTo0to1 (plain), 1024);
}
} // namespace

TEST (ParameterLayout, HostOrderRangesDefaultsAndTexts)
{
    VeltoAudioProcessor p;
    const auto& params = p.getParameters();
    // The table's row count and the loop bound below must both follow any parameter added or
    // removed.
    ASSERT_EQ (params.size(), 49);
    for (int i = 0; i < 49; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& row = table[i];
        EXPECT_EQ (ranged->getParameterID(), row.id) << i;
        EXPECT_EQ (ranged->getName (100), row.name) << row.id;
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, row.low) << row.id;
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, row.high) << row.id;
        // The default is stored normalised, so it is converted back to plain units before it is
        // compared with the table.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.def) << row.id;
        // Only the global bypass carries hint 2; every other parameter carries 1.
        EXPECT_EQ (ranged->getVersionHint(), juce::String (row.id) == "bypass" ? 2 : 1) << row.id;
        EXPECT_TRUE (ranged->isAutomatable());
    }
    // The global bypass, the table's last row, is the one offered to the host as the bypass
    // parameter.
    EXPECT_EQ (p.getBypassParameter(), params[48]);

    struct TextCase { const char* id; float plain; const char* text; };
    // Frequencies print as whole hertz, so 89.6 shows as "90 Hz". Gains and percentages keep one
    // decimal. A value that rounds to zero, such as -0.04, loses its sign.
    const TextCase texts[] = {
        { "mode", 0, "ADAPT" },          { "fx_delay_sync", 2, "1/8" },      { "hpf_slope", 0, "12" },
        { "hpf_freq", 20, "20 Hz" },     { "hpf_freq", 89.6f, "90 Hz" },     { "ds_freq", 6500, "6500 Hz" },
        { "sat_tone", -0.04f, "0.0 %" }, { "eq_mud_gain", -2.5f, "-2.5 dB" }, { "in_gain", 24, "24.0 dB" },
        { "gate_thresh", -60, "-60.0 dB" }, { "lev_mix", 45, "45.0 %" },     { "out_gain", -0.04f, "0.0 dB" },
        { "ds_listen", 0, "Off" },       { "out_limiter", 1, "On" },
    };
    for (const auto& t : texts)
        EXPECT_EQ (textAt (p, t.id, t.plain), t.text) << t.id << " at " << t.plain;

    // The unit every continuous parameter's text carries, and the frequency ranges' skews.
    const char* const hertz[] = { "hpf_freq", "ds_freq", "eq_mud_freq", "eq_nasal_freq", "eq_harsh_freq", "air_freq" };
    const char* const decibels[] = { "in_gain", "gate_thresh", "eq_mud_gain", "eq_nasal_gain",
                                     "eq_harsh_gain", "air_gain", "presence_gain", "out_gain" };
    auto listed = [] (const auto& list, const juce::String& id)
    { return std::find_if (std::begin (list), std::end (list), [&] (const char* x) { return id == x; }) != std::end (list); };
    for (auto* prm : params)
    {
        // Choices and toggles are skipped: only float parameters must end in a unit.
        if (dynamic_cast<juce::AudioParameterFloat*> (prm) == nullptr)
            continue;
        auto& f = *dynamic_cast<juce::RangedAudioParameter*> (prm);
        const auto id = f.getParameterID();
        // Any float parameter on neither list must print a percentage.
        const auto unit = listed (hertz, id) ? " Hz" : listed (decibels, id) ? " dB" : " %";
        const auto text = f.getText (f.getValue(), 64);
        EXPECT_TRUE (text.endsWith (unit)) << id << ": " << text;
    }
    struct SkewCase { const char* id; float skew; };
    // Each skew is log(0.5) / log((g - low) / (high - low)), where g is the geometric mean of the
    // range. For hpf_freq, g = sqrt(20 * 400) ≈ 89.44, (89.44 - 20) / 380 ≈ 0.1827, and log(0.5) /
    // log(0.1827) ≈ 0.4078. Linear ranges keep a skew of 1.
    for (const auto& c : { SkewCase { "hpf_freq", 0.40781304f }, { "ds_freq", 0.63092977f }, { "eq_mud_freq", 0.66727620f },
                           { "eq_nasal_freq", 0.76868999f }, { "eq_harsh_freq", 0.73098999f }, { "air_freq", 0.74753749f },
                           { "in_gain", 1.0f }, { "sat_tone", 1.0f } })
        EXPECT_EQ (param (p, c.id).getNormalisableRange().skew, c.skew) << c.id;

    // Skews put the geometric mean at mid-travel.
    EXPECT_NEAR (param (p, "ds_freq").convertFrom0to1 (0.5f), 6000.0f, 0.5f);
    // sqrt(20 * 400) ≈ 89.44, which lies far below the arithmetic midpoint of 210.
    EXPECT_NEAR (param (p, "hpf_freq").convertFrom0to1 (0.5f), 89.44f, 0.05f);
}

TEST (ToggleParameter, ValueAndTextRules)
{
    oruvan::ToggleParameter t ("bypass_x", "Bypass X");
    // The toggle reports itself as neither discrete nor boolean, so its 0..1 value stays
    // continuous for the host.
    EXPECT_FALSE (t.isDiscrete());
    EXPECT_FALSE (t.isBoolean());
    EXPECT_EQ (t.getParameterID(), "bypass_x");

    struct SetCase { float in, held; const char* text; };
    // Values are clamped to 0..1 but otherwise kept as given. The text switches to "On" at 0.5 and
    // above: 0.49 is "Off" though it is held unchanged.
    for (const auto& c : { SetCase { 0.5f, 0.5f, "On" }, { 2.0f, 1.0f, "On" }, { -1.0f, 0.0f, "Off" }, { 0.49f, 0.49f, "Off" } })
    {
        t.setValue (c.in);
        EXPECT_EQ (t.getValue(), c.held);
        EXPECT_EQ (t.getText (t.getValue(), 2), c.text);
    }

    struct TextCase { const char* text; float value; };
    // "on" in any letter case, or any number of 0.5 or more, gives 1. Every other text gives 0,
    // including "yes" and the empty string.
    for (const auto& c : { TextCase { "on", 1 }, { "ON", 1 }, { "oN", 1 }, { "1", 1 }, { "0.7", 1 },
                           { "Off", 0 }, { "0", 0 }, { "0.3", 0 }, { "yes", 0 }, { "", 0 } })
        EXPECT_EQ (t.getValueForText (c.text), c.value) << c.text;
}

TEST (NumberText, SignOfZeroIsDropped)
{
    EXPECT_EQ (velto::stripSignOfZero ("-0.0"), "0.0");
    EXPECT_EQ (velto::stripSignOfZero ("+0"), "0");
    EXPECT_EQ (velto::stripSignOfZero (juce::String::fromUTF8 ("\xe2\x88\x92" "0.00")), "0.00");
    // A non-zero value keeps its sign.
    EXPECT_EQ (velto::stripSignOfZero ("-0.1"), "-0.1");
    EXPECT_EQ (velto::stripSignOfZero ("0.0"), "0.0");
}
