#include "processing/PunchModule.h"

namespace
{
const CompressorStage::Character punch {
    0.06,           // amount ramp, s
    0.1, 40.0,      // detector attack / release, ms: catches the front of each syllable
    -7.4f, -0.2f,   // threshold from -7.4 dB at amount 0 to -27.4 dB at 100
    0.75f,          // 4:1
    3.0f,           // knee, dB
    -7.4f,          // make-up reference: the level that sits at the threshold at amount 0
    3.0, -0.029,    // reduction rises in 3 ms at amount 0, 0.1 ms at 100
    150.0,          // falls in 150 ms
    0.0,            // no slow smoother
    1.0f, 0.0f,
};
}

PunchModule::PunchModule (const std::atomic<float>* amountParam, const std::atomic<float>* mixParam)
    : CompressorStage (punch, amountParam, mixParam)
{
}
