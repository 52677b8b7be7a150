#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "analysis/MatchEngine.h"
#include "analysis/VoxAnalyzer.h"

class MatchEQModule;

enum class ListenState : int
{
    Idle = 0,
    Listening = 1,
    Analysing = 2,
    Adapted = 3
};

enum class ReferenceState : int
{
    None = 0,
    Analysing = 1,
    Loaded = 2,
    Failed = 3
};

// Sets the chain from the user's voice. A listening pass waits as long as the analyser's capture
// (9 seconds) while the processor fills the capture ring, hands the newest capture to the
// analyser, and glides sixteen of the seventeen managed parameters to the values the adapt rules
// (AdaptRules.h) derive from the profile (400 ms smoothstep, inside host change gestures); the
// seventeenth, "out_gain", only matching moves. Per managed parameter it keeps the value it set
// (the baseline) and the user's later change from it (the offset), which the next adaptation
// re-applies.
// It also loads reference files on a worker thread and moves the voice toward them (MATCH): the
// match equaliser's targets plus corrections of four parameters.
// Everything runs on the message thread except parameterChanged() and the reference loader.
class AdaptEngine : public juce::Timer,
                    public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numManaged = 17;
    static const char* const managedIds[numManaged];

    // A pass listens exactly as long as the analyser captures, so the capture is all new voice.
    static constexpr double listenSeconds = VoxAnalyzer::captureSeconds;
    static constexpr juce::uint32 glideMs = 400;
    static constexpr int listenTimerHz = 30;
    static constexpr int glideTimerHz = 60;

    struct Managed
    {
        const char* id = nullptr;
        juce::RangedAudioParameter* param = nullptr;
        std::atomic<float> baseline { 0.0f };   // the value the last adaptation set, real units
        std::atomic<float> offset { 0.0f };     // the user's change from the baseline
        std::atomic<bool> hasBaseline { false };
        std::atomic<bool> gliding { false };    // a glide runs and holds the change gesture
        float from = 0.0f, to = 0.0f;
    };

    AdaptEngine (juce::AudioProcessorValueTreeState&, VoxAnalyzer&);
    ~AdaptEngine() override;

    // The LISTEN button. Ignored while listening or analysing.
    void startListening();

    // Starts glides to the given real-unit values. With setBaseline, each value becomes the
    // record's baseline and its offset is added on top.
    void animateTo (const std::vector<std::pair<const char*, float>>& targets, bool setBaseline);

    // Ends every running glide where it stands (closing its gesture). For anything that replaces
    // parameter values wholesale, so that no glide overwrites them on a later tick.
    void cancelGlides();

    // The analyser's profile callback.
    void adaptToProfile (const VoxProfile&);

    // Message thread. Reads and analyses the file on a worker thread; the result arrives through
    // the message loop. A newer load, a clear or a restored state supersedes a running load: it
    // stops early and its result is dropped.
    void loadReference (const juce::File& file);
    // Message thread. Forgets the reference and silences the match equaliser; parameters that an
    // earlier match moved stay where they are.
    void clearReference();
    // Message thread. Writes the match of the current voice and reference profiles into the match
    // equaliser and glides the four corrected parameters by the change of their deltas.
    void applyMatch();

    // The "AdaptState" element of the saved state: both profiles, the reference path, the last
    // match deltas, and the baselines and offsets of the managed parameters that have a baseline.
    // Any thread: LV2 hosts save on their own thread.
    juce::ValueTree saveState() const;
    // Restores a saved "AdaptState" (any thread): profiles, path, deltas, baselines and offsets,
    // the listening and reference states, and the match targets recomputed from the two profiles.
    // Moves no parameter and starts no glide: the saved parameter values hold the applied match.
    // A load in flight loses to the restored state. The state is outside input: a non-finite
    // value never gets in.
    void restoreState (const juce::ValueTree& adapt);

    // The last reference file's full path (empty when none). Copied under profileLock: a state
    // save or restore may run on the host's thread.
    juce::String getReferencePath() const;
    // The reference file, only when the path names a regular file (a restored path is just a
    // name: it may point anywhere by now).
    juce::File getReferenceFile() const;

    void timerCallback() override;
    // Any thread, also the audio thread: touches only atomics of one record.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    Managed* findManaged (const char* id) const noexcept;

    // Not assigned by the plug-in; every call site tests it.
    std::function<void()> onChange;
    // The millisecond clock (the framework's 32-bit counter); tests put their own here.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    juce::AudioProcessorValueTreeState& apvts;
    VoxAnalyzer& analyzer;
    std::vector<std::unique_ptr<Managed>> managed;

    std::atomic<ListenState> state { ListenState::Idle };
    std::atomic<bool> noVoiceHeard { false };
    std::atomic<juce::uint32> listenStartMs { 0 };
    juce::uint32 glideStartMs = 0;
    // Atomic because a state restore cancels glides from whatever thread the host restores on.
    std::atomic<bool> gliding { false };

    // The last valid voice profile, guarded by profileLock.
    VoxProfile voice;
    juce::CriticalSection profileLock;

    // The worker of the latest reference load; joined before the next one and on destruction.
    std::thread loader;
    // The match-EQ stage whose targets matching writes; null until the processor hands it over.
    MatchEQModule* matchEq = nullptr;
    // The last reference profile (the default profile when none), guarded by profileLock.
    VoxProfile reference;
    std::atomic<ReferenceState> refState { ReferenceState::None };
    std::atomic<bool> refLooksLikeFullMix { false };
    // The corrections the last match applied, so that the next one replaces them instead of adding.
    // Atomics: a state save or restore may run on the host's thread.
    std::atomic<float> matchLev { 0.0f }, matchDs { 0.0f }, matchAir { 0.0f }, matchOut { 0.0f };
    // Tags each load; a result from an older one is dropped. Changed under profileLock.
    std::atomic<int> loadGeneration { 0 };

private:
    // The result of load `generation`, on the message thread.
    void referenceAnalysed (int generation, const VoxProfile& profile);
    // With profileLock held: writes the match targets and returns the four corrections to glide
    // (empty when there is nothing to match).
    std::vector<std::pair<const char*, float>> matchLocked();

    std::atomic<float>* inGainRaw = nullptr;
    std::atomic<float>* modeRaw = nullptr;
    // Guarded by profileLock.
    juce::String refPath;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AdaptEngine)
    JUCE_DECLARE_NON_COPYABLE (AdaptEngine)
};
