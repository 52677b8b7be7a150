#pragma once

// Shared audio fixtures: signal makers, measurements on rendered audio, and drivers that run a
// single stage or the whole processor the way the host does.

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include "processing/VoxModule.h"

class VeltoAudioProcessor;

namespace velto::test
{
constexpr double pi = 3.14159265358979323846;

// ---- signals -----------------------------------------------------------------------------------
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f, double phase = 0.0);
std::vector<float> impulse (int numSamples, int at = 0, float amplitude = 1.0f);
std::vector<float> whiteNoise (int numSamples, float amplitude, juce::int64 seed = 1);
juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono, int numChannels);

// ---- measurements ------------------------------------------------------------------------------
double rms (const float* x, int n);
double rmsDb (const float* x, int n);
float peakAbs (const float* x, int n);
// Amplitude of the component at one frequency (single-bin DFT over the given span).
double toneAmplitude (const float* x, int n, double frequency, double sampleRate);
// Largest absolute difference between consecutive samples.
float largestStep (const float* x, int n);
// Index of the largest |x|.
int peakIndex (const float* x, int n);
bool allFinite (const juce::AudioBuffer<float>& b);
bool hasSubnormals (const juce::AudioBuffer<float>& b);

// ---- stage driver ------------------------------------------------------------------------------
// Runs a prepared stage the way the processor does: update() at every 32-sample grid point and
// process() on sub-blocks that never cross one. `before` runs before each update (parameter moves).
struct StageRunner
{
    VoxModule& stage;
    int gridPhase = 0;

    void run (juce::AudioBuffer<float>& buffer, int hostBlock = 32,
              const std::function<void (int samplePosition)>& beforeUpdate = {});
};

juce::dsp::ProcessSpec stageSpec (double sampleRate, int numChannels);

// Gain in dB of a stage at one frequency, from a steady sine after it settles.
double measureGainDb (VoxModule& stage, double frequency, double sampleRate, int numChannels = 1,
                      float amplitude = 0.1f, double seconds = 0.5);

// ---- processor driver --------------------------------------------------------------------------
std::unique_ptr<VeltoAudioProcessor> makeProcessor (int numChannels, double sampleRate, int maxBlock = 512);
void setParam (juce::AudioProcessor& p, const juce::String& id, float plainValue);
// Processes `buffer` in host blocks of the given sizes (cycling through the list).
void processInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, const std::vector<int>& blockSizes);
} // namespace velto::test
