// The built VST3 and LV2 binaries loaded through JUCE's own plug-in hosting: what a host sees of
// names, parameters, programs, layouts, latency and saved state. These catch faults of the wrappers
// and the packaging that tests linking the processor directly cannot see. No editor is opened.

#include <map>
#include <gtest/gtest.h>
#include "tests/host/HostFixtures.h"

using namespace velto::host;
using namespace velto::host::test;

namespace
{
// The parameter contract with hosts: IDs in host order, names, and the text of the default value.
struct ParameterRow
{
    const char* id;
    const char* name;
    // Compared exactly for every VST3 parameter and for discrete LV2 ones; continuous LV2
    // parameters are checked against defaultValue instead.
    const char* defaultText;
    // For example fx_delay_sync's default is its third item (index 2), which shows as "1/8".
    float defaultValue;   // in the parameter's own units (item index for choices)
};

// Order matters: for VST3 the i-th hosted layout parameter is matched with the i-th row, so
// reordering either side fails the test.
const ParameterRow layout[] = {
    { "in_gain", "Input Gain", "0.0 dB", 0.0f },
    { "hpf_freq", "HPF Freq", "20 Hz", 20.0f },
    { "hpf_slope", "HPF Slope", "12", 0.0f },
    { "gate_thresh", "Gate Threshold", "-60.0 dB", -60.0f },
    { "gate_amount", "Gate Amount", "0.0 %", 0.0f },
    { "ds_freq", "De-Ess Freq", "6500 Hz", 6500.0f },
    { "ds_amount", "De-Ess Amount", "0.0 %", 0.0f },
    { "ds_listen", "De-Ess Listen", "Off", 0.0f },
    { "lev_amount", "Leveler Amount", "0.0 %", 0.0f },
    { "lev_mix", "Leveler Mix", "100.0 %", 100.0f },
    { "eq_mud_gain", "Mud Gain", "0.0 dB", 0.0f },
    { "eq_mud_freq", "Mud Freq", "300 Hz", 300.0f },
    { "eq_nasal_gain", "Nasal Gain", "0.0 dB", 0.0f },
    { "eq_nasal_freq", "Nasal Freq", "1000 Hz", 1000.0f },
    { "eq_harsh_gain", "Harsh Gain", "0.0 dB", 0.0f },
    { "eq_harsh_freq", "Harsh Freq", "3200 Hz", 3200.0f },
    { "eq_amount", "EQ Amount", "100.0 %", 100.0f },
    { "punch_amount", "Punch Amount", "0.0 %", 0.0f },
    { "punch_mix", "Punch Mix", "100.0 %", 100.0f },
    { "air_gain", "Air Gain", "0.0 dB", 0.0f },
    { "air_freq", "Air Freq", "9000 Hz", 9000.0f },
    { "presence_gain", "Presence Gain", "0.0 dB", 0.0f },
    { "sat_drive", "Sat Drive", "0.0 %", 0.0f },
    { "sat_tone", "Sat Tone", "0.0 %", 0.0f },
    { "sat_mix", "Sat Mix", "100.0 %", 100.0f },
    { "fx_delay_amt", "Delay Amount", "0.0 %", 0.0f },
    { "fx_delay_sync", "Delay Time", "1/8", 2.0f },
    { "fx_delay_style", "Delay Style", "TAPE", 1.0f },
    { "fx_verb_amt", "Reverb Amount", "0.0 %", 0.0f },
    { "fx_verb_style", "Reverb Style", "V.PLATE", 0.0f },
    { "fx_duck", "FX Duck", "50.0 %", 50.0f },
    { "fx_mix", "FX Mix", "100.0 %", 100.0f },
    { "out_gain", "Output Gain", "0.0 dB", 0.0f },
    { "out_limiter", "Output Limiter", "Off", 0.0f },
    { "match_amount", "Match Amount", "70.0 %", 70.0f },
    { "mode", "Mode", "ADAPT", 0.0f },
    { "bypass_in", "Bypass Input", "Off", 0.0f },
    { "bypass_hpf", "Bypass HPF", "Off", 0.0f },
    { "bypass_gate", "Bypass Gate", "Off", 0.0f },
    { "bypass_ds", "Bypass De-Esser", "Off", 0.0f },
    { "bypass_lev", "Bypass Leveler", "Off", 0.0f },
    { "bypass_eq", "Bypass EQ", "Off", 0.0f },
    { "bypass_match", "Bypass Match", "Off", 0.0f },
    { "bypass_punch", "Bypass Punch", "Off", 0.0f },
    { "bypass_air", "Bypass Air", "Off", 0.0f },
    { "bypass_sat", "Bypass Saturation", "Off", 0.0f },
    { "bypass_fx", "Bypass FX", "Off", 0.0f },
    { "bypass_out", "Bypass Output", "Off", 0.0f },
    { "bypass", "Bypass", "Off", 0.0f },
};

// JUCE's VST3 wrapper adds a program-change parameter when the plug-in has several programs.
const juce::String vst3ProgramParameterID = juce::String ((juce::uint32) 0x70727374);
// JUCE's LV2 wrapper adds an "enabled" port that hosts use as their bypass; the bundle offers the
// global bypass as that port alone.
const juce::String lv2EnabledPortID = "sym:enabled";

struct FormatCase
{
    const char* name;
    Format format;
};

// Lets gtest name a case by its name in failure messages instead of dumping its bytes.
void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase formats[] = { { "VST3", Format::vst3 }, { "LV2", Format::lv2 } };

juce::String hostID (const juce::AudioProcessorParameter& p)
{
    auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&p);
    // Parameters that are not hosted ones give an empty ID, so comparisons with host IDs simply
    // fail.
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}

// The plug-in's own parameter values (in their units) inside a hosted instance's saved state.
std::map<juce::String, float> parameterValuesInState (Format format, const juce::MemoryBlock& state)
{
    juce::MemoryBlock blob;
    // Called with no replacement and an output block, as in the adaptation test, to take the
    // processor's own blob out of the host's state so parameterValuesOf can read it.
    swapProcessorBlob (format, state, nullptr, &blob);
    return parameterValuesOf (blob);
}

} // namespace

class HostedFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P (HostedFormat, ShowsTheNameAndEveryParameterOfTheLayout)
{
    const auto format = GetParam().format;
    auto plugin = loadBuilt (format);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Velto");
    EXPECT_FALSE (plugin->getPluginDescription().isInstrument);

    // Layout parameters in host order (VST3 keeps the plug-in's order; JUCE's LV2 host sorts them).
    std::vector<juce::AudioProcessorParameter*> found;
    for (auto* p : plugin->getParameters())
    {
        // Every parameter either has a layout ID or is the VST3 program-change parameter present
        // with two or more programs; any other extra parameter fails with its host ID printed.
        if (layoutIDOf (*p).isNotEmpty())
            found.push_back (p);
        else
            EXPECT_TRUE (format == Format::vst3 && hostID (*p) == vst3ProgramParameterID && plugin->getNumPrograms() > 1)
                << hostID (*p);
    }
    // ASSERT so the loop below never indexes past the end of found.
    ASSERT_EQ (found.size(), std::size (layout));

    for (size_t i = 0; i < std::size (layout); ++i)
    {
        const auto& row = layout[i];
        // VST3 is matched by position; LV2 by lookup, since its host reorders parameters.
        auto* p = format == Format::vst3 ? found[i] : findParameter (*plugin, row.id);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (layoutIDOf (*p), row.id);
        // The LV2 bypass is the enabled port: only its identity and its value of 0 at load are
        // checked, not the name or text.
        if (format == Format::lv2 && juce::String (row.id) == "bypass")
        {
            EXPECT_EQ (hostID (*p), lv2EnabledPortID);
            EXPECT_EQ (p, plugin->getBypassParameter());
            EXPECT_EQ (p->getValue(), 0.0f);
            continue;
        }
        EXPECT_EQ (p->getName (64), row.name) << row.id;

        // VST3 hosts get the plug-in's own texts; LV2 parameters carry numbers and item labels only.
        const auto text = p->getCurrentValueAsText();
        // Discrete LV2 parameters show item labels that match the VST3 texts; continuous ones are
        // compared as numbers, e.g. Input Gain must read within 0.001 of 0.
        if (format == Format::vst3 || p->isDiscrete())
            EXPECT_EQ (text, row.defaultText) << row.id;
        else
            EXPECT_NEAR (text.getFloatValue(), row.defaultValue, 1.0e-3f) << row.id << " shows " << text;
    }
}

TEST_P (HostedFormat, TakesValuesInTheirOwnUnitsAndShowsThem)
{
    const auto format = GetParam().format;
    auto plugin = loadBuilt (format);
    ASSERT_NE (plugin, nullptr);

    struct Case { const char* id; const char* input; const char* vst3Text; const char* lv2Text; };
    // VST3 shows formatted text and LV2 the plain number: hpf_freq 89.6 is expected as "90 Hz"
    // against 89.6, sat_tone -0.04 as "0.0 %" against -0.04; choice labels are expected in any
    // case ("hall") or as an index ("3" gives DUB).
    const Case cases[] = {
        { "eq_mud_gain", "-2.5", "-2.5 dB", "-2.5" },
        { "hpf_freq", "89.6", "90 Hz", "89.6" },
        { "sat_tone", "-0.04", "0.0 %", "-0.04" },
        { "gate_thresh", "-45", "-45.0 dB", "-45" },
        { "fx_verb_style", "hall", "HALL", "HALL" },
        { "fx_delay_sync", "1/8.", "1/8.", "1/8." },
        { "fx_delay_style", "3", "DUB", "DUB" },
        { "mode", "MATCH", "MATCH", "MATCH" },
        { "ds_listen", "on", "On", "1" },
        { "bypass", "On", "On", "On" },
    };
    for (const auto& c : cases)
    {
        set (*plugin, c.id, c.input);
        const auto text = findParameter (*plugin, c.id)->getCurrentValueAsText();
        const juce::String expected (format == Format::vst3 ? c.vst3Text : c.lv2Text);
        // Numeric LV2 texts are compared as numbers, so ds_listen "on" reading "1" passes as 1.0;
        // labels such as "HALL" are compared exactly.
        if (format == Format::lv2 && expected.containsOnly ("-0123456789."))
            EXPECT_NEAR (text.getDoubleValue(), expected.getDoubleValue(), 1.0e-4) << c.id << " = " << c.input;
        else
            EXPECT_EQ (text, expected) << c.id << " = " << c.input;
    }

    // Values a host must refuse.
    const std::pair<const char*, const char*> refused[] = {
        { "in_gain", "25" }, { "in_gain", "-24.5" }, { "hpf_freq", "10" }, { "hpf_freq", "loud" },
        { "fx_verb_style", "CAVE" }, { "fx_verb_style", "4" }, { "mode", "-1" },
    };
    // Each must yield a parse error: gains above and below range, a frequency below range, a word
    // for a number, an unknown label, and choice indices 4 and -1.
    for (const auto& [id, value] : refused)
        EXPECT_FALSE (parseValue (*findParameter (*plugin, id), value).error.isEmpty()) << id << " = " << value;
    EXPECT_EQ (findParameter (*plugin, "no_such_parameter"), nullptr);
}

TEST_P (HostedFormat, OffersThePrograms)
{
    const auto format = GetParam().format;
    auto plugin = loadBuilt (format);
    // Both formats are loaded whatever the parameter, so their program lists can be compared.
    auto vst3 = loadBuilt (Format::vst3);
    auto lv2 = loadBuilt (Format::lv2);
    ASSERT_TRUE (plugin != nullptr && vst3 != nullptr && lv2 != nullptr);

    // LV2 lists every program as a preset, in the host's own order (presets have none); JUCE's
    // VST3 wrapper keeps the plug-in's order but offers a program list only for two or more.
    juce::StringArray lv2Names, vst3Names;
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        lv2Names.add (lv2->getProgramName (i));
    for (int i = 0; i < vst3->getNumPrograms(); ++i)
        vst3Names.add (vst3->getProgramName (i));
    ASSERT_TRUE (lv2Names.contains ("Init (Neutral)")) << lv2Names.joinIntoString (", ").toStdString();
    // With a single program the VST3 wrapper offers no list; otherwise counts must agree and VST3
    // must start with the neutral program.
    if (lv2Names.size() == 1)
        EXPECT_TRUE (vst3Names.isEmpty());
    else
    {
        ASSERT_EQ (vst3Names.size(), lv2Names.size());
        EXPECT_EQ (vst3Names[0], "Init (Neutral)");
        for (const auto& name : vst3Names)
            EXPECT_TRUE (lv2Names.contains (name)) << name;
    }

    // Any program by its name, in any letter case; choosing one makes it the current one.
    const int n = plugin->getNumPrograms();
    // Looked up by its upper-cased name, each program must be found at its own index.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (findProgram (*plugin, plugin->getProgramName (i).toUpperCase()), i);
    if (n > 0)
    {
        plugin->setCurrentProgram (n - 1);
        EXPECT_EQ (plugin->getCurrentProgram(), n - 1);
    }
    EXPECT_EQ (findProgram (*plugin, "No Such Program"), -1);
    // With n programs the text n is one past the last index (1 when there are none), so a bare
    // out-of-range number must not match.
    EXPECT_EQ (findProgram (*plugin, juce::String (std::max (n, 1))), -1);
}

TEST_P (HostedFormat, SavedStateRestoresIntoAFreshInstance)
{
    const auto format = GetParam().format;
    auto first = loadBuilt (format);
    auto second = loadBuilt (format);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    // Both instances are prepared and settled before any state moves, as in a running host.
    for (auto* p : { first.get(), second.get() })
    {
        p->prepareToPlay (48000.0, 512);
        settle (*p, 512);
    }

    struct Setting { const char* id; const char* text; float plain; };
    // Changes from the defaults that leave a 440 Hz tone alone, but for the input gain.
    const Setting settings[] = {
        { "in_gain", "-3.5", -3.5f }, { "hpf_freq", "45", 45.0f }, { "fx_verb_style", "HALL", 3.0f },
        { "out_limiter", "on", 1.0f }, { "mode", "MATCH", 1.0f }, { "bypass_gate", "on", 1.0f },
        { "eq_harsh_gain", "2.25", 2.25f }, { "fx_duck", "20", 20.0f },
    };
    for (const auto& s : settings)
        set (*first, s.id, s.text);
    settle (*first, 512);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*second, 512);

    juce::MemoryBlock resaved;
    // Restoring and re-saving must give the same bytes, so nothing is lost or reordered in a round
    // trip.
    second->getStateInformation (resaved);
    EXPECT_TRUE (resaved == saved) << "re-saved state differs (" << resaved.getSize() << " against "
                                   << saved.getSize() << " bytes)";

    if (format == Format::vst3)
    {
        // VST3 hosts refresh their parameters, so every layout row is compared by normalised
        // value.
        for (const auto& row : layout)
            EXPECT_NEAR (findParameter (*second, row.id)->getValue(), findParameter (*first, row.id)->getValue(), 1.0e-6f)
                << row.id;
    }
    else
    {
        // JUCE's LV2 host does not refresh its parameter values from a restored plug-in: read the
        // plug-in's own values from the state it saves.
        const auto values = parameterValuesInState (format, resaved);
        for (const auto& s : settings)
        {
            ASSERT_TRUE (values.count (s.id) == 1) << s.id;
            EXPECT_NEAR (values.at (s.id), s.plain, 1.0e-4f) << s.id;
        }
    }

    // Both instances now sound the same, with the restored input gain.
    const auto input = sineBuffer (first->getTotalNumInputChannels(), 440.0, 48000.0, 9600, 0.3f);
    const auto a = render (*first, input, 512, 0);
    const auto b = render (*second, input, 512, 0);
    // Every 97th sample must be bit-identical between the two instances.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); i += 97)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "ch " << ch << " sample " << i;
    // A 0.3 sine has RMS 0.3/√2 ≈ 0.212, about -13.5 dB; the -3.5 dB input gain brings it to about
    // -17.0 dB over the second half (samples 4800 to 9599).
    EXPECT_NEAR (toDb (a.getRMSLevel (0, 4800, 4800)), toDb (0.3 / std::sqrt (2.0)) - 3.5, 0.2);
}

TEST_P (HostedFormat, AdaptationStateSurvivesTheHost)
{
    // A project saved with a voice adapted and a reference matched (the committed golden state),
    // handed to the hosted plug-in the way the host restores a project, saved again and restored
    // into a fresh instance.
    const auto format = GetParam().format;
    juce::MemoryBlock golden;
    ASSERT_TRUE (juce::File (VELTO_SOURCE_DIR "/tests/fixtures/state/adapted-matched-v1.bin").loadFileAsData (golden));
    const auto goldenXml = juce::AudioProcessor::getXmlFromBinary (golden.getData(), (int) golden.getSize());
    ASSERT_NE (goldenXml, nullptr);

    auto first = loadBuilt (format);
    auto second = loadBuilt (format);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    for (auto* p : { first.get(), second.get() })
    {
        p->prepareToPlay (48000.0, 512);
        settle (*p, 512);
    }

    juce::MemoryBlock initial;
    first->getStateInformation (initial);
    // The instance's own saved state serves as the host wrapper, with the golden blob put in as
    // the processor's part, so the host sees a project in its own format.
    const auto project = swapProcessorBlob (format, initial, &golden);
    ASSERT_GT (project.getSize(), 0u);
    first->setStateInformation (project.getData(), (int) project.getSize());
    settle (*first, 512);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*second, 512);
    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);
    EXPECT_TRUE (resaved == saved) << "re-saved state differs (" << resaved.getSize() << " against " << saved.getSize() << " bytes)";

    // The plug-in's own state came through whole: the adaptation part exactly as in the project.
    juce::MemoryBlock blob;
    swapProcessorBlob (format, resaved, nullptr, &blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("AdaptState"), nullptr);
    // Passing false requires attributes in the same order too, so the adaptation part must come
    // back exactly as it went in.
    EXPECT_TRUE (xml->getChildByName ("AdaptState")->isEquivalentTo (goldenXml->getChildByName ("AdaptState"), false));
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), 5);
    for (const char* id : { "lev_amount", "out_gain", "mode", "match_amount" })
    {
        auto* saved = xml->getChildByName ("VeltoState")->getChildByAttribute ("id", id);
        auto* wanted = goldenXml->getChildByName ("VeltoState")->getChildByAttribute ("id", id);
        ASSERT_TRUE (saved != nullptr && wanted != nullptr) << id;
        EXPECT_NEAR (saved->getDoubleAttribute ("value"), wanted->getDoubleAttribute ("value"), 1.0e-4) << id;
    }

    // Both sound the same: matched (MATCH mode, the rebuilt bands) and unlike a fresh instance.
    auto fresh = loadBuilt (format);
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (48000.0, 512);
    settle (*fresh, 512);
    const auto input = sineBuffer (first->getTotalNumInputChannels(), 3000.0, 48000.0, 9600, 0.1f);
    const auto a = render (*first, input, 512, 0);
    const auto b = render (*second, input, 512, 0);
    // The fresh instance shows that the restored state changes the sound, not only that the two
    // restored instances agree.
    const auto c = render (*fresh, input, 512, 0);
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); i += 97)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "ch " << ch << " sample " << i;
    // Over the second half the restored sound must differ from the fresh one by more than 1 dB.
    EXPECT_GT (std::abs (toDb (a.getRMSLevel (0, 4800, 4800)) - toDb (c.getRMSLevel (0, 4800, 4800))), 1.0);
}

TEST_P (HostedFormat, ReportedLatencyIsTheDelayOfAnImpulse)
{
    const auto format = GetParam().format;
    // Three rates, limiter off and on: six fresh instances per format.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool limiter : { false, true })
        {
            auto plugin = loadBuilt (format, rate, 256);
            ASSERT_NE (plugin, nullptr);
            // The limiter is set before prepareToPlay, so the latency reported at prepare already
            // includes it.
            if (limiter)
                set (*plugin, "out_limiter", "on");
            plugin->prepareToPlay (rate, 256);
            settle (*plugin, 256);

            const int reported = plugin->getLatencySamples();
            EXPECT_GE (reported, 0);
            EXPECT_EQ (measureImpulseDelay (*plugin, 256), reported) << rate << " Hz, limiter " << limiter;
            plugin->releaseResources();
        }
}

// The case name becomes the test-name suffix, e.g. the VST3 run ends in "/VST3".
INSTANTIATE_TEST_SUITE_P (Built, HostedFormat, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---- layouts ----------------------------------------------------------------------------------
struct LayoutCase
{
    const char* name;
    Format format;
    int channels;
    bool offered;   // JUCE 7.0.5's LV2 export has only the default (stereo) ports
};

void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

class HostedLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (HostedLayout, NegotiatesTheLayoutAndAppliesAParameter)
{
    const auto& c = GetParam();
    auto plugin = loadBuilt (c.format);
    ASSERT_NE (plugin, nullptr);
    // setChannels reports whether the layout was taken; where it is expected to be refused the
    // test stops there.
    ASSERT_EQ (setChannels (*plugin, c.channels), c.offered);
    if (! c.offered)
        return;
    ASSERT_EQ (plugin->getTotalNumInputChannels(), c.channels);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), c.channels);

    const double rate = 48000.0;
    const auto input = sineBuffer (c.channels, 1000.0, rate, 24000, 0.25f);

    plugin->prepareToPlay (rate, 512);
    settle (*plugin, 512);
    const auto neutral = render (*plugin, input, 512, 0);

    set (*plugin, "in_gain", "-6");
    settle (*plugin, 512);
    // The same instance is rendered neutral and then with -6 dB input gain, so each channel's
    // change can be measured alone.
    const auto quieter = render (*plugin, input, 512, 0);

    // Level over the second half, past every ramp.
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const double before = toDb (neutral.getRMSLevel (ch, 12000, 12000));
        const double after = toDb (quieter.getRMSLevel (ch, 12000, 12000));
        // A 0.25 sine has RMS 0.25/√2 ≈ 0.177, about -15.1 dB, expected unchanged by the neutral
        // defaults.
        EXPECT_NEAR (before, toDb (0.25 / std::sqrt (2.0)), 0.5) << c.name << " ch " << ch;
        EXPECT_NEAR (after - before, -6.0, 0.05) << c.name << " ch " << ch;
    }
    plugin->releaseResources();
}

TEST (HostedLayouts, OnlyMatchingMonoOrStereoBusesAreAccepted)
{
    for (const auto format : { Format::vst3, Format::lv2 })
    {
        auto plugin = loadBuilt (format);
        ASSERT_NE (plugin, nullptr);
        // Six channels are refused in both formats.
        EXPECT_FALSE (setChannels (*plugin, 6)) << formatName (format);

        juce::AudioProcessor::BusesLayout monoToStereo;
        monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
        monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
        // A mono input with a stereo output is refused as well, as only matching buses are
        // accepted.
        EXPECT_FALSE (plugin->setBusesLayout (monoToStereo)) << formatName (format);
    }
}

// LV2 mono is expected to be refused.
const LayoutCase layoutCases[] = {
    { "VST3_stereo", Format::vst3, 2, true },
    { "VST3_mono", Format::vst3, 1, true },
    { "LV2_stereo", Format::lv2, 2, true },
    { "LV2_mono", Format::lv2, 1, false },
};

INSTANTIATE_TEST_SUITE_P (Built, HostedLayout, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

