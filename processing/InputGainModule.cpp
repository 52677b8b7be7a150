/*
 * Turns the trim parameter from dB into a linear gain that glides over 50 ms: prepare sizes the
 * ramp and calls reset, which jumps straight to the value; update only sets a new target, and
 * process applies the ramp.
 */
#include "processing/InputGainModule.h"

namespace
{
constexpr double rampSeconds = 0.05;
}

void InputGainModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.reset (velto::rampSteps (rampSeconds, spec.sampleRate));
    reset();
}

void InputGainModule::reset()
{
    gain.setCurrentAndTargetValue (velto::dbToGain (velto::readParam (gainDb)));
}

void InputGainModule::update()
{
    gain.setTargetValue (velto::dbToGain (velto::readParam (gainDb)));
}

void InputGainModule::process (juce::AudioBuffer<float>& buffer)
{
    gain.applyGain (buffer, buffer.getNumSamples());
}
