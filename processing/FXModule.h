#pragma once

#include <atomic>
#include <vector>
#include "processing/dsp/DattorroPlate.h"
#include "processing/dsp/FDNRoom.h"
#include "processing/StageTools.h"
#include "processing/VoxModule.h"

// Chain position 10: a tempo-synced stereo delay with four styles and a send into a plate or a
// room reverb, both added to the untouched dry signal and ducked while the voice is loud.
class FXModule : public VoxModule
{
public:
    FXModule (const std::atomic<float>* delayAmount, const std::atomic<float>* delaySync,
              const std::atomic<float>* delayStyle, const std::atomic<float>* verbAmount,
              const std::atomic<float>* verbStyle, const std::atomic<float>* duck,
              const std::atomic<float>* mix);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    // Host tempo in BPM, written by the processor before every block (120 without a host tempo).
    std::atomic<double> hostBpm { 120.0 };
    // Ducking gain of the last processed sample, for the spectrum display.
    std::atomic<float> duckGain { 1.0f };

    // The rate the stage was prepared at (48 kHz before), readable from any thread.
    double getSampleRate() const noexcept { return preparedRate.load(); }

    // Inspection for tests.
    int getDelayLineSize() const noexcept { return (int) lines[0].size(); }
    int getActiveReverbStyle() const noexcept { return activeStyle; }
    bool isReverbIdle() const noexcept { return reverbIdle; }

private:
    enum class Engine { none, plate, room };
    template <int numChannels, Engine engine>
    void processSamples (float* const* channels, int numSamples) noexcept;
    // processSamples for at most one grid period with one read head (no new delay time gliding in).
    template <int numChannels, Engine engine>
    void processPiece (float* const* channels, int numSamples) noexcept;
    int currentDelayTarget() const noexcept;
    void setUpReverbStyle (int style) noexcept;

    const std::atomic<float>* delayAmountParam;
    const std::atomic<float>* delaySyncParam;
    const std::atomic<float>* delayStyleParam;
    const std::atomic<float>* verbAmountParam;
    const std::atomic<float>* verbStyleParam;
    const std::atomic<float>* duckParam;
    const std::atomic<float>* mixParam;

    bool prepared = false;
    double sampleRate = 48000.0;
    std::atomic<double> preparedRate { 48000.0 };

    // Delay
    std::vector<float> lines[2];
    int mask = 0, writeIndex = 0;
    int currentTime = 0, newTime = 0;
    velto::LinearRamp crossfade;
    velto::LinearRamp feedback, lowpassHz, wowDepth;
    velto::GridValue<double> lowpassCoefficient;
    float lowpassState[2] = { 0.0f, 0.0f };
    double lfoPhase = 0.0, lfoIncrement = 0.0;

    // Levels
    velto::LinearRamp delayLevel, verbLevel, duckAmount, mixLevel;

    // Reverb
    DattorroPlate plate;
    velto::FDNRoom room;
    int activeStyle = 0;
    velto::LinearRamp verbFade;
    bool reverbIdle = true;

    velto::PeakDetector duckDetector;
};
