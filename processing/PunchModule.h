#pragma once

#include "processing/CompressorStage.h"

// Chain position 5 ("FET"): a fast 4:1 compressor whose attack gets harder as the amount rises.
class PunchModule : public CompressorStage
{
public:
    PunchModule (const std::atomic<float>* amountParam, const std::atomic<float>* mixParam);
};
