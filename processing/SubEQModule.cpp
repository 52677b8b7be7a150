/*
 * Builds three peak bands (mud, nasal, harsh) with fixed Q values, each band's gain being its own
 * gain parameter scaled by the amount percent. prepare hands every band the sample rate and ramp
 * time, then reset sets them from the current parameter reads; update passes fresh reads at each
 * grid point, and process only runs the buffer through the bands.
 */
#include "processing/SubEQModule.h"

namespace
{
constexpr double rampSeconds = 0.03;
constexpr double mudQ = 1.0, nasalQ = 1.6, harshQ = 0.9;
// Used only by a stage built without its parameters (tests).
constexpr float fallbackFrequencies[SubEQModule::numBands] = { 300.0f, 1000.0f, 3200.0f };
} // namespace

SubEQModule::SubEQModule (const std::atomic<float>* amountPercent, BandParams mud, BandParams nasal, BandParams harsh)
    : amount (amountPercent),
      params { mud, nasal, harsh },
      bands { { velto::EqBand::Shape::peak, mudQ }, { velto::EqBand::Shape::peak, nasalQ }, { velto::EqBand::Shape::peak, harshQ } }
{
}

float SubEQModule::bandGainDb (int index) const noexcept
{
    // Without an amount parameter the scale is 100 %, so the band's gain passes unchanged; a -6 dB
    // band at amount 50 gives -3 dB.
    return velto::readParam (params[index].gainDb) * velto::readParam (amount, 100.0f) * 0.01f;
}

float SubEQModule::bandFrequency (int index) const noexcept
{
    // Only a stage built without the frequency parameter sees the fixed fallback for that band.
    return velto::readParam (params[index].frequencyHz, fallbackFrequencies[index]);
}

void SubEQModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    for (auto& band : bands)
        band.prepare (sampleRate, rampSeconds);
    reset();
}

void SubEQModule::reset()
{
    for (int b = 0; b < numBands; ++b)
        bands[b].reset (bandGainDb (b), bandFrequency (b));
}

void SubEQModule::update()
{
    for (int b = 0; b < numBands; ++b)
        bands[b].update (bandGainDb (b), bandFrequency (b));
}

void SubEQModule::process (juce::AudioBuffer<float>& buffer)
{
    velto::processBands (bands, buffer);
}
