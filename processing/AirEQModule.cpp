/*
 * Runs two biquad bands in series over the buffer: a high shelf whose gain and frequency come from
 * parameters, then a peak whose gain comes from a parameter at a fixed frequency. prepare gives
 * each band the sample rate and ramp length, and then reset snaps both bands to the current
 * parameter values. update hands new targets to the bands, and process applies both.
 */
#include "processing/AirEQModule.h"

namespace
{
constexpr double rampSeconds = 0.03;
constexpr double shelfQ = 0.7071;
constexpr double presenceQ = 1.1;
constexpr float presenceFrequency = 5000.0f;
constexpr float fallbackAirFrequency = 9000.0f;   // only for a stage built without its parameters
} // namespace

AirEQModule::AirEQModule (const std::atomic<float>* airGainDb, const std::atomic<float>* airFrequencyHz,
                          const std::atomic<float>* presenceGainDb)
    : airGain (airGainDb),
      airFrequency (airFrequencyHz),
      presenceGain (presenceGainDb),
      bands { { velto::EqBand::Shape::highShelf, shelfQ }, { velto::EqBand::Shape::peak, presenceQ } }
{
}

void AirEQModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    for (auto& band : bands)
        band.prepare (sampleRate, rampSeconds);
    // This must follow the bands' prepare, because reset designs coefficients from the sample rate
    // that prepare has just stored and clears the filter state.
    reset();
}

void AirEQModule::reset()
{
    bands[0].reset (velto::readParam (airGain), velto::readParam (airFrequency, fallbackAirFrequency));
    bands[1].reset (velto::readParam (presenceGain), presenceFrequency);
}

void AirEQModule::update()
{
    // The presence frequency never moves, so only its gain ramp can start a redesign.
    bands[0].update (velto::readParam (airGain), velto::readParam (airFrequency, fallbackAirFrequency));
    bands[1].update (velto::readParam (presenceGain), presenceFrequency);
}

void AirEQModule::process (juce::AudioBuffer<float>& buffer)
{
    velto::processBands (bands, buffer);
}
