#pragma once

#include "processing/CompressorStage.h"

// Chain position 6 ("OPTO"): a slow 3:1 leveler whose release blends a fast and a very slow
// recovery, so that long phrases settle without pumping between words.
class LevelerModule : public CompressorStage
{
public:
    LevelerModule (const std::atomic<float>* amountParam, const std::atomic<float>* mixParam);
};
