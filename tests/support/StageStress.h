#pragma once

// A bounds fixture for any stage: every supported rate, mono and stereo, host blocks of 1 to 32
// samples and odd sizes, random parameter moves and resets, loud noise, a burst of non-finite
// samples, then sound and a long silence. Failures are reported through gtest.

#include <functional>
#include "processing/VoxModule.h"

namespace velto::test
{
// `randomise` sets the stage's raw parameter values from the generator; it runs before some
// update() calls (and before some resets).
void stressStage (VoxModule& stage, const std::function<void (juce::Random&)>& randomise);
} // namespace velto::test
