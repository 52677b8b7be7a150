#pragma once

// The built plug-in as a host sees it: loading a VST3 or LV2 binary through JUCE's hosting,
// finding its parameters by the plug-in's own string IDs, taking values in their own units, and
// rendering audio through it with the reported latency removed. Shared by the render tool and
// the host tests.

#include <functional>
#include <optional>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace velto::host
{
enum class Format { vst3, lv2 };

juce::String formatName (Format);
std::optional<Format> parseFormat (const juce::String& text);

// The folder of the build's plug-in formats (holds VST3/ and LV2/).
juce::File defaultArtefactsDir();
juce::String lv2Uri();

// `location`: a .vst3 bundle, an .lv2 bundle or a folder holding one; empty means the built one.
std::unique_ptr<juce::AudioPluginInstance> load (Format format, const juce::File& location,
                                                 double sampleRate, int blockSize, juce::String& error);

// Same channel set on the main input and output; false when the plug-in refuses it.
bool setChannels (juce::AudioProcessor& plugin, int numChannels);

// The plug-in's parameter IDs in host order (what saved projects and automation refer to).
const juce::StringArray& layoutParameterIDs();

// The host-side parameter for one of the plug-in's string IDs, however the format exports it
// (JUCE's VST3 wrapper turns IDs into hashes, its LV2 wrapper into URIs), or for a host-side ID.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& id);
// The plug-in's string ID of a host-side parameter, or an empty string when it is not one.
juce::String layoutIDOf (const juce::AudioProcessorParameter& parameter);

// A value in the parameter's own units (dB, Hz, %, a choice's text or index, On/Off) turned into
// the normalised value, or an error that says what the parameter accepts.
struct ParsedValue
{
    float normalised = 0.0f;
    juce::String error;
};
ParsedValue parseValue (const juce::AudioProcessorParameter& parameter, const juce::String& text);
// The parameter's range in its own units as the host shows it ("-24.0 dB .. 24.0 dB", "12 | 24").
juce::String describeRange (const juce::AudioProcessorParameter& parameter);

// Program index from a name (any letter case) or an index; -1 when the plug-in has no such one.
int findProgram (juce::AudioProcessor& plugin, const juce::String& nameOrIndex);

// After prepareToPlay: runs silence through the plug-in so parameter changes arrive and the
// latency is reported, then resets it.
void settle (juce::AudioProcessor& plugin, int blockSize);

// Runs `input` through the prepared plug-in in host blocks, followed by `extraFrames` of silence,
// and returns the output with the reported latency removed (input length + extraFrames).
using Progress = std::function<void (double fraction)>;
juce::AudioBuffer<float> render (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                 int blockSize, int extraFrames, const Progress& progress = {});

// Delay in samples of an impulse through the prepared plug-in (index of the largest output).
int measureImpulseDelay (juce::AudioProcessor& plugin, int blockSize);

// Levels over all channels.
float peakOf (const juce::AudioBuffer<float>& b);
double rmsOf (const juce::AudioBuffer<float>& b);
double toDb (double linear);
} // namespace velto::host
