/*
 * Puts one stage between its delayed dry input and the bypass crossfade. The stage runs in place
 * on the block, and the result is blended with the aligned copy of its input.
 */
#include "processor/ModuleSlot.h"

namespace
{
constexpr double fadeSeconds = 0.01;
} // namespace

void ModuleSlot::prepare (double sampleRate)
{
    velto::BypassCrossfade::prepare (module->getLatencySamples(), sampleRate, fadeSeconds);
}

void ModuleSlot::resetState() noexcept
{
    reset (isBypassed());
}

void ModuleSlot::process (juce::AudioBuffer<float>& block) noexcept
{
    const bool bypassed = isBypassed();
    const int n = block.getNumSamples();
    const int numCh = std::min (2, block.getNumChannels());

    // Stack buffers sized for the view of at most 32 samples and two channels that process is
    // given.
    float dry[2][32];
    float* dryPointers[2] = { dry[0], dry[1] };
    for (int ch = 0; ch < numCh; ++ch)
        std::copy (block.getReadPointer (ch), block.getReadPointer (ch) + n, dry[ch]);
    // The copy is taken before module->process overwrites the block.
    alignDry (dryPointers, numCh, n);

    module->process (block);

    mix (block.getArrayOfWritePointers(), dryPointers, numCh, n, bypassed);
}
