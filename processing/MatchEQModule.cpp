/*
 * Holds the match targets that the message thread shares with the stage, and turns them into the
 * gain and frequency of ten peak bands. MatchTargets keeps each band's values as atomics and bumps
 * a counter on every write or clear. forEachBandTarget reads the mode switch, the validity and the
 * amount once per pass. It then hands each band a clamped, scaled gain and its frequency, and
 * reset and update pass these on to the bands' own reset and update. process leaves the filtering
 * to processBands.
 */
#include "processing/MatchEQModule.h"

namespace
{
constexpr double rampSeconds = 0.12;
constexpr double bandQ = 1.8;
constexpr float lowestBand = 120.0f;
constexpr float bandSpan = 116.666664f;   // 14000 / 120
// Twice what the match computation ever writes: a corrupted target cannot design a wild section.
constexpr float largestGainDb = 24.0f;

// The default frequencies worked out once (the first use is the stage's construction): the stage
// looks them up for every band at every grid point.
struct DefaultFrequencies
{
    float hz[MatchEQModule::numBands];

    DefaultFrequencies() noexcept
    {
        for (int j = 0; j < MatchEQModule::numBands; ++j)
            hz[j] = MatchEQModule::defaultFrequency (j);
    }
};

const DefaultFrequencies& defaultFrequencies() noexcept
{
    static const DefaultFrequencies table;
    return table;
}
} // namespace

MatchEQModule::MatchTargets::MatchTargets() noexcept
{
    for (int j = 0; j < numBands; ++j)
    {
        freq[j].store (0.0f);
        gainDb[j].store (0.0f);
    }
    defaultFrequencies();
}

void MatchEQModule::MatchTargets::write (const float (&frequenciesHz)[numBands], const float (&gainsDb)[numBands]) noexcept
{
    for (int j = 0; j < numBands; ++j)
    {
        freq[j].store (frequenciesHz[j]);
        gainDb[j].store (gainsDb[j]);
    }
    valid.store (1);
    counter.fetch_add (1);
}

void MatchEQModule::MatchTargets::clear() noexcept
{
    for (auto& g : gainDb)
        g.store (0.0f);
    valid.store (0);
    counter.fetch_add (1);
}

float MatchEQModule::MatchTargets::frequencyOf (int band) const noexcept
{
    const float f = freq[band].load();
    // A zero, negative, infinite or NaN stored frequency falls back to the band's default; NaN
    // fails the first test, because NaN > 0 is false.
    return f > 0.0f && std::isfinite (f) ? f : defaultFrequencies().hz[band];
}

float MatchEQModule::defaultFrequency (int band) noexcept
{
    // Band j sits at 120 × span^(j/9), so band 0 is at 120 Hz and band 9 at about 14 kHz, each
    // band about 1.70 times the one below.
    return lowestBand * std::pow (bandSpan, (float) band / 9.0f);
}

MatchEQModule::MatchEQModule (const std::atomic<float>* amountPercent, const std::atomic<float>* modeChoice)
    : amount (amountPercent), mode (modeChoice)
{
    for (auto& band : bands)
        band = velto::EqBand (velto::EqBand::Shape::peak, bandQ);
}

template <typename Apply>
void MatchEQModule::forEachBandTarget (Apply&& apply) noexcept
{
    // Read once per call, so every band in one pass sees the same mode and validity.
    const bool active = velto::readSwitch (mode) && targets.isValid();
    const float amountPercent = velto::readParam (amount, 100.0f);
    for (int j = 0; j < numBands; ++j)
    {
        float g = 0.0f;
        if (active)
        {
            const float stored = targets.gainDb[j].load();
            // Clamp first, then scale: a stored 30 dB at amount 50 gives 24 × 50 × 0.01 = 12 dB,
            // and a NaN gives 0 dB.
            g = std::isfinite (stored) ? juce::jlimit (-largestGainDb, largestGainDb, stored) * amountPercent * 0.01f : 0.0f;
        }
        // Inactive bands still receive their frequency, so only their gain changes.
        apply (bands[j], g, targets.frequencyOf (j));
    }
}

void MatchEQModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    for (auto& band : bands)
        band.prepare (sampleRate, rampSeconds);
    reset();
}

void MatchEQModule::reset()
{
    forEachBandTarget ([] (velto::EqBand& band, float g, float f) { band.reset (g, f); });
}

void MatchEQModule::update()
{
    forEachBandTarget ([] (velto::EqBand& band, float g, float f) { band.update (g, f); });
}

void MatchEQModule::process (juce::AudioBuffer<float>& buffer)
{
    velto::processBands (bands, buffer);
}
