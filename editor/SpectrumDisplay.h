#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "toolkit/ui/Clock.h"
#include "analysis/VoxProfile.h"
#include "processing/MatchEQModule.h"

class VeltoAudioProcessor;
class VoxAnalyzer;
struct DisplayTap;

namespace velto
{
// i mod n in 0..n-1 for any sign of i: ring reads step back from an index that may be near 0,
// where the built-in % would give a negative slot.
constexpr int wrapIndex (int i, int n) noexcept { return ((i % n) + n) % n; }

// The analyser plate's coordinate mappings (w, h: the view's size in pixels).
namespace spectrum
{
constexpr int numBands = 96;
constexpr int numCurvePoints = 480;
constexpr int trailLength = 14;
constexpr int tapSamples = 4096;

float xOfFrequency (float f, float w) noexcept;
int curveIndexOf (float f) noexcept;
float yOfLevel (float db, float h) noexcept;      // analyser scale: 0 dB at the top, -80 at the bottom
float yOfEqGain (float db, float h) noexcept;     // equaliser scale: 0 dB at 0.32 h, 12 dB per 0.32 h
float bandOfFrequency (float f) noexcept;          // the analyser band (0..95) that holds f

// Painting helpers, pure so that their rules can be checked one by one.
// How many echo frames the FX trails show (n + 2, or 0 when none are drawn).
int trailFrames (float delayAmt, float verbAmt, float mix, float fxBypass) noexcept;
// The input fill's colour for a smoothed saturation amount.
juce::Colour saturationTint (float satSmoothed) noexcept;
// "THRESH -23.0 dB" for the leveler threshold at a "lev_amount".
juce::String thresholdText (float levAmount);
// A dB reading with one decimal, a sign when asked, and no sign on a zero.
juce::String decibelText (float db, bool plusSign);
// Top-left corner of a dot's value label, kept inside the view.
juce::Point<float> labelOrigin (float dotX, float dotY, float w, float h) noexcept;
// A dot's alpha: faint when its stage is bypassed (also while hovered), full when open or active.
float dotAlpha (bool bypassed, bool open, bool active) noexcept;
} // namespace spectrum
} // namespace velto

// The analyser plate's main view: input and output spectra from the processor's display taps,
// the equaliser and match curves, and six dots that drag the equaliser bands. Reads published
// atomics on a 30 Hz message-thread timer and never waits on the audio thread.
class SpectrumDisplay : public juce::Component,
                        public juce::Timer
{
public:
    struct Dot
    {
        juce::String label;
        juce::RangedAudioParameter* freqParam = nullptr;
        juce::RangedAudioParameter* gainParam = nullptr;
        float fixedFreq = 0.0f;
        juce::Colour colour;
        std::atomic<float>* bypassValue = nullptr;
        int stage = 0;
    };

    enum Curve { total, highPass, mud, nasal, harsh, presence, air, numCurves };
    static constexpr int numCurveParams = 18;
    static const char* const curveParamIds[numCurveParams];

    SpectrumDisplay (VoxAnalyzer&, const DisplayTap& inputTap, const DisplayTap& outputTap, juce::AudioProcessorValueTreeState&);
    explicit SpectrumDisplay (VeltoAudioProcessor&);
    ~SpectrumDisplay() override;

    // Feeds the editor assigns (message thread).
    std::function<float()> duckFeed;
    std::function<float()> deEssFeed;
    std::function<VoxProfile()> referenceFeed;
    std::function<bool (int stage)> isOpenSection;
    MatchEQModule* matchStage = nullptr;
    // The millisecond clock (the framework's 32-bit counter); tests put their own here.
    oruvan::ui::MillisecondClock clock = oruvan::ui::systemMillisecondClock();

    void updateSpectrum (const float* samples, std::array<float, velto::spectrum::numBands>& bands);
    juce::Path makeCurvePath (const std::array<float, velto::spectrum::numBands>& bands, float w, float h, bool closed) const;
    int dotAt (juce::Point<float> p) const;
    juce::Point<float> dotPosition (int index) const;
    float dotFrequency (int index) const;

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // State the tests read.
    std::array<float, velto::spectrum::numBands> inputSpectrum, outputSpectrum;
    std::array<std::array<float, velto::spectrum::numCurvePoints>, numCurves> curves {};
    std::array<std::array<float, velto::spectrum::numBands>, velto::spectrum::trailLength> trailHistory {};
    int trailIndex = 0;
    std::array<float, velto::spectrum::tapSamples> timeBuffer {};
    bool matchCurveActive = false;
    int curveComputations = 0;

    float duckSmoothed = 1.0f, satSmoothed = 0.0f, lastLevAmount = -1.0f;
    juce::uint32 threshChangedMs = 0;
    float threshAlpha = 0.0f, inPeakHoldDb = -80.0f, deEssHoldDb = 0.0f, noSignal = 0.0f;
    juce::uint32 lastSignalMs = 0;

    std::vector<Dot> dots;
    int hoverIndex = -1, dragIndex = -1;
    float dragStartGain = 0.0f, dragStartY = 0.0f;

    // Copies the newest 4096 samples of a tap, oldest first.
    static void copyNewest (const DisplayTap& tap, float* destination) noexcept;

private:
    void computeCurves();
    float live (const std::atomic<float>* value) const noexcept { return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f; }

    VoxAnalyzer& analyzer;
    const DisplayTap& inputTap;
    const DisplayTap& outputTap;
    std::array<std::atomic<float>*, numCurveParams> curveParams {};
    std::array<float, numCurveParams> curveCache {};
    int lastMatchCounter = -1;

    // Values the painting reads live.
    std::atomic<float>* satDrive = nullptr;
    std::atomic<float>* satBypass = nullptr;
    std::atomic<float>* airBypass = nullptr;
    std::atomic<float>* fxVerbAmt = nullptr;
    std::atomic<float>* fxDelayAmt = nullptr;
    std::atomic<float>* fxMix = nullptr;
    std::atomic<float>* fxBypass = nullptr;
    std::atomic<float>* levAmount = nullptr;
    std::atomic<float>* dsFreq = nullptr;
    std::atomic<float>* dsBypass = nullptr;

    juce::dsp::FFT fft { 12 };
    std::vector<float> fftBuffer, window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
