#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "analysis/VoxProfile.h"

// The saved form of a VoxProfile: properties on a value tree, each named by a prefix ("profile"
// for the voice, "ref" for the reference) and a fixed key. Only the adaptation engine's state code
// uses it.
namespace velto
{
// Writes prefix + "Valid"; only for a valid profile the nine scalars (as doubles) and "BandsDb",
// the 26 band levels with three decimals joined by commas.
void writeProfile (juce::ValueTree& tree, const juce::String& prefix, const VoxProfile& profile);

// Never fails: absent properties take the profile's defaults, a short or malformed "BandsDb"
// leaves bands at 0. The saved form is outside input: a profile with any non-finite field (the
// framework reads "nan" and "inf" as numbers) is read as the default, invalid profile.
VoxProfile readProfile (const juce::ValueTree& tree, const juce::String& prefix);

// A saved double narrowed to float without undefined behaviour: beyond the float range it becomes
// an infinity (which the readers then reject), NaN stays NaN.
float narrowToFloat (double value) noexcept;
} // namespace velto
