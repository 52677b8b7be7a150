#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "analysis/AdaptEngine.h"
#include "analysis/VoxAnalyzer.h"
#include "parameters/ParameterTable.h"
#include "processor/DisplayTap.h"
#include "processor/BypassCrossfade.h"
#include "processor/ModuleSlot.h"
#include "processor/StereoLevel.h"

namespace velto
{
// Value text of a continuous parameter in its unit.
juce::String formatParameterValue (ParamUnit unit, float value);
// "-0.0" and "+0" lose their sign.
juce::String stripSignOfZero (const juce::String& text);
} // namespace velto

class GateModule;
class DeEsserModule;
class LevelerModule;
class PunchModule;
class FXModule;
class OutputModule;
class MatchEQModule;

class VeltoAudioProcessor : public juce::AudioProcessor
{
public:
    VeltoAudioProcessor();
    ~VeltoAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Velto"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override { resetPending.store (true); }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParam; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState apvts;
    oruvan::StereoLevel inputLevel, outputLevel;
    // Written by program changes and restores on whatever thread the host uses, read by the editor.
    std::atomic<int> currentProgram { 0 };
    int abSlot = 0;
    juce::ValueTree abState[2];
    std::vector<std::unique_ptr<ModuleSlot>> slots;
    // Declared right after the slots so that it runs after the adaptation engine and the analyser
    // are gone: destroys the slots last to first.
    struct SlotTeardown
    {
        std::vector<std::unique_ptr<ModuleSlot>>& slots;
        ~SlotTeardown()
        {
            while (! slots.empty())
                slots.pop_back();
        }
    } slotTeardown { slots };
    int gridPhase = 0;
    VoxAnalyzer analyzer;
    AdaptEngine adaptEngine;
    DisplayTap outputTap, inputTap;

    // Raw bypass values the editor's reduction meters read.
    std::atomic<float>* gateBypass = nullptr;
    std::atomic<float>* deEsserBypass = nullptr;
    std::atomic<float>* levelerBypass = nullptr;
    std::atomic<float>* punchBypass = nullptr;

    // Stages the editor reads; owned by their slots.
    GateModule* gateStage = nullptr;
    DeEsserModule* deEsserStage = nullptr;
    LevelerModule* levelerStage = nullptr;
    PunchModule* punchStage = nullptr;
    FXModule* fxStage = nullptr;
    OutputModule* outputStage = nullptr;
    MatchEQModule* matchStage = nullptr;

    int getTotalLatency() const noexcept { return totalLatency; }

private:
    // Appends a stage to the chain and returns it (for the pointers the editor keeps).
    template <typename Stage>
    Stage* addStage (std::unique_ptr<Stage> stage, velto::Param bypassID)
    {
        auto* s = stage.get();
        slots.push_back (std::make_unique<ModuleSlot> (std::move (stage), raw (bypassID)));
        return s;
    }
    std::atomic<float>* raw (velto::Param id) const;
    void serveReset() noexcept;
    juce::ValueTree sanitisedParameterState (const juce::ValueTree& saved, bool fillMissingWithDefaults) const;
    bool globalBypassOn() const noexcept { return bypassParam != nullptr && bypassParam->get(); }
    void reportParametersToLv2Host();

    juce::AudioParameterBool* bypassParam = nullptr;
    std::atomic<bool> resetPending { false };
    // The host's bypass of the whole chain: the input delayed by the total latency, 5 ms linear.
    velto::BypassCrossfade globalBypass { velto::BypassCrossfade::Shape::linear, 0.001f };
    int totalLatency = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltoAudioProcessor)
};
