#pragma once

// The plug-in's 49 parameters, one row each, in host order. Everything that names a parameter
// reads it from here: the layout, the processor's wiring of the stages, the adaptation's managed
// list, the factory programs, the benchmark and the render tool. Plain C++ without JUCE, so that
// the render tool, which loads the built binary and links none of our code, shares it too.
// Adding a parameter is one row here (and one in the frozen copy the parameter test keeps).

namespace velto
{
// Row names in host order; the value is the row's index.
enum class Param : int
{
    inGain, hpfFreq, hpfSlope, gateThresh, gateAmount, dsFreq, dsAmount, dsListen, levAmount, levMix,
    eqMudGain, eqMudFreq, eqNasalGain, eqNasalFreq, eqHarshGain, eqHarshFreq, eqAmount, punchAmount,
    punchMix, airGain, airFreq, presenceGain, satDrive, satTone, satMix, fxDelayAmt, fxDelaySync,
    fxDelayStyle, fxVerbAmt, fxVerbStyle, fxDuck, fxMix, outGain, outLimiter, matchAmount, mode,
    bypassIn, bypassHpf, bypassGate, bypassDs, bypassLev, bypassEq, bypassMatch, bypassPunch, bypassAir,
    bypassSat, bypassFx, bypassOut, bypass,
};

enum class ParamKind
{
    continuous,   // a float with a range, skew and value text in its unit
    choice,       // item texts; the value is the item index
    toggle,       // on/off stored as 0..1 (stage bypasses and two switches)
    boolean       // the host's own bypass
};

// What a continuous value's text ends with: " Hz" (nearest integer), " dB" or " %" (one decimal).
enum class ParamUnit
{
    none,
    hertz,
    decibels,
    percent
};

// The chain position that reads the parameter (processing order); `global` for the host bypass.
enum class ParamStage : int
{
    input, lowCut, gate, eq, match, punch, leveler, saturation, deEsser, air, fx, output, global
};

struct ParameterInfo
{
    Param param;
    const char* id;            // what saved projects and automation refer to: never change one
    const char* name;
    ParamKind kind;
    float low, high;           // real units; a choice spans 0 .. items - 1, a switch 0 .. 1
    float skew;                // puts the geometric mean of a frequency range at mid-travel
    float defaultValue;        // real units (a choice's item index)
    ParamUnit unit;
    const char* const* items;  // a choice's item texts, else null
    int numItems;
    int versionHint;
    ParamStage stage;
};

namespace paramitems
{
inline constexpr const char* hpfSlope[] = { "12", "24" };
inline constexpr const char* delaySync[] = { "1/16", "1/8T", "1/8", "1/8.", "1/4" };
inline constexpr const char* delayStyle[] = { "SLAP", "TAPE", "DIGITAL", "DUB" };
inline constexpr const char* verbStyle[] = { "V.PLATE", "B.PLATE", "STUDIO", "HALL" };
inline constexpr const char* mode[] = { "ADAPT", "MATCH" };
} // namespace paramitems

namespace paramrows
{
using K = ParamKind;
using U = ParamUnit;
using S = ParamStage;

constexpr ParameterInfo cont (Param p, const char* id, const char* name, float lo, float hi, float skew, float def, U unit, S stage)
{
    return { p, id, name, K::continuous, lo, hi, skew, def, unit, nullptr, 0, 1, stage };
}

template <int N>
constexpr ParameterInfo choice (Param p, const char* id, const char* name, const char* const (&items)[N], int def, S stage)
{
    return { p, id, name, K::choice, 0.0f, (float) (N - 1), 1.0f, (float) def, U::none, items, N, 1, stage };
}

constexpr ParameterInfo toggle (Param p, const char* id, const char* name, S stage)
{
    return { p, id, name, K::toggle, 0.0f, 1.0f, 1.0f, 0.0f, U::none, nullptr, 0, 1, stage };
}
} // namespace paramrows

// Skews are single-precision constants: log(0.5) / log((sqrt(lo * hi) - lo) / (hi - lo)).
inline constexpr ParameterInfo parameterTable[] = {
    // clang-format off
    paramrows::cont (Param::inGain,        "in_gain",        "Input Gain",       -24.0f,    24.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::input),
    paramrows::cont (Param::hpfFreq,       "hpf_freq",       "HPF Freq",          20.0f,   400.0f, 0.40781304f, 20.0f,   ParamUnit::hertz,    ParamStage::lowCut),
    paramrows::choice (Param::hpfSlope,    "hpf_slope",      "HPF Slope",      paramitems::hpfSlope, 0,                                          ParamStage::lowCut),
    paramrows::cont (Param::gateThresh,    "gate_thresh",    "Gate Threshold",   -80.0f,   -20.0f, 1.0f,        -60.0f,  ParamUnit::decibels, ParamStage::gate),
    paramrows::cont (Param::gateAmount,    "gate_amount",    "Gate Amount",        0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::gate),
    paramrows::cont (Param::dsFreq,        "ds_freq",        "De-Ess Freq",     3000.0f, 12000.0f, 0.63092977f, 6500.0f, ParamUnit::hertz,    ParamStage::deEsser),
    paramrows::cont (Param::dsAmount,      "ds_amount",      "De-Ess Amount",      0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::deEsser),
    paramrows::toggle (Param::dsListen,    "ds_listen",      "De-Ess Listen",                                                                ParamStage::deEsser),
    paramrows::cont (Param::levAmount,     "lev_amount",     "Leveler Amount",     0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::leveler),
    paramrows::cont (Param::levMix,        "lev_mix",        "Leveler Mix",        0.0f,   100.0f, 1.0f,        100.0f,  ParamUnit::percent,  ParamStage::leveler),
    paramrows::cont (Param::eqMudGain,     "eq_mud_gain",    "Mud Gain",          -8.0f,     8.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::eq),
    paramrows::cont (Param::eqMudFreq,     "eq_mud_freq",    "Mud Freq",         150.0f,   500.0f, 0.66727620f, 300.0f,  ParamUnit::hertz,    ParamStage::eq),
    paramrows::cont (Param::eqNasalGain,   "eq_nasal_gain",  "Nasal Gain",        -8.0f,     8.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::eq),
    paramrows::cont (Param::eqNasalFreq,   "eq_nasal_freq",  "Nasal Freq",       700.0f,  1500.0f, 0.76868999f, 1000.0f, ParamUnit::hertz,    ParamStage::eq),
    paramrows::cont (Param::eqHarshGain,   "eq_harsh_gain",  "Harsh Gain",        -8.0f,     8.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::eq),
    paramrows::cont (Param::eqHarshFreq,   "eq_harsh_freq",  "Harsh Freq",      2000.0f,  5000.0f, 0.73098999f, 3200.0f, ParamUnit::hertz,    ParamStage::eq),
    paramrows::cont (Param::eqAmount,      "eq_amount",      "EQ Amount",          0.0f,   150.0f, 1.0f,        100.0f,  ParamUnit::percent,  ParamStage::eq),
    paramrows::cont (Param::punchAmount,   "punch_amount",   "Punch Amount",       0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::punch),
    paramrows::cont (Param::punchMix,      "punch_mix",      "Punch Mix",          0.0f,   100.0f, 1.0f,        100.0f,  ParamUnit::percent,  ParamStage::punch),
    paramrows::cont (Param::airGain,       "air_gain",       "Air Gain",           0.0f,    12.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::air),
    paramrows::cont (Param::airFreq,       "air_freq",       "Air Freq",        6000.0f, 14000.0f, 0.74753749f, 9000.0f, ParamUnit::hertz,    ParamStage::air),
    paramrows::cont (Param::presenceGain,  "presence_gain",  "Presence Gain",      0.0f,     9.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::air),
    paramrows::cont (Param::satDrive,      "sat_drive",      "Sat Drive",          0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::saturation),
    paramrows::cont (Param::satTone,       "sat_tone",       "Sat Tone",        -100.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::saturation),
    paramrows::cont (Param::satMix,        "sat_mix",        "Sat Mix",            0.0f,   100.0f, 1.0f,        100.0f,  ParamUnit::percent,  ParamStage::saturation),
    paramrows::cont (Param::fxDelayAmt,    "fx_delay_amt",   "Delay Amount",       0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::fx),
    paramrows::choice (Param::fxDelaySync, "fx_delay_sync",  "Delay Time",     paramitems::delaySync, 2,                                         ParamStage::fx),
    paramrows::choice (Param::fxDelayStyle,"fx_delay_style", "Delay Style",    paramitems::delayStyle, 1,                                        ParamStage::fx),
    paramrows::cont (Param::fxVerbAmt,     "fx_verb_amt",    "Reverb Amount",      0.0f,   100.0f, 1.0f,        0.0f,    ParamUnit::percent,  ParamStage::fx),
    paramrows::choice (Param::fxVerbStyle, "fx_verb_style",  "Reverb Style",   paramitems::verbStyle, 0,                                         ParamStage::fx),
    paramrows::cont (Param::fxDuck,        "fx_duck",        "FX Duck",            0.0f,   100.0f, 1.0f,        50.0f,   ParamUnit::percent,  ParamStage::fx),
    paramrows::cont (Param::fxMix,         "fx_mix",         "FX Mix",             0.0f,   100.0f, 1.0f,        100.0f,  ParamUnit::percent,  ParamStage::fx),
    paramrows::cont (Param::outGain,       "out_gain",       "Output Gain",      -24.0f,    24.0f, 1.0f,        0.0f,    ParamUnit::decibels, ParamStage::output),
    paramrows::toggle (Param::outLimiter,  "out_limiter",    "Output Limiter",                                                               ParamStage::output),
    paramrows::cont (Param::matchAmount,   "match_amount",   "Match Amount",       0.0f,   100.0f, 1.0f,        70.0f,   ParamUnit::percent,  ParamStage::match),
    paramrows::choice (Param::mode,        "mode",           "Mode",           paramitems::mode, 0,                                              ParamStage::match),
    // The stage bypasses in host order, which is not the processing order.
    paramrows::toggle (Param::bypassIn,    "bypass_in",      "Bypass Input",      ParamStage::input),
    paramrows::toggle (Param::bypassHpf,   "bypass_hpf",     "Bypass HPF",        ParamStage::lowCut),
    paramrows::toggle (Param::bypassGate,  "bypass_gate",    "Bypass Gate",       ParamStage::gate),
    paramrows::toggle (Param::bypassDs,    "bypass_ds",      "Bypass De-Esser",   ParamStage::deEsser),
    paramrows::toggle (Param::bypassLev,   "bypass_lev",     "Bypass Leveler",    ParamStage::leveler),
    paramrows::toggle (Param::bypassEq,    "bypass_eq",      "Bypass EQ",         ParamStage::eq),
    paramrows::toggle (Param::bypassMatch, "bypass_match",   "Bypass Match",      ParamStage::match),
    paramrows::toggle (Param::bypassPunch, "bypass_punch",   "Bypass Punch",      ParamStage::punch),
    paramrows::toggle (Param::bypassAir,   "bypass_air",     "Bypass Air",        ParamStage::air),
    paramrows::toggle (Param::bypassSat,   "bypass_sat",     "Bypass Saturation", ParamStage::saturation),
    paramrows::toggle (Param::bypassFx,    "bypass_fx",      "Bypass FX",         ParamStage::fx),
    paramrows::toggle (Param::bypassOut,   "bypass_out",     "Bypass Output",     ParamStage::output),
    // Version hint 2: it joined after the first release.
    { Param::bypass, "bypass", "Bypass", ParamKind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, ParamUnit::none, nullptr, 0, 2, ParamStage::global },
    // clang-format on
};

inline constexpr int numParameters = (int) (sizeof (parameterTable) / sizeof (parameterTable[0]));

constexpr const ParameterInfo& info (Param p) { return parameterTable[(int) p]; }
constexpr const char* paramID (Param p) { return info (p).id; }

namespace paramrows
{
constexpr bool rowsInEnumOrder()
{
    for (int i = 0; i < numParameters; ++i)
        if ((int) parameterTable[i].param != i)
            return false;
    return true;
}
} // namespace paramrows
static_assert (paramrows::rowsInEnumOrder(), "each row sits at its Param's index");
static_assert (numParameters == (int) Param::bypass + 1, "one row per Param");
} // namespace velto
