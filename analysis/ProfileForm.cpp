/*
 * Saves and restores a VoxProfile as value-tree properties named by a prefix plus a fixed key. The
 * scalarKeys table drives both directions through member pointers, and the bands travel as one
 * comma-joined string that is split by hand on reading. Every stored double passes through
 * narrowToFloat, and a profile with any non-finite field is discarded, so damaged project text
 * gives the default invalid profile.
 */
#include "analysis/ProfileForm.h"

#include <cstring>
#include <limits>
#include "analysis/MatchEngine.h"

namespace velto
{
namespace
{
struct ScalarKey
{
    const char* key;
    float VoxProfile::*field;
};

// In the order they are written.
const ScalarKey scalarKeys[] = {
    { "PitchMeanHz", &VoxProfile::pitchMeanHz },
    { "PitchRangeSemitones", &VoxProfile::pitchRangeSemitones },
    { "SibilanceCenterHz", &VoxProfile::sibilanceCenterHz },
    { "SibilanceRatio", &VoxProfile::sibilanceRatio },
    { "NoiseFloorDb", &VoxProfile::noiseFloorDb },
    { "CrestFactorDb", &VoxProfile::crestFactorDb },
    { "RmsDb", &VoxProfile::rmsDb },
    { "LowMudRatio", &VoxProfile::lowMudRatio },
    { "HarshRatio", &VoxProfile::harshRatio },
};

// An absent property takes the caller's default; a string is parsed as text, and any other var is
// cast.
double asDouble (const juce::var& v, double fallback)
{
    if (v.isVoid())
        return fallback;
    return v.isString() ? v.toString().getDoubleValue() : (double) v;
}
} // namespace

float narrowToFloat (double value) noexcept
{
    constexpr double largest = std::numeric_limits<float>::max();
    // Comparing as double keeps the cast defined: 1e39 is above float's largest, about 3.4e38, so
    // it becomes +infinity and is rejected later.
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) value;   // NaN stays NaN
}

void writeProfile (juce::ValueTree& tree, const juce::String& prefix, const VoxProfile& profile)
{
    tree.setProperty (prefix + "Valid", profile.valid, nullptr);
    if (! profile.valid)
        return;

    for (const auto& s : scalarKeys)
        tree.setProperty (prefix + s.key, (double) (profile.*(s.field)), nullptr);

    juce::StringArray bands;
    for (float b : profile.bandsDb)
        bands.add (juce::String (b, 3));
    tree.setProperty (prefix + "BandsDb", bands.joinIntoString (","), nullptr);
}

VoxProfile readProfile (const juce::ValueTree& tree, const juce::String& prefix)
{
    VoxProfile profile;
    profile.valid = (bool) tree.getProperty (prefix + "Valid", false);
    if (! profile.valid)
        return profile;

    const VoxProfile defaults;
    for (const auto& s : scalarKeys)
        profile.*(s.field) = narrowToFloat (asDouble (tree.getProperty (prefix + s.key), (double) (defaults.*(s.field))));

    // Split at the comma bytes and read each piece in place. The framework's tokeniser is not
    // used: on text that is not valid UTF-8 (a damaged project) it can write past its buffer.
    const auto text = tree.getProperty (prefix + "BandsDb").toString();
    const char* piece = text.toRawUTF8();
    // Stops after numBands pieces or when no comma is left: "1.5,2" fills bands 0 and 1, and the
    // rest keep their initial value.
    for (int i = 0; i < VoxProfile::numBands && piece != nullptr; ++i)
    {
        profile.bandsDb[i] = narrowToFloat (juce::CharacterFunctions::getDoubleValue (juce::CharPointer_UTF8 (piece)));
        piece = std::strchr (piece, ',');
        if (piece != nullptr)
            ++piece;
    }

    // One bad value anywhere discards the whole profile.
    if (! MatchEngine::isFinite (profile))
        return {};
    return profile;
}
} // namespace velto
