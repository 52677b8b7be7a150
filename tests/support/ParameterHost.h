#pragma once

// A processor that is nothing but a parameter state: for tests that need real parameters (host
// gestures, attachments, listeners) with a layout of their own.

#include <juce_audio_processors/juce_audio_processors.h>

namespace velto::test
{
struct ParameterHost : juce::AudioProcessor
{
    explicit ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : apvts (*this, nullptr, "Host", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};
} // namespace velto::test
