#pragma once

// The built plug-in as a host sees it: loading a VST3 or LV2 binary through JUCE's hosting,
// finding its parameters by the plug-in's own string IDs, taking values in their own units, and
// rendering audio through it with the reported latency removed. Shared by the render tool and
// the host tests.

#include <functional>
#include <map>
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
// latency is reported, then resets it (JUCE 7.0.5's LV2 host has no reset: see restoreInFreshInstance).
void settle (juce::AudioProcessor& plugin, int blockSize);

// Chooses a program and waits, running silent blocks and the message loop, until the plug-in itself
// reports it: JUCE's VST3 host delivers a program as a parameter with the next block, after the
// other parameters, so anything set before it had arrived would be overwritten. False when the
// plug-in did not report it.
bool applyProgram (juce::AudioPluginInstance& plugin, Format format, int index, int blockSize);

// The plug-in's own state blob (what its getStateInformation writes) inside a hosted instance's
// state, and the hosted state with that blob swapped for another: LV2 keeps it as one base64
// string property; JUCE's VST3 host as the base64 "IComponent" element, where JUCE's wrapper
// appends its private data after the blob. Empty when the hosted state holds none.
juce::MemoryBlock swapProcessorBlob (Format format, const juce::MemoryBlock& hostedState,
                                     const juce::MemoryBlock* replacement, juce::MemoryBlock* found = nullptr);
juce::MemoryBlock processorStateOf (juce::AudioPluginInstance& plugin, Format format);
// The plug-in's XML from its own state blob (root "VeltoFullState" or a bare "VeltoState").
std::unique_ptr<juce::XmlElement> processorXmlOf (const juce::MemoryBlock& blob);
// The parameter values in the plug-in's own state blob, by ID, in their own units.
std::map<juce::String, float> parameterValuesOf (const juce::MemoryBlock& blob);
// A host-side parameter's normalised value as the plug-in itself reports it in `pluginValues`
// (from parameterValuesOf). JUCE's VST3 wrapper does not tell the host the values that a program
// set through its program parameter, so the host's own copy can be stale. Empty when the plug-in
// reports no value for it.
std::optional<float> reportedValue (const juce::AudioProcessorParameter& parameter,
                                    const std::map<juce::String, float>& pluginValues);
// Hands the plug-in its own state blob the way a host restores a project; false when refused.
bool restoreProcessorState (juce::AudioPluginInstance& plugin, Format format, const juce::MemoryBlock& blob);

// A saved state in any of the forms it is kept in: the plug-in's own blob (as velto-render
// --save-state writes it, or as a VST3 host keeps it, with the wrapper's data after it), the same
// XML as text, or an LV2 state (a state.ttl, or the folder holding one). Returns the plug-in's
// blob, or an empty block and an error that says what was wrong.
juce::MemoryBlock readStateFile (const juce::File& file, juce::String& error);

// A new instance of the same format given `hostedState` the way a host restores a project, then
// prepared: it starts from the state alone, with no history from earlier processing. JUCE 7.0.5's
// LV2 host cannot reset a plug-in, so this is how a render through either format starts clean.
std::unique_ptr<juce::AudioPluginInstance> restoreInFreshInstance (Format format, const juce::File& location,
                                                                   double sampleRate, int blockSize, int numChannels,
                                                                   const juce::MemoryBlock& hostedState, juce::String& error);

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
