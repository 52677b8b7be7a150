/*
 * Builds the host-visible parameters from the parameter table, one float, choice, toggle or bool
 * parameter per row by its kind, and formats continuous values for display.
 */
#include "processor/VeltoAudioProcessor.h"
#include "processor/ToggleParameter.h"

namespace velto
{
juce::String formatParameterValue (ParamUnit unit, float value)
{
    // Hertz shows as a whole number; decibels and percent show one decimal.
    if (unit == ParamUnit::hertz)
        return juce::String (juce::roundToInt (value)) + " Hz";

    // Rounding can leave a sign on zero: -0.04 dB becomes "-0.0", which is shown as "0.0 dB".
    return stripSignOfZero (juce::String (value, 1)) + (unit == ParamUnit::decibels ? " dB" : " %");
}

juce::String stripSignOfZero (const juce::String& text)
{
    if (text.isEmpty())
        return text;
    // U+2212 is the Unicode minus sign, counted as a sign like '+' and '-'.
    const bool signed_ = text.startsWithChar ('+') || text.startsWithChar ('-') || text.startsWithChar ((juce::juce_wchar) 0x2212);
    if (! signed_)
        return text;
    // Any nonzero digit keeps the sign, so "-0.1" stays as it is and only all-zero text loses it.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isDigit (*p) && *p != '0')
            return text;
    return text.substring (1);
}
} // namespace velto

juce::AudioProcessorValueTreeState::ParameterLayout VeltoAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto continuous = [&layout] (const velto::ParameterInfo& row)
    {
        const auto unit = row.unit;
        // An interval of 0 leaves the range continuous, with no snapping.
        juce::NormalisableRange<float> range (row.low, row.high, 0.0f, row.skew);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { row.id, row.versionHint }, row.name, range, row.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [unit] (float v, int) { return velto::formatParameterValue (unit, v); })));
    };

    for (const auto& row : velto::parameterTable)
    {
        switch (row.kind)
        {
            case velto::ParamKind::continuous:
                continuous (row);
                break;
            case velto::ParamKind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    juce::ParameterID { row.id, row.versionHint }, row.name,
                    juce::StringArray (row.items, row.numItems), (int) row.defaultValue));
                break;
            case velto::ParamKind::toggle:
                layout.add (std::make_unique<oruvan::ToggleParameter> (row.id, row.name));
                break;
            case velto::ParamKind::boolean:
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    juce::ParameterID { row.id, row.versionHint }, row.name, row.defaultValue != 0.0f));
                break;
        }
    }
    return layout;
}
