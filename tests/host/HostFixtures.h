/*
 * Gives host tests three shared helpers: loading the built plug-in of a format at a rate and block
 * size, setting a parameter from text in its own units, and filling a buffer with the same sine on
 * every channel. Failures are reported through gtest in the calling test.
 */
#pragma once

// Small pieces every host test uses: the built plug-in loaded, a parameter set in its own units,
// a sine.

#include <gtest/gtest.h>
#include "tools/HostedPlugin.h"

namespace velto::host::test
{
inline std::unique_ptr<juce::AudioPluginInstance> loadBuilt (Format format, double sampleRate = 48000.0, int block = 512)
{
    juce::String error;
    auto plugin = load (format, {}, sampleRate, block, error);
    // EXPECT, not ASSERT, because ASSERT only works in functions returning void; a null plug-in is
    // still returned, so callers follow with their own ASSERT_NE.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

inline void set (juce::AudioProcessor& plugin, const juce::String& id, const juce::String& value)
{
    auto* p = findParameter (plugin, id);
    // ASSERT here returns only from set, so the calling test goes on with the parameter unchanged.
    ASSERT_NE (p, nullptr) << id;
    const auto parsed = parseValue (*p, value);
    ASSERT_TRUE (parsed.error.isEmpty()) << id << ": " << parsed.error;
    p->setValueNotifyingHost (parsed.normalised);
}

inline juce::AudioBuffer<float> sineBuffer (int channels, double frequency, double sampleRate, int frames, float amplitude)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return b;
}
} // namespace velto::host::test
