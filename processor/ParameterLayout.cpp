#include "processor/VeltoAudioProcessor.h"
#include "processor/ToggleParameter.h"

namespace velto
{
juce::String formatParameterValue (const juce::String& parameterID, float value)
{
    if (parameterID.contains ("freq") || parameterID.contains ("focus"))
        return juce::String (juce::roundToInt (value)) + " Hz";

    const auto unit = (parameterID.contains ("gain") || parameterID.contains ("thresh")) ? " dB" : " %";
    return stripSignOfZero (juce::String (value, 1)) + unit;
}

juce::String stripSignOfZero (const juce::String& text)
{
    if (text.isEmpty())
        return text;
    const bool signed_ = text.startsWithChar ('+') || text.startsWithChar ('-') || text.startsWithChar ((juce::juce_wchar) 0x2212);
    if (! signed_)
        return text;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isDigit (*p) && *p != '0')
            return text;
    return text.substring (1);
}
} // namespace velto

juce::AudioProcessorValueTreeState::ParameterLayout VeltoAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto continuous = [&layout] (const char* id, const char* name, float low, float high, float skew, float def)
    {
        const juce::String paramID (id);
        juce::NormalisableRange<float> range (low, high, 0.0f, skew);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { paramID, 1 }, name, range, def,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [paramID] (float v, int) { return velto::formatParameterValue (paramID, v); })));
    };
    auto choice = [&layout] (const char* id, const char* name, juce::StringArray items, int def)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, def));
    };
    auto toggle = [&layout] (const char* id, const char* name)
    {
        layout.add (std::make_unique<oruvan::ToggleParameter> (id, name));
    };

    // Skews put the geometric mean of each frequency range at mid-travel.
    continuous ("in_gain", "Input Gain", -24.0f, 24.0f, 1.0f, 0.0f);
    continuous ("hpf_freq", "HPF Freq", 20.0f, 400.0f, 0.40781304f, 20.0f);
    choice ("hpf_slope", "HPF Slope", { "12", "24" }, 0);
    continuous ("gate_thresh", "Gate Threshold", -80.0f, -20.0f, 1.0f, -60.0f);
    continuous ("gate_amount", "Gate Amount", 0.0f, 100.0f, 1.0f, 0.0f);
    continuous ("ds_freq", "De-Ess Freq", 3000.0f, 12000.0f, 0.63092977f, 6500.0f);
    continuous ("ds_amount", "De-Ess Amount", 0.0f, 100.0f, 1.0f, 0.0f);
    toggle ("ds_listen", "De-Ess Listen");
    continuous ("lev_amount", "Leveler Amount", 0.0f, 100.0f, 1.0f, 0.0f);
    continuous ("lev_mix", "Leveler Mix", 0.0f, 100.0f, 1.0f, 100.0f);
    continuous ("eq_mud_gain", "Mud Gain", -8.0f, 8.0f, 1.0f, 0.0f);
    continuous ("eq_mud_freq", "Mud Freq", 150.0f, 500.0f, 0.66727620f, 300.0f);
    continuous ("eq_nasal_gain", "Nasal Gain", -8.0f, 8.0f, 1.0f, 0.0f);
    continuous ("eq_nasal_freq", "Nasal Freq", 700.0f, 1500.0f, 0.76868999f, 1000.0f);
    continuous ("eq_harsh_gain", "Harsh Gain", -8.0f, 8.0f, 1.0f, 0.0f);
    continuous ("eq_harsh_freq", "Harsh Freq", 2000.0f, 5000.0f, 0.73098999f, 3200.0f);
    continuous ("eq_amount", "EQ Amount", 0.0f, 150.0f, 1.0f, 100.0f);
    continuous ("punch_amount", "Punch Amount", 0.0f, 100.0f, 1.0f, 0.0f);
    continuous ("punch_mix", "Punch Mix", 0.0f, 100.0f, 1.0f, 100.0f);
    continuous ("air_gain", "Air Gain", 0.0f, 12.0f, 1.0f, 0.0f);
    continuous ("air_freq", "Air Freq", 6000.0f, 14000.0f, 0.74753749f, 9000.0f);
    continuous ("presence_gain", "Presence Gain", 0.0f, 9.0f, 1.0f, 0.0f);
    continuous ("sat_drive", "Sat Drive", 0.0f, 100.0f, 1.0f, 0.0f);
    continuous ("sat_tone", "Sat Tone", -100.0f, 100.0f, 1.0f, 0.0f);
    continuous ("sat_mix", "Sat Mix", 0.0f, 100.0f, 1.0f, 100.0f);
    continuous ("fx_delay_amt", "Delay Amount", 0.0f, 100.0f, 1.0f, 0.0f);
    choice ("fx_delay_sync", "Delay Time", { "1/16", "1/8T", "1/8", "1/8.", "1/4" }, 2);
    choice ("fx_delay_style", "Delay Style", { "SLAP", "TAPE", "DIGITAL", "DUB" }, 1);
    continuous ("fx_verb_amt", "Reverb Amount", 0.0f, 100.0f, 1.0f, 0.0f);
    choice ("fx_verb_style", "Reverb Style", { "V.PLATE", "B.PLATE", "STUDIO", "HALL" }, 0);
    continuous ("fx_duck", "FX Duck", 0.0f, 100.0f, 1.0f, 50.0f);
    continuous ("fx_mix", "FX Mix", 0.0f, 100.0f, 1.0f, 100.0f);
    continuous ("out_gain", "Output Gain", -24.0f, 24.0f, 1.0f, 0.0f);
    toggle ("out_limiter", "Output Limiter");
    continuous ("match_amount", "Match Amount", 0.0f, 100.0f, 1.0f, 70.0f);
    choice ("mode", "Mode", { "ADAPT", "MATCH" }, 0);

    // Host order of the stage bypasses; not the processing order.
    static const std::pair<const char*, const char*> bypasses[] = {
        { "bypass_in", "Bypass Input" },       { "bypass_hpf", "Bypass HPF" },
        { "bypass_gate", "Bypass Gate" },      { "bypass_ds", "Bypass De-Esser" },
        { "bypass_lev", "Bypass Leveler" },    { "bypass_eq", "Bypass EQ" },
        { "bypass_match", "Bypass Match" },    { "bypass_punch", "Bypass Punch" },
        { "bypass_air", "Bypass Air" },        { "bypass_sat", "Bypass Saturation" },
        { "bypass_fx", "Bypass FX" },          { "bypass_out", "Bypass Output" },
    };
    for (const auto& [id, name] : bypasses)
        toggle (id, name);

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 2 }, "Bypass", false));
    return layout;
}
