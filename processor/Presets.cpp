#include "processor/Presets.h"

namespace velto::presets
{
const std::vector<Preset>& all()
{
    static const std::vector<Preset> list {
        { "Init (Neutral)", {} },
        { "Modern Pop Vocal",
          { { "hpf_freq", 90.0f }, { "gate_amount", 25.0f }, { "ds_amount", 35.0f }, { "lev_amount", 45.0f },
            { "punch_amount", 50.0f }, { "eq_mud_gain", -2.5f }, { "air_gain", 4.0f }, { "presence_gain", 2.0f },
            { "sat_drive", 18.0f }, { "sat_mix", 20.0f }, { "fx_verb_amt", 14.0f }, { "fx_duck", 60.0f },
            { "out_gain", -1.5f } } },
        { "Warm & Intimate",
          { { "hpf_freq", 75.0f }, { "lev_amount", 55.0f }, { "eq_harsh_gain", -3.0f }, { "air_gain", 2.0f },
            { "sat_drive", 28.0f }, { "sat_tone", -25.0f }, { "sat_mix", 30.0f }, { "fx_verb_amt", 20.0f },
            { "fx_verb_style", 3.0f }, { "fx_duck", 55.0f }, { "out_gain", -1.3f } } },
        { "Bright & Present",
          { { "hpf_freq", 100.0f }, { "ds_amount", 35.0f }, { "lev_amount", 40.0f }, { "punch_amount", 45.0f },
            { "eq_mud_gain", -3.0f }, { "eq_nasal_gain", -2.0f }, { "air_gain", 6.0f }, { "presence_gain", 3.5f },
            { "out_gain", -1.5f } } },
        { "Aggressive / Rap",
          { { "hpf_freq", 110.0f }, { "gate_amount", 40.0f }, { "ds_amount", 40.0f }, { "lev_amount", 50.0f },
            { "punch_amount", 85.0f }, { "eq_mud_gain", -4.0f }, { "air_gain", 3.5f }, { "presence_gain", 2.5f },
            { "sat_drive", 35.0f }, { "sat_mix", 28.0f }, { "out_limiter", 1.0f }, { "out_gain", -2.0f } } },
        { "Podcast / Spoken",
          { { "hpf_freq", 95.0f }, { "gate_amount", 50.0f }, { "ds_amount", 30.0f }, { "lev_amount", 60.0f },
            { "eq_mud_gain", -2.0f }, { "air_gain", 2.5f }, { "presence_gain", 2.0f }, { "out_gain", -0.7f } } },
    };
    return list;
}
} // namespace velto::presets
