#pragma once

#include <map>
#include <string>
#include <vector>

namespace velto::presets
{
// A factory program: parameter values in their own units (Hz, dB, %, choice index, 1 for an
// engaged switch). Everything not listed returns to its default when the program is chosen.
struct Preset
{
    const char* name;
    std::map<std::string, float> values;   // ordered by ID: values are applied in that order
};

const std::vector<Preset>& all();
} // namespace velto::presets
