#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include "analysis/VoxProfile.h"

// Turns mono audio into a VoxProfile. The audio thread keeps a 10-second capture ring of the
// signal after the input stage; a listening pass copies the newest 9 seconds out of it and wakes
// the "VoxAnalysis" thread, whose profile reaches the message thread through an async update.
// Reference files run the same analysis on their own thread, under the same buffer lock.
class VoxAnalyzer : public juce::Thread,
                    public juce::AsyncUpdater
{
public:
    static constexpr double ringSeconds = 10.0;
    static constexpr double captureSeconds = 9.0;
    static constexpr int fftOrder = 12;
    static constexpr int frameLength = 1 << fftOrder;   // 4096
    static constexpr int hopLength = frameLength / 2;

    VoxAnalyzer();
    ~VoxAnalyzer() override;

    // Sizes the ring (kept when the rate is unchanged) and the per-rate scratch, under bufferLock.
    void prepare (double newSampleRate);

    // Audio thread, after the input stage: appends the block's mono mix to the ring. Lock-free
    // and allocation-free; does nothing before the first prepare.
    void pushSamples (const juce::AudioBuffer<float>& buffer) noexcept;

    // Measures a mono passage. The caller holds bufferLock. Returns an invalid profile for a
    // passage that is too short, when the analyser is being destroyed, and when `abandoned`
    // (polled between frames and pitch windows) says the caller no longer wants the result.
    VoxProfile analyzeBuffer (const float* samples, int numSamples, double sampleRate,
                              const std::function<bool()>& abandoned = {});

    // Message thread, at the end of a listening pass: copies the newest 9 seconds of the ring
    // into `capture`, oldest first, under bufferLock.
    void captureLatest();
    // Message thread: asks the analysis thread to analyse `capture`, starting it on first use.
    void requestAnalysis();

    // The last profile of a live analysis (copied under resultLock).
    VoxProfile getLatest() const;

    void run() override;
    void handleAsyncUpdate() override;

    // Delivered on the message thread with the newest finished profile.
    std::function<void (const VoxProfile&)> onProfile;

    std::atomic<double> sampleRate { 44100.0 };

    // Capture ring: one writer (the audio thread). Samples are relaxed atomics so that the capture
    // copy may read them while the writer runs; on common hardware they cost a plain store.
    std::unique_ptr<std::atomic<float>[]> ring;
    std::atomic<int> writePos { 0 };
    int ringSize = 0;

    std::vector<float> capture;
    std::atomic<bool> analysisRequested { false };
    // Live analyses finished so far (for waiting on the thread without a message loop).
    std::atomic<int> completedAnalyses { 0 };

    juce::CriticalSection resultLock;
    juce::CriticalSection bufferLock;

private:
    void prepareScratch (double rate);

    // Analysis scratch, shared by the live and the reference analyses (hence bufferLock).
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window, fftBuffer, bandPower, frameRms, sanitised;
    double analysisRate = 44100.0;
    int yinWindow = 0, minLag = 0, maxLag = 0;
    std::vector<float> yinNorm, yinDiff, pitches;

    VoxProfile latest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxAnalyzer)
};
