#pragma once

#include <cstdint>
#include "processing/ParameterReads.h"
#include "processing/dsp/EqBand.h"
#include "processing/VoxModule.h"

// Chain position 4: ten peaks that move the voice toward a reference. The band targets come from
// the match computation on the message thread through `targets`; the stage applies them, scaled by
// "match_amount", only in MATCH mode and only while the targets are valid, else every band glides
// to 0 dB.
class MatchEQModule : public VoxModule
{
public:
    static constexpr int numBands = 10;

    // The match result as the stage and the spectrum display see it. Written on the message thread
    // element by element (no lock); the stage reads it at its grid points and may see a band's new
    // frequency with its old gain for one period, which the 120 ms glide hides.
    struct MatchTargets
    {
        MatchTargets() noexcept;

        // A valid match: per band the centre frequency (Hz; not above 0 for the band's default)
        // and the gain at full "match_amount" (dB); then valid, then the change counter.
        void write (const float (&frequenciesHz)[numBands], const float (&gainsDb)[numBands]) noexcept;
        // No usable reference: every gain to 0 dB and not valid; the frequencies stay.
        void clear() noexcept;

        bool isValid() const noexcept { return valid.load() == 1; }
        int changeCount() const noexcept { return counter.load(); }
        // The frequency band j runs at: its stored frequency, or the default when that is not above 0.
        float frequencyOf (int band) const noexcept;

        std::atomic<float> freq[numBands];
        std::atomic<float> gainDb[numBands];
        std::atomic<std::uint8_t> valid { 0 };
        std::atomic<int> counter { 0 };
    };

    // 120 Hz to 14 kHz in equal ratios, in single precision.
    static float defaultFrequency (int band) noexcept;

    MatchEQModule (const std::atomic<float>* amountPercent, const std::atomic<float>* modeChoice);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void update() override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    const velto::EqBand& getBand (int index) const noexcept { return bands[index]; }

    MatchTargets targets;

private:
    // Hands each band the gain and frequency it should run at now.
    template <typename Apply>
    void forEachBandTarget (Apply&& apply) noexcept;

    const std::atomic<float>* amount;
    const std::atomic<float>* mode;
    velto::EqBand bands[numBands];
    double sampleRate = 48000.0;
};
