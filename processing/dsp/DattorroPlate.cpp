#include "processing/dsp/DattorroPlate.h"
#include <algorithm>

namespace
{
// The rate the tank's lengths were tuned at.
constexpr double referenceRate = 29761.0;
constexpr int predelayLength = 600;
constexpr int diffuserLengths[4] = { 142, 107, 379, 277 };
constexpr float diffuserGains[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int modulatedLengths[2] = { 672, 908 };
constexpr float modulatedGain = 0.7f;
constexpr int tankDelayLengths[4] = { 4453, 3720, 4217, 3163 };
constexpr int tankAllpassLengths[2] = { 1800, 2656 };
constexpr float tankAllpassGain = 0.5f;
// Output taps at the reference rate, in the order the plate sums them.
constexpr int tapReferences[14] = { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };
// Excursion of the modulated allpasses at the reference rate, samples.
constexpr float referenceExcursion = 16.0f;
// 2 pi x 0.9 Hz
constexpr float lfoRadiansPerSecond = 5.6548667f;
// Room for the four-sample reads around a tap or a moving delay.
constexpr int guard = 4;
} // namespace

int DattorroPlate::scaledLength (int reference) const noexcept
{
    return std::max (1, (int) std::round ((float) reference * scale));
}

void DattorroPlate::prepare (double sampleRate)
{
    scale = (float) (sampleRate / referenceRate);

    predelay.resize (scaledLength (predelayLength));
    for (int i = 0; i < 4; ++i)
    {
        diffuser[i].delay = scaledLength (diffuserLengths[i]);
        diffuser[i].g = diffuserGains[i];
        diffuser[i].resize (diffuser[i].delay + guard);
    }

    excursion = referenceExcursion * scale;
    const int swing = (int) std::ceil (referenceExcursion * scale);
    for (int i = 0; i < 2; ++i)
    {
        nominal[i] = (float) scaledLength (modulatedLengths[i]);
        modulated[i].g = modulatedGain;
        modulated[i].resize (swing + scaledLength (modulatedLengths[i]) + guard);

        tankAllpass[i].delay = scaledLength (tankAllpassLengths[i]);
        tankAllpass[i].g = tankAllpassGain;
        tankAllpass[i].resize (tankAllpass[i].delay + guard);
    }
    for (int i = 0; i < 4; ++i)
        tankDelay[i].resize (scaledLength (tankDelayLengths[i]));

    for (int i = 0; i < 14; ++i)
        tap[i] = scaledLength (tapReferences[i]);

    lfoIncrement = (float) (lfoRadiansPerSecond / sampleRate);
    reset();
}

void DattorroPlate::reset() noexcept
{
    predelay.clear();
    for (auto& a : diffuser)
        a.clear();
    for (auto& a : modulated)
        a.clear();
    for (auto& d : tankDelay)
        d.clear();
    for (auto& a : tankAllpass)
        a.clear();
    dampState[0] = dampState[1] = 0.0f;
    rightLast = 0.0f;
    lfoPhase = 0.0f;
}
