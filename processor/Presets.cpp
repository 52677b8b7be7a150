/*
 * Holds the factory programs in a function-local static list that is built on the first call and
 * returned by reference, so every caller sees the same entries in the same order. Each entry pairs
 * a name with parameter values in their own units, keyed by the string ID of a Param. The
 * processor's program functions index this list directly, so an entry's position is its program
 * number.
 */
#include "processor/Presets.h"
#include "parameters/ParameterTable.h"

namespace velto::presets
{
namespace
{
using P = Param;
// Turns a Param into the string key that the values map uses, which keeps each table row short.
constexpr const char* id (P p) { return paramID (p); }
} // namespace

const std::vector<Preset>& all()
{
    // A local static is initialised once, even when first calls happen at the same time, and it
    // lives until program exit, so callers may keep the returned reference.
    static const std::vector<Preset> list {
        { "Init (Neutral)", {} },
        { "Modern Pop Vocal",
          { { id (P::hpfFreq), 90.0f }, { id (P::gateAmount), 25.0f }, { id (P::dsAmount), 35.0f }, { id (P::levAmount), 45.0f },
            { id (P::punchAmount), 50.0f }, { id (P::eqMudGain), -2.5f }, { id (P::airGain), 4.0f }, { id (P::presenceGain), 2.0f },
            { id (P::satDrive), 18.0f }, { id (P::satMix), 20.0f }, { id (P::fxVerbAmt), 14.0f }, { id (P::fxDuck), 60.0f },
            { id (P::outGain), -1.5f } } },
        { "Warm & Intimate",
          { { id (P::hpfFreq), 75.0f }, { id (P::levAmount), 55.0f }, { id (P::eqHarshGain), -3.0f }, { id (P::airGain), 2.0f },
            { id (P::satDrive), 28.0f }, { id (P::satTone), -25.0f }, { id (P::satMix), 30.0f }, { id (P::fxVerbAmt), 20.0f },
            { id (P::fxVerbStyle), 3.0f }, { id (P::fxDuck), 55.0f }, { id (P::outGain), -1.3f } } },
        { "Bright & Present",
          { { id (P::hpfFreq), 100.0f }, { id (P::dsAmount), 35.0f }, { id (P::levAmount), 40.0f }, { id (P::punchAmount), 45.0f },
            { id (P::eqMudGain), -3.0f }, { id (P::eqNasalGain), -2.0f }, { id (P::airGain), 6.0f }, { id (P::presenceGain), 3.5f },
            { id (P::outGain), -1.5f } } },
        { "Aggressive / Rap",
          { { id (P::hpfFreq), 110.0f }, { id (P::gateAmount), 40.0f }, { id (P::dsAmount), 40.0f }, { id (P::levAmount), 50.0f },
            { id (P::punchAmount), 85.0f }, { id (P::eqMudGain), -4.0f }, { id (P::airGain), 3.5f }, { id (P::presenceGain), 2.5f },
            { id (P::satDrive), 35.0f }, { id (P::satMix), 28.0f }, { id (P::outLimiter), 1.0f }, { id (P::outGain), -2.0f } } },
        { "Podcast / Spoken",
          { { id (P::hpfFreq), 95.0f }, { id (P::gateAmount), 50.0f }, { id (P::dsAmount), 30.0f }, { id (P::levAmount), 60.0f },
            { id (P::eqMudGain), -2.0f }, { id (P::airGain), 2.5f }, { id (P::presenceGain), 2.0f }, { id (P::outGain), -0.7f } } },
    };
    return list;
}
} // namespace velto::presets
