#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "analysis/VoxAnalyzer.h"

class MatchEQModule;

enum class ListenState : int
{
    Idle = 0,
    Listening = 1,
    Analysing = 2,
    Adapted = 3
};

// Sets the chain from the user's voice. A listening pass waits 9 seconds while the processor
// fills the capture ring, hands the newest 9 seconds to the analyser, and glides sixteen
// parameters to the values the adapt rules derive from the profile (400 ms smoothstep, inside
// host change gestures). Per managed parameter it keeps the value it set (the baseline) and the
// user's later change from it (the offset), which the next adaptation re-applies.
// Everything runs on the message thread except parameterChanged().
class AdaptEngine : public juce::Timer,
                    public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numManaged = 17;
    static const char* const managedIds[numManaged];

    static constexpr double listenSeconds = 9.0;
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
    bool gliding = false;

    // The last valid voice profile, guarded by profileLock.
    VoxProfile voice;
    juce::CriticalSection profileLock;

    // The match-EQ stage whose targets matching writes; null until the processor hands it over.
    MatchEQModule* matchEq = nullptr;

private:
    std::atomic<float>* inGainRaw = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AdaptEngine)
    JUCE_DECLARE_NON_COPYABLE (AdaptEngine)
};
