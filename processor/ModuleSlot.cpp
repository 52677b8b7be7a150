#include "processor/ModuleSlot.h"

void ModuleSlot::prepare (double sampleRate)
{
    const auto latency = (size_t) std::max (0, module->getLatencySamples());
    for (auto& line : dryDelay)
        line.assign (latency, 0.0f);
    step = (float) (1.0 / (0.01 * sampleRate));
}

void ModuleSlot::resetState() noexcept
{
    for (auto& line : dryDelay)
        std::fill (line.begin(), line.end(), 0.0f);
    delayIndex = 0;
    gain = isBypassed() ? 0.0f : 1.0f;
}

void ModuleSlot::process (juce::AudioBuffer<float>& block) noexcept
{
    const bool bypassed = isBypassed();
    const int n = block.getNumSamples();
    const int numCh = std::min (2, block.getNumChannels());

    float dry[2][32];
    for (int ch = 0; ch < numCh; ++ch)
        std::copy (block.getReadPointer (ch), block.getReadPointer (ch) + n, dry[ch]);

    const int latency = (int) dryDelay[0].size();
    if (latency > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < numCh; ++ch)
                std::swap (dry[ch][i], dryDelay[ch][(size_t) delayIndex]);
            if (++delayIndex >= latency)
                delayIndex = 0;
        }
    }

    module->process (block);

    if ((gain == 1.0f && ! bypassed) || n == 0)
        return;

    const float target = bypassed ? 0.0f : 1.0f;
    auto* const* out = block.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        gain = target > gain ? std::min (gain + step, target) : std::max (gain - step, target);
        const float w = gain * gain * (3.0f - 2.0f * gain);
        if (w == 1.0f)
            continue;
        for (int ch = 0; ch < numCh; ++ch)
            out[ch][i] = dry[ch][i] + (out[ch][i] - dry[ch][i]) * w;
    }
}
