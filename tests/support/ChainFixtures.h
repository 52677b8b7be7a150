#pragma once

// Whole-chain fixtures. Tests built on these take the processor's parameters and slots as lists,
// never naming a stage, so every stage of the chain (also one that joins it later) goes through
// them without edits: settings of all parameters at once, the block patterns hosts use, an
// input that misbehaves the way host audio does, and a renderer that plays host with automation.

#include <functional>
#include <string>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>

class VeltoAudioProcessor;

namespace velto::test
{
// ---- parameters --------------------------------------------------------------------------------
struct HostParameter
{
    enum class Kind
    {
        continuous,     // a float range: gains, frequencies, amounts, mixes
        choice,         // a list of items
        toggle,         // an on/off value that hosts see as continuous 0..1
        globalBypass    // the host's bypass
    };

    juce::RangedAudioParameter* param = nullptr;
    juce::String id;
    Kind kind = Kind::continuous;
    bool stageBypass = false;   // the toggle is the bypass value of one of the chain's slots
    std::atomic<float>* raw = nullptr;
};

// Every parameter the host sees, in host order.
std::vector<HostParameter> hostParameters (VeltoAudioProcessor&);

// Normalised values of every parameter, in host order.
using Setting = std::vector<float>;

Setting defaultSetting (VeltoAudioProcessor&);
// Every parameter drawn at random: continuous values anywhere (often at an end of the travel),
// choices any item, switches on or off, a stage bypassed one time in five and the global bypass
// engaged one time in ten.
Setting randomSetting (VeltoAudioProcessor&, juce::Random&);
// Every stage running and doing audible work: each continuous parameter at 65 % of its travel,
// each choice at its last item, no bypass; the remaining switches on or off as asked.
Setting engagedSetting (VeltoAudioProcessor&, bool switchesOn);
// Sets every parameter the way a host does (notifying listeners).
void applySetting (VeltoAudioProcessor&, const Setting&);

// The slot whose bypass the parameter drives, or -1.
int slotOfBypass (VeltoAudioProcessor&, const HostParameter&);

// ---- host block patterns -----------------------------------------------------------------------
struct BlockPattern
{
    std::string name;
    std::vector<int> sizes;   // taken in turn, round and round
};

// Single samples, 7, the grid's 32, 511, 4096, and a fixed random mix of 1..4096.
const std::vector<BlockPattern>& hostBlockPatterns();

// ---- input -------------------------------------------------------------------------------------
// Stretches of about 25 ms in turn: a voiced vowel, a square at the sanitiser's limit, silence,
// noise strewn with NaN and infinities, subnormal values, full-scale noise, a full-scale chirp to
// near Nyquist, a DC step, and single clicks. The right channel differs from the left.
juce::AudioBuffer<float> abusiveSignal (double sampleRate, int numChannels, int numSamples, juce::int64 seed = 1);

// Sung syllables: a 180 Hz voice with its harmonics, four syllables a second with breathy
// sibilant bursts between them, at about -18 dBFS RMS.
juce::AudioBuffer<float> voiceLikeSignal (double sampleRate, int numChannels, int numSamples, juce::int64 seed = 1);

// ---- host driver -------------------------------------------------------------------------------
// Processes a buffer the way a host does: in blocks taken in turn from a pattern, with events
// (parameter moves, resets, program changes) that run between blocks at exact sample positions.
// A block is split where an event falls inside it, as hosts with sample-accurate automation do.
struct HostRenderer
{
    struct Event
    {
        int position;
        std::function<void()> action;
    };

    juce::AudioProcessor& processor;
    std::vector<int> sizes;
    size_t nextSize = 0;

    void render (juce::AudioBuffer<float>& buffer, std::vector<Event> events = {});
    // Renders [start, end) of the buffer in host blocks.
    void renderSpan (juce::AudioBuffer<float>& buffer, int start, int end);
};

// ---- checks ------------------------------------------------------------------------------------
// Index of the first non-finite sample of any channel in [start, end), or -1.
int firstNonFinite (const juce::AudioBuffer<float>&, int start, int end);
// Index of the first subnormal sample of any channel in [start, end), or -1.
int firstSubnormal (const juce::AudioBuffer<float>&, int start, int end);
// Largest |x| of any channel in [start, end).
float largestMagnitude (const juce::AudioBuffer<float>&, int start, int end);

// Clears the caller's flush-to-zero and denormals-are-zero flags while alive, as a host that
// leaves them off does.
struct ScopedHostDenormalsOn
{
    ScopedHostDenormalsOn();
    ~ScopedHostDenormalsOn();
    unsigned int saved = 0;
};
} // namespace velto::test
