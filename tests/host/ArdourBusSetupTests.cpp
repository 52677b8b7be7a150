// The built VST3 set up the way Ardour 7.3 sets up a plug-in on a mono track with strict I/O,
// call for call (read off a running Ardour): it activates both main buses, asks for stereo in /
// stereo out, activates and deactivates the plug-in, activates the buses again, asks for stereo
// in / MONO out, activates, and then processes with the two channels per bus it counted when it
// loaded the plug-in, the second input silent and the second output thrown away. The plug-in has
// to refuse the mixed arrangement and keep stereo, or the wrapper would find the host's buffers
// at odds with its buses and output silence.

#include <cmath>
#include <vector>
#include <gtest/gtest.h>
#include "tools/HostedPlugin.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

using namespace Steinberg;
using namespace velto::host;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 1024;   // Ardour's default period

Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Finder : juce::ExtensionsVisitor
    {
        Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Vst::IComponent*> (client.getIComponentPtr());
        }
    } finder;
    plugin.getExtensions (finder);
    return finder.component;
}

struct RawVst3
{
    Vst::IComponent* component = nullptr;
    FUnknownPtr<Vst::IAudioProcessor> processor;

    explicit RawVst3 (juce::AudioPluginInstance& plugin)
        : component (componentOf (plugin)),
          processor (component)
    {
    }

    void activateMainBuses() const
    {
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    }

    tresult arrange (Vst::SpeakerArrangement in, Vst::SpeakerArrangement out) const
    {
        return processor->setBusArrangements (&in, 1, &out, 1);
    }

    Vst::SpeakerArrangement arrangement (Vst::BusDirection direction) const
    {
        Vst::SpeakerArrangement a = 0;
        processor->getBusArrangement (direction, 0, a);
        return a;
    }

    // Runs `input` through the plug-in with `numChannels` buffers on each main bus, as a host that
    // gives every bus its full channel count does.
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int numChannels) const
    {
        juce::AudioBuffer<float> in (numChannels, block), out (numChannels, block);
        juce::AudioBuffer<float> result (numChannels, input.getNumSamples());
        std::vector<float*> inPointers, outPointers;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            inPointers.push_back (in.getWritePointer (ch));
            outPointers.push_back (out.getWritePointer (ch));
        }

        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            const int n = std::min (block, input.getNumSamples() - start);
            in.clear();
            out.clear();
            for (int ch = 0; ch < std::min (numChannels, input.getNumChannels()); ++ch)
                in.copyFrom (ch, 0, input, ch, start, n);

            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = numChannels;
            inBus.channelBuffers32 = inPointers.data();
            outBus.numChannels = numChannels;
            outBus.channelBuffers32 = outPointers.data();

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            EXPECT_EQ (processor->process (data), kResultOk);
            out.setNotClear();   // written through the raw pointers

            for (int ch = 0; ch < numChannels; ++ch)
                result.copyFrom (ch, start, out, ch, 0, n);
        }
        return result;
    }
};

juce::AudioBuffer<float> toneOnTheFirstChannel (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    b.clear();
    for (int i = 0; i < frames; ++i)
        b.setSample (0, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    return b;
}
} // namespace

// The built VST3 loaded through JUCE's hosting, then released: from SetUp on only the calls a test
// makes reach the plug-in, starting with the processing set-up Ardour makes first.
class ArdourBusSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = load (Format::vst3, {}, rate, block, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->releaseResources();
        vst3 = std::make_unique<RawVst3> (*plugin);
        ASSERT_NE (vst3->processor.get(), nullptr);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
        ASSERT_EQ (vst3->processor->setupProcessing (setup), kResultOk);
    }

    // Activates the plug-in, runs a 1 kHz tone on the first of `channels` buffers per bus through
    // it, deactivates it, and checks the first output channel carries the tone at its level (the
    // defaults are neutral) over the second half, past the latency.
    void expectTheToneComesThrough (int channels) const
    {
        vst3->component->setActive (true);
        vst3->processor->setProcessing (true);
        const auto input = toneOnTheFirstChannel (channels, (int) rate / 2);
        const auto output = vst3->process (input, channels);
        vst3->processor->setProcessing (false);
        vst3->component->setActive (false);

        const auto half = input.getNumSamples() / 2;
        EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.1f) << "the track's channel is silent";
        EXPECT_NEAR (toDb (output.getRMSLevel (0, half, half)), toDb (input.getRMSLevel (0, half, half)), 0.5);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<RawVst3> vst3;
};

TEST_F (ArdourBusSetup, MonoTrackWithStrictIoHearsTheVoice)
{
    vst3->activateMainBuses();
    EXPECT_EQ (vst3->arrange (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo), kResultTrue);
    vst3->component->setActive (true);
    vst3->component->setActive (false);

    vst3->activateMainBuses();
    // Stereo in / mono out is no pair the plug-in runs: refused, and the buses stay as they were.
    EXPECT_EQ (vst3->arrange (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono), kResultFalse);
    EXPECT_EQ (vst3->arrangement (Vst::kInput), Vst::SpeakerArr::kStereo);
    EXPECT_EQ (vst3->arrangement (Vst::kOutput), Vst::SpeakerArr::kStereo);

    // Ardour then gives each bus the two channels it counted when it loaded the plug-in.
    expectTheToneComesThrough (2);
}

TEST_F (ArdourBusSetup, MatchingMonoBusesAreStillTaken)
{
    vst3->activateMainBuses();
    EXPECT_EQ (vst3->arrange (Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono), kResultTrue);
    EXPECT_EQ (vst3->arrangement (Vst::kInput), Vst::SpeakerArr::kMono);
    EXPECT_EQ (vst3->arrangement (Vst::kOutput), Vst::SpeakerArr::kMono);
    expectTheToneComesThrough (1);
}
