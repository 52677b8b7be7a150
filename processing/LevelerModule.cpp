#include "processing/LevelerModule.h"

namespace
{
const CompressorStage::Character leveler {
    0.08,              // amount ramp, s
    10.0, 80.0,        // detector attack / release, ms
    -6.0f, -0.34f,     // threshold from -6 dB at amount 0 to -40 dB at 100
    0.6666666f,        // 3:1
    8.0f,              // wide knee, dB
    -12.6f,            // make-up reference: no make-up at amount 0
    10.0, 0.0,         // both smoothers rise in 10 ms
    60.0,              // the fast one falls in 60 ms
    1200.0,            // the slow one in 1.2 s
    0.6f, 0.39999998f, // 0.39999998 is 1 - 0.6 in single precision: the weights sum to 1 exactly
};
}

LevelerModule::LevelerModule (const std::atomic<float>* amountParam, const std::atomic<float>* mixParam)
    : CompressorStage (leveler, amountParam, mixParam)
{
}
