#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// One stage of the vocal chain. The processor prepares every stage with a maximum block of 32
// samples, calls update() at each point of the 32-sample control grid and then process() on
// sub-blocks that add up to 32 samples between two updates. A stage never reads parameters in
// process(), never allocates, locks or waits outside prepare().
class VoxModule
{
public:
    virtual ~VoxModule() = default;

    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void update() = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void reset() = 0;
    virtual int getLatencySamples() const { return 0; }
    // The latency the stage will have once prepared at this rate; hosts may ask before preparing.
    // Stages whose latency depends on the rate override it.
    virtual int getLatencySamplesAt (double /*sampleRate*/) const { return getLatencySamples(); }
};
