// What a host meets first: the latency it reads before preparing, the one bypass an LV2 host
// sees and saves, and a program followed by parameter changes.

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include "tests/host/HostFixtures.h"

using namespace velto::host;
using namespace velto::host::test;

namespace
{
// Level in dB of the second half of channel 0, past every ramp.
double settledLevelDb (const juce::AudioBuffer<float>& b)
{
    // Integer division puts any odd sample into the measured tail: for 24000 frames the window is
    // samples 12000 to 23999, for 9 frames it is 4 to 8.
    const int half = b.getNumSamples() / 2;
    return toDb (b.getRMSLevel (0, half, b.getNumSamples() - half));
}

// The latency a VST3 host reads from the plug-in's audio processor interface.
int vst3ProcessorLatency (juce::AudioPluginInstance& plugin)
{
    // The callback runs only for a VST3 instance, so the result stays -1 for any other format or
    // when no audio processor interface is found, and the positive-latency check then fails.
    struct Visitor : juce::ExtensionsVisitor
    {
        int latency = -1;
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            auto* component = client.getIComponentPtr();
            // queryInterface hands back a counted reference, so the processor is released once its
            // latency is read; the component pointer is borrowed from JUCE and is not released.
            if (component != nullptr
                && component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) == Steinberg::kResultOk
                && processor != nullptr)
            {
                latency = (int) processor->getLatencySamples();
                processor->release();
            }
        }
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.latency;
}
} // namespace

TEST (HostFirstContact, Vst3HostReadsTheLatencyBeforePreparing)
{
    // The plug-in is created at the rate hosts assume until they prepare (44.1 kHz).
    auto plugin = loadBuilt (Format::vst3, 44100.0);
    ASSERT_NE (plugin, nullptr);
    // Read before prepareToPlay, so this is the figure a host sees at load time; it must already
    // be positive and equal both what the prepared plug-in reports and the delay an impulse takes.
    const int beforePreparation = vst3ProcessorLatency (*plugin);

    // Prepared at the same 44.1 kHz the instance was created with, so the load-time figure is
    // expected to stay correct.
    plugin->prepareToPlay (44100.0, 512);
    settle (*plugin, 512);
    EXPECT_GT (beforePreparation, 0);
    EXPECT_EQ (beforePreparation, plugin->getLatencySamples());
    EXPECT_EQ (beforePreparation, measureImpulseDelay (*plugin, 512));

    // Prepared at another rate, the true figure.
    plugin->releaseResources();
    // At 96 kHz the test demands a larger sample count than at 44.1 kHz, and the VST3 query must
    // follow the change rather than keep the load-time figure.
    plugin->prepareToPlay (96000.0, 512);
    settle (*plugin, 512);
    EXPECT_EQ (vst3ProcessorLatency (*plugin), plugin->getLatencySamples());
    EXPECT_EQ (measureImpulseDelay (*plugin, 512), plugin->getLatencySamples());
    EXPECT_GT (plugin->getLatencySamples(), beforePreparation);
}

TEST (HostFirstContact, Lv2HostSeesOneBypassTheEnabledPort)
{
    auto plugin = loadBuilt (Format::lv2);
    ASSERT_NE (plugin, nullptr);
    juce::StringArray bypasses;
    // Any parameter a host could take as bypass, the enabled port or a designated bypass whose ID
    // ends in ":bypass", is collected; exactly one may exist, and the message lists them if not.
    for (auto* p : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == "sym:enabled" || hosted->getParameterID().endsWith (":bypass"))
                bypasses.add (hosted->getParameterID());
    EXPECT_EQ (bypasses.size(), 1) << bypasses.joinIntoString (", ");

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The plug-in's own bypass, found by its layout ID, must be that same enabled port, and no
    // separate designated-bypass parameter may exist beside it.
    EXPECT_EQ (findParameter (*plugin, "bypass"), bypass);
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass)->getParameterID(), "sym:enabled");
    EXPECT_EQ (findParameter (*plugin, "des:" + lv2Uri() + ":bypass"), nullptr);
}

TEST (HostFirstContact, Lv2StateSavedBypassedRestoresBypassed)
{
    const double rate = 48000.0;
    auto first = loadBuilt (Format::lv2, rate);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (rate, 512);
    settle (*first, 512);
    // The -6 dB input gain is saved along with the bypass, so the restored sound shows which state
    // was taken: 0 dB difference when bypassed, -6 dB when enabled.
    set (*first, "in_gain", "-6");
    set (*first, "bypass", "On");   // the enabled port off
    settle (*first, 512);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // The first pass restores the state saved while bypassed; the second turns bypass off on the
    // original, saves again into the copy and restores that, so both values go through a fresh
    // instance.
    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "saved bypassed" : "enabled again");
        juce::String error;
        auto state = saved;
        if (! bypassed)
        {
            set (*first, "bypass", "Off");
            settle (*first, 512);
            first->getStateInformation (state);
        }
        auto restored = restoreInFreshInstance (Format::lv2, {}, rate, 512, 2, state, error);
        ASSERT_NE (restored, nullptr) << error;
        // Read from the plug-in's own saved state rather than from the host's parameter, expecting
        // 1 when bypassed and 0 when enabled.
        EXPECT_EQ (parameterValuesOf (processorStateOf (*restored, Format::lv2)).at ("bypass"), bypassed ? 1.0f : 0.0f);

        // Bypassed, the input passes unchanged; enabled, the saved input gain is heard.
        const auto input = sineBuffer (2, 1000.0, rate, 24000, 0.25f);
        const auto output = render (*restored, input, 512, 0);
        EXPECT_NEAR (settledLevelDb (output) - settledLevelDb (input), bypassed ? 0.0 : -6.0, 0.05);
    }
}

TEST (HostFirstContact, ParametersSetAfterAProgramKeepTheirValues)
{
    for (const auto format : { Format::vst3, Format::lv2 })
    {
        SCOPED_TRACE (formatName (format).toStdString());
        const double rate = 48000.0;
        auto plugin = loadBuilt (format, rate);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);
        settle (*plugin, 512);
        const int index = findProgram (*plugin, "Warm & Intimate");
        ASSERT_GE (index, 0);
        // ASSERT here returns from the whole test, so a VST3 failure also skips the LV2 pass.
        ASSERT_TRUE (applyProgram (*plugin, format, index, 512));
        settle (*plugin, 512);
        // Snapshot after the program has settled, so the later comparison isolates what the two
        // set calls change.
        const auto programOnly = parameterValuesOf (processorStateOf (*plugin, format));

        set (*plugin, "out_gain", "-12");
        set (*plugin, "bypass_fx", "On");
        settle (*plugin, 512);
        const auto values = parameterValuesOf (processorStateOf (*plugin, format));
        // Values come from the processor's saved state in its own units: out_gain in dB, bypass_fx
        // as 1 for On.
        EXPECT_NEAR (values.at ("out_gain"), -12.0f, 1.0e-4f);
        EXPECT_NEAR (values.at ("bypass_fx"), 1.0f, 1.0e-4f);
        // The program's other values stay.
        for (const char* id : { "hpf_freq", "lev_amount", "air_gain" })
            EXPECT_EQ (values.at (id), programOnly.at (id)) << id;
    }
}
