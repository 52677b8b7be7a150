/*
 * Holds the two static tables behind the stage model, nine stage rows and six section rows, and
 * the lookups that clamp an index into them. StageState resolves a stage row's parameter IDs
 * against the parameter state once, at construction, and afterwards reads only those pointers.
 * isOn compares the bypass with 0.5, isEngaged adds the default and mix checks on top of isOn, and
 * toggle writes the bypass. sectionOf walks the section table to map a stage back to the section
 * that shows it.
 */
#include "editor/StageModel.h"

namespace velto
{
namespace
{
const std::vector<StageSpec>& stageTable()
{
    // Row order is the stage index used everywhere else: stageSpec (3) is the FET row and
    // stageColour (3) its colour. Each row gives tag, title, hint, tooltip, amount ID, unit and
    // bypass ID, then the engage and mix parameter IDs. An empty mix list means isEngaged checks
    // only the engage list.
    static const std::vector<StageSpec> table {
        { "HPF", "LOW CUT", "", "HPF: removes rumble and low-end noise below the voice",
          "hpf_freq", " Hz", "bypass_hpf", { "hpf_freq" }, {} },
        { "GATE", "NOISE BETWEEN PHRASES", "", "GATE: lowers the noise between phrases",
          "gate_amount", " %", "bypass_gate", { "gate_amount" }, {} },
        { "SCULPT", "CORRECTIVE EQ", "DRAG THE POINTS IN THE DISPLAY TO MOVE EACH BAND",
          "SCULPT: corrective EQ for mud, nasal and harsh zones",
          "eq_amount", " %", "bypass_eq", { "eq_mud_gain", "eq_nasal_gain", "eq_harsh_gain" }, { "eq_amount" } },
        { "FET", "FAST COMPRESSOR", "", "FET: fast compression for punch and presence",
          "punch_amount", " %", "bypass_punch", { "punch_amount" }, { "punch_mix" } },
        { "OPTO", "SMOOTH LEVELER", "", "OPTO: smooth leveling, keeps the vocal steady",
          "lev_amount", " %", "bypass_lev", { "lev_amount" }, { "lev_mix" } },
        { "COLOR", "SATURATION", "TONE: DARKER TO THE LEFT, BRIGHTER TO THE RIGHT", "COLOR: tape and tube saturation",
          "sat_drive", " %", "bypass_sat", { "sat_drive" }, { "sat_mix" } },
        { "DS", "DE-ESSER", "", "DS: tames harsh S and SH sounds",
          "ds_amount", " %", "bypass_ds", { "ds_amount" }, {} },
        { "AIR", "SHEEN AND PRESENCE", "", "AIR: high-shelf sheen and presence",
          "air_gain", " dB", "bypass_air", { "air_gain", "presence_gain" }, {} },
        { "FX", "DELAY + REVERB", "TIME FOLLOWS THE HOST TEMPO", "FX: delay and reverb, ducked under the voice",
          "fx_mix", " %", "bypass_fx", { "fx_delay_amt", "fx_verb_amt" }, { "fx_mix" } },
    };
    return table;
}

const std::vector<SectionSpec>& sectionTable()
{
    // Each entry lists the stages a section shows, with width share and column pitch. The shares
    // in every section add up to 800, for example 320 + 480 in DS-AIR, and each of the nine stages
    // appears in exactly one section.
    static const std::vector<SectionSpec> table {
        { "HPF-GATE", { { 0, 400, 180 }, { 1, 400, 180 } } },
        { "SCULPT", { { 2, 800, 180 } } },
        { "COMP", { { 3, 400, 180 }, { 4, 400, 180 } } },
        { "COLOR", { { 5, 800, 180 } } },
        { "DS-AIR", { { 6, 320, 150 }, { 7, 480, 150 } } },
        { "FX", { { 8, 800, 130 } } },
    };
    return table;
}

// A parameter counts as moved or open only beyond this distance (normalised).
constexpr float engageTolerance = 0.0005f;
} // namespace

const StageSpec& stageSpec (int stage)
{
    // jlimit keeps any index in range: -1 gives the HPF row and 12 gives the FX row.
    return stageTable()[(size_t) juce::jlimit (0, numStages - 1, stage)];
}

const SectionSpec& sectionSpec (int section)
{
    return sectionTable()[(size_t) juce::jlimit (0, numSections - 1, section)];
}

int sectionOf (int stage)
{
    // A linear search over nine entries; a stage found in no section, such as -1 or 9, falls
    // through to section 0.
    const auto& sections = sectionTable();
    for (size_t i = 0; i < sections.size(); ++i)
        for (const auto& s : sections[i].stages)
            if (s.stage == stage)
                return (int) i;
    return 0;
}

juce::Colour stageColour (int stage)
{
    static const juce::uint32 colours[numStages] { 0xFFB8BEC5, 0xFF8EA1B4, 0xFFF0A63C, 0xFFF49982, 0xFFCCB081,
                                                   0xFFEE95B8, 0xFF7CC98D, 0xFF5AC8CD, 0xFFB9A5F6 };
    // One colour per stage in stage-table order, with the index clamped the same way as stageSpec.
    return juce::Colour (colours[juce::jlimit (0, numStages - 1, stage)]);
}

StageState::StageState (juce::AudioProcessorValueTreeState& parameters, int stage)
{
    const auto& spec = stageSpec (stage);
    // The bypass can stay null when its ID is unknown; isOn then reports the stage as on and
    // toggle does nothing.
    bypass = parameters.getParameter (spec.bypassId);
    // An ID the layout does not know is skipped, so a view never holds a null parameter.
    for (auto* id : spec.engageParams)
        if (auto* p = parameters.getParameter (id))
            engage.push_back (p);
    for (auto* id : spec.mixParams)
        if (auto* p = parameters.getParameter (id))
            mix.push_back (p);
}

bool StageState::isOn() const
{
    // getValue is normalised, so a two-state bypass reads 0 or 1 and 0.5 splits them.
    return bypass == nullptr || bypass->getValue() < 0.5f;
}

bool StageState::isEngaged() const
{
    if (! isOn())
        return false;
    // Compared in normalised units: a stage whose controls all sit within 0.0005 of their defaults
    // counts as idle even while on.
    const bool moved = std::any_of (engage.begin(), engage.end(), [] (auto* p) {
        return std::abs (p->getValue() - p->getDefaultValue()) > engageTolerance;
    });
    if (! moved)
        return false;
    // all_of on an empty mix list is true, so a stage without mix parameters needs only a moved
    // control. A mix at 0 makes the stage idle.
    return std::all_of (mix.begin(), mix.end(), [] (auto* p) { return p->getValue() > engageTolerance; });
}

void StageState::toggle()
{
    if (bypass == nullptr)
        return;
    // The begin/end pair lets the host record the flip as one automation change.
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
    bypass->endChangeGesture();
}

void drawChainArrow (juce::Graphics& g, juce::Point<float> p, float thickness)
{
    // The tip sits 2 points right of p and the arms end 2.5 points left of it, 4 above and 4
    // below, so the chevron spans 4.5 by 8 points.
    juce::Path chevron;
    chevron.startNewSubPath (p.x - 2.5f, p.y - 4.0f);
    chevron.lineTo (p.x + 2.0f, p.y);
    chevron.lineTo (p.x - 2.5f, p.y + 4.0f);
    g.strokePath (chevron, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace velto
