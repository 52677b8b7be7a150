#pragma once

// Bounds fixture: drives a stage through every supported sample rate, mono and stereo, random
// sub-blocks of 1..32 and random parameter jumps, with loud, silent and non-finite stretches, and
// checks what must hold whatever the settings: the output stays finite wherever the input was,
// nothing turns subnormal, and update() and process() never allocate.

#include <atomic>
#include <vector>
#include "processing/VoxModule.h"

namespace velto::test
{
struct ParamRange
{
    std::atomic<float>* value;
    float low, high;
};

void expectStageStaysBounded (VoxModule& stage, const std::vector<ParamRange>& params, long long seed = 1);
} // namespace velto::test
