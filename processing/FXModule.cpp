#include "processing/FXModule.h"
#include "processing/dsp/FastSine.h"
#include "processing/FXStyles.h"

namespace
{
using namespace velto::fxstyles;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Longest delay: "1/4" at the slowest tempo (3 s), plus wow and the interpolator's reach.
constexpr double longestDelaySeconds = 3.0;
constexpr double delayHeadroom = 1.02;
constexpr int interpolatorGuard = 8;
constexpr double levelRampSeconds = 0.03;
constexpr double delayStyleRampSeconds = 0.05;
constexpr double wowHz = 0.7;
constexpr double duckAttackMs = 5.0, duckReleaseMs = 250.0;
// Wet levels at 100 %.
constexpr float delayLevelAtFull = 0.6f, verbLevelAtFull = 0.7f;
// Ducking starts at -45 dB and is complete at -20 dB.
constexpr float duckFloorDb = -45.0f, duckRangeDb = 25.0f;
// Envelopes safely outside -45..-20 dB, where the curve is flat and needs no logarithm.
constexpr float duckFlatBelow = 0.0056f, duckFlatAbove = 0.1001f;
// The reference rate of the plate, for its damping pole.
constexpr double plateReferenceRate = 29761.0;

// Position on the ducking curve, 0 (no ducking) to 1 (effects silenced), for the envelope.
float duckPosition (double envelope) noexcept
{
    const auto e = (float) envelope;
    if (! (e > duckFlatBelow))
        return 0.0f;
    if (e >= duckFlatAbove)
        return 1.0f;
    const float levelDb = std::max (-90.0f, 20.0f * std::log10 (e));
    return std::clamp ((levelDb - duckFloorDb) / duckRangeDb, 0.0f, 1.0f);
}
// Reads a line `delay` samples behind the write position by third-order Lagrange interpolation
// through the samples one newer and two older than the whole delay.
inline float readDelay (const float* x, int writeIndex, int mask, double delay) noexcept
{
    const int whole = (int) delay;
    const float d = (float) (delay - whole);
    const float a0 = x[(writeIndex - whole) & mask];
    if (d == 0.0f)
        return a0;
    const float newer = x[(writeIndex - whole + 1) & mask];
    const float a1 = x[(writeIndex - whole - 1) & mask];
    const float a2 = x[(writeIndex - whole - 2) & mask];
    const float dPlus1 = d + 1.0f, dMinus1 = d - 1.0f, dMinus2 = d - 2.0f;
    return newer * (-d * dMinus1 * dMinus2 * (1.0f / 6.0f))
         + a0 * (dPlus1 * dMinus1 * dMinus2 * 0.5f)
         + a1 * (-dPlus1 * d * dMinus2 * 0.5f)
         + a2 * (dPlus1 * d * dMinus1 * (1.0f / 6.0f));
}
} // namespace

FXModule::FXModule (const std::atomic<float>* delayAmount, const std::atomic<float>* delaySync,
                    const std::atomic<float>* delayStyle, const std::atomic<float>* verbAmount,
                    const std::atomic<float>* verbStyle, const std::atomic<float>* duck,
                    const std::atomic<float>* mix)
    : delayAmountParam (delayAmount), delaySyncParam (delaySync), delayStyleParam (delayStyle),
      verbAmountParam (verbAmount), verbStyleParam (verbStyle), duckParam (duck), mixParam (mix)
{
}

void FXModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedRate.store (sampleRate);

    const int size = juce::nextPowerOfTwo ((int) std::ceil (longestDelaySeconds * delayHeadroom * sampleRate) + interpolatorGuard);
    for (auto& line : lines)
        line.assign ((size_t) size, 0.0f);
    mask = size - 1;

    plate.prepare (sampleRate);
    room.prepare (sampleRate);

    duckDetector.setTimes (duckAttackMs, duckReleaseMs, sampleRate);
    lfoIncrement = twoPi * wowHz / sampleRate;

    const int levelSteps = velto::rampSteps (levelRampSeconds, sampleRate);
    for (auto* r : { &delayLevel, &verbLevel, &duckAmount, &mixLevel, &crossfade, &verbFade })
        r->reset (levelSteps);
    const int styleSteps = velto::rampSteps (delayStyleRampSeconds, sampleRate);
    for (auto* r : { &feedback, &lowpassHz, &wowDepth })
        r->reset (styleSteps);

    prepared = true;
    reset();
}

int FXModule::currentDelayTarget() const noexcept
{
    const int sync = choiceIndex (velto::readParam (delaySyncParam, 2.0f), numSyncs);
    return delaySamples (hostBpm.load(), syncBeats[sync], sampleRate);
}

void FXModule::setUpReverbStyle (int style) noexcept
{
    if (reverbIsPlate[style])
    {
        plate.reset();
        plate.decay = plateDecay (reverbSize[style]);
        plate.damping = (float) std::pow (reverbDamping[style], plateReferenceRate / sampleRate);
    }
    else
    {
        room.reset();
        room.size = (float) reverbSize[style];
        room.damping = (float) reverbDamping[style];
        room.update();
    }
}

void FXModule::reset()
{
    duckGain.store (1.0f);
    if (! prepared)
        return;

    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;

    currentTime = newTime = currentDelayTarget();
    crossfade.setCurrentAndTargetValue (0.0f);
    lowpassState[0] = lowpassState[1] = 0.0f;
    lfoPhase = 0.0;

    const int delayStyle = choiceIndex (velto::readParam (delayStyleParam, 1.0f), numDelayStyles);
    feedback.setCurrentAndTargetValue ((float) delayFeedback[delayStyle]);
    lowpassHz.setCurrentAndTargetValue ((float) delayLowpassHz[delayStyle]);
    wowDepth.setCurrentAndTargetValue ((float) delayWowDepth[delayStyle]);
    lowpassCoefficient.snap (std::exp (-twoPi * lowpassHz.getCurrentValue() / sampleRate));

    activeStyle = choiceIndex (velto::readParam (verbStyleParam), numReverbStyles);
    setUpReverbStyle (activeStyle);

    delayLevel.setCurrentAndTargetValue (delayLevelAtFull * 0.01f * velto::readParam (delayAmountParam));
    verbLevel.setCurrentAndTargetValue (verbLevelAtFull * 0.01f * velto::readParam (verbAmountParam));
    duckAmount.setCurrentAndTargetValue (0.01f * velto::readParam (duckParam, 50.0f));
    mixLevel.setCurrentAndTargetValue (0.01f * velto::readParam (mixParam, 100.0f));
    reverbIdle = verbLevel.getCurrentValue() == 0.0f;
    verbFade.setCurrentAndTargetValue (reverbIdle ? 0.0f : 1.0f);

    duckDetector.reset();
}

void FXModule::update()
{
    if (! prepared)
        return;

    // Levels and the delay style's character.
    delayLevel.setTargetValue (delayLevelAtFull * 0.01f * velto::readParam (delayAmountParam));
    verbLevel.setTargetValue (verbLevelAtFull * 0.01f * velto::readParam (verbAmountParam));
    duckAmount.setTargetValue (0.01f * velto::readParam (duckParam, 50.0f));
    mixLevel.setTargetValue (0.01f * velto::readParam (mixParam, 100.0f));
    const int delayStyle = choiceIndex (velto::readParam (delayStyleParam, 1.0f), numDelayStyles);
    feedback.setTargetValue ((float) delayFeedback[delayStyle]);
    lowpassHz.setTargetValue ((float) delayLowpassHz[delayStyle]);
    wowDepth.setTargetValue ((float) delayWowDepth[delayStyle]);

    lowpassCoefficient.retarget (std::exp (-twoPi * lowpassHz.skip (velto::controlGrid) / sampleRate));

    // A new delay time glides in as a crossfade between two read heads; a change that arrives
    // while one runs waits for it to end.
    if (! crossfade.isSmoothing())
    {
        currentTime = newTime;
        crossfade.setCurrentAndTargetValue (0.0f);
        const int target = currentDelayTarget();
        if (target != currentTime)
        {
            newTime = target;
            crossfade.setTargetValue (1.0f);
        }
    }

    // Reverb style: fade out, switch to the cleared new engine, fade in. While the reverb is idle
    // its engine is already clear and silent, so a new style is taken at once.
    const int style = choiceIndex (velto::readParam (verbStyleParam), numReverbStyles);
    if (reverbIdle && style != activeStyle)
    {
        activeStyle = style;
        setUpReverbStyle (activeStyle);
    }
    if (! verbFade.isSmoothing())
    {
        if (style != activeStyle && verbFade.getCurrentValue() > 0.0f)
        {
            verbFade.setTargetValue (0.0f);
        }
        else
        {
            if (style != activeStyle)
            {
                activeStyle = style;
                setUpReverbStyle (activeStyle);
            }
            verbFade.setTargetValue (1.0f);
        }
    }

    // Once the reverb level rests at 0 the engine is cleared once and then left alone.
    if (verbLevel.getCurrentValue() != 0.0f || verbLevel.isSmoothing())
    {
        reverbIdle = false;
    }
    else if (! reverbIdle)
    {
        setUpReverbStyle (activeStyle);
        verbFade.setCurrentAndTargetValue (0.0f);
        reverbIdle = true;
    }
}

template <int numChannels, FXModule::Engine engine>
void FXModule::processSamples (float* const* channels, int numSamples) noexcept
{
    if (newTime == currentTime)
    {
        // The usual case, one read head: where it reads and with which weights is worked out
        // for a piece ahead of the delay line's own loop, in loops without a per-sample chain.
        for (int start = 0; start < numSamples; start += velto::controlGrid)
        {
            float* piece[2] = { channels[0] + start, numChannels == 2 ? channels[1] + start : nullptr };
            processPiece<numChannels, engine> (piece, std::min (velto::controlGrid, numSamples - start));
        }
        return;
    }

    const double longest = (double) (mask - 3);
    float duck = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float x[2], in[2];
        for (int c = 0; c < numChannels; ++c)
        {
            x[c] = channels[c][i];
            in[c] = velto::limitSample (x[c]);
        }

        const float peak = numChannels == 2 ? std::max (std::abs (in[0]), std::abs (in[1])) : std::abs (in[0]);
        const double envelope = duckDetector.push (peak);
        const float amount = duckAmount.getNextValue();

        lfoPhase += lfoIncrement;
        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;
        const double wow = velto::fastSin (lfoPhase);

        const double depth = wowDepth.getNextValue();
        const float fade = crossfade.getNextValue();
        const float fb = feedback.getNextValue();
        const float level = delayLevel.getNextValue();
        const auto k = (float) lowpassCoefficient.next();

        const double mod = 1.0 + wow * depth;
        const double oldDelay = std::clamp ((double) currentTime * mod, 1.0, longest);
        const bool gliding = newTime != currentTime;
        const double newDelay = gliding ? std::clamp ((double) newTime * mod, 1.0, longest) : 0.0;

        float wet[2];
        for (int c = 0; c < numChannels; ++c)
        {
            const float* line = lines[c].data();
            float y = readDelay (line, writeIndex, mask, oldDelay);
            if (gliding)
                y += (readDelay (line, writeIndex, mask, newDelay) - y) * fade;
            lowpassState[c] = (lowpassState[c] - y) * k + y;
            lines[c][(size_t) writeIndex] = lowpassState[c] * fb + in[c];
            wet[c] = y * level;
        }
        writeIndex = (writeIndex + 1) & mask;

        const float verbFadeValue = engine == Engine::none ? 0.0f : verbFade.getNextValue();
        const float verbGain = verbLevel.getNextValue();
        const float mix = mixLevel.getNextValue();

        if constexpr (engine != Engine::none)
        {
            const float sendLeft = verbFadeValue * (in[0] + wet[0]);
            const float sendRight = numChannels == 2 ? verbFadeValue * (in[1] + wet[1]) : sendLeft;
            const float mono = 0.5f * (sendLeft + sendRight);
            float r[2];
            if constexpr (engine == Engine::plate)
                plate.process (mono, r[0], r[1]);
            else
                room.process (mono, sendLeft, sendRight, r[0], r[1]);
            const float returnGain = verbFadeValue * verbGain;
            for (int c = 0; c < numChannels; ++c)
                wet[c] += returnGain * r[c];
        }

        // With no wet signal at all (delay level exactly 0, reverb idle) every wet sample is a
        // zero and the duck gain, never negative, cannot change the output: only the value the
        // meter gets after the last sample is worked out.
        const bool wetSilent = engine == Engine::none && level == 0.0f;
        if (! wetSilent || i == numSamples - 1)
            duck = amount != 0.0f ? 1.0f - amount * duckPosition (envelope) : 1.0f;

        // The dry signal passes untouched: with the mix at 0 the output is the input, bit for bit.
        if (mix != 0.0f)
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = x[c] + mix * duck * wet[c];
    }

    duckGain.store (duck);
}

template <int numChannels, FXModule::Engine engine>
void FXModule::processPiece (float* const* channels, int numSamples) noexcept
{
    constexpr int most = velto::controlGrid;
    if (numSamples <= 0)
        return;
    const double longest = (double) (mask - 3);
    float duck = 1.0f;

    // The read head for each sample: the wow, the delay it gives, its whole samples and the
    // interpolation's four weights (the same arithmetic as readDelay, shared by both channels).
    double phase[most];
    float depthNow[most];
    for (int i = 0; i < numSamples; ++i)
    {
        lfoPhase += lfoIncrement;
        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;
        phase[i] = lfoPhase;
        depthNow[i] = wowDepth.getNextValue();
    }
    int whole[most];
    float weight[4][most];
    bool onSample[most];
    for (int i = 0; i < numSamples; ++i)
    {
        const double wow = velto::fastSin (phase[i]);
        const double depth = depthNow[i];
        const double mod = 1.0 + wow * depth;
        const double delay = std::clamp ((double) currentTime * mod, 1.0, longest);
        whole[i] = (int) delay;
        const float d = (float) (delay - whole[i]);
        onSample[i] = d == 0.0f;
        const float dPlus1 = d + 1.0f, dMinus1 = d - 1.0f, dMinus2 = d - 2.0f;
        weight[0][i] = -d * dMinus1 * dMinus2 * (1.0f / 6.0f);
        weight[1][i] = dPlus1 * dMinus1 * dMinus2 * 0.5f;
        weight[2][i] = -dPlus1 * d * dMinus2 * 0.5f;
        weight[3][i] = dPlus1 * d * dMinus1 * (1.0f / 6.0f);
    }

    // The delay and the sends sample by sample, then the reverb over the whole piece, then the mix.
    float x[2][most], wet[2][most], send[3][most], returnGain[most], mixNow[most], duckNow[most];
    for (int i = 0; i < numSamples; ++i)
    {
        float in[2];
        for (int c = 0; c < numChannels; ++c)
        {
            x[c][i] = channels[c][i];
            in[c] = velto::limitSample (x[c][i]);
        }

        const float peak = numChannels == 2 ? std::max (std::abs (in[0]), std::abs (in[1])) : std::abs (in[0]);
        const double envelope = duckDetector.push (peak);
        const float amount = duckAmount.getNextValue();

        crossfade.getNextValue();
        const float fb = feedback.getNextValue();
        const float level = delayLevel.getNextValue();
        const auto k = (float) lowpassCoefficient.next();

        for (int c = 0; c < numChannels; ++c)
        {
            const float* line = lines[c].data();
            const int at = writeIndex - whole[i];
            const float a0 = line[at & mask];
            float y = a0;
            if (! onSample[i])
                y = line[(at + 1) & mask] * weight[0][i] + a0 * weight[1][i] + line[(at - 1) & mask] * weight[2][i]
                    + line[(at - 2) & mask] * weight[3][i];
            lowpassState[c] = (lowpassState[c] - y) * k + y;
            lines[c][(size_t) writeIndex] = lowpassState[c] * fb + in[c];
            wet[c][i] = y * level;
        }
        writeIndex = (writeIndex + 1) & mask;

        const float verbFadeValue = engine == Engine::none ? 0.0f : verbFade.getNextValue();
        const float verbGain = verbLevel.getNextValue();
        mixNow[i] = mixLevel.getNextValue();

        if constexpr (engine != Engine::none)
        {
            const float sendLeft = verbFadeValue * (in[0] + wet[0][i]);
            const float sendRight = numChannels == 2 ? verbFadeValue * (in[1] + wet[1][i]) : sendLeft;
            send[0][i] = 0.5f * (sendLeft + sendRight);
            send[1][i] = sendLeft;
            send[2][i] = sendRight;
            returnGain[i] = verbFadeValue * verbGain;
        }

        const bool wetSilent = engine == Engine::none && level == 0.0f;
        if (! wetSilent || i == numSamples - 1)
            duck = amount != 0.0f ? 1.0f - amount * duckPosition (envelope) : 1.0f;
        duckNow[i] = duck;
    }

    if constexpr (engine != Engine::none)
    {
        float r[2][most];
        if constexpr (engine == Engine::plate)
            plate.process (send[0], r[0], r[1], numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                room.process (send[0][i], send[1][i], send[2][i], r[0][i], r[1][i]);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                wet[c][i] += returnGain[i] * r[c][i];
    }

    // The dry signal passes untouched: with the mix at 0 the output is the input, bit for bit.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (mixNow[i] != 0.0f)
                channels[c][i] = x[c][i] + mixNow[i] * duckNow[i] * wet[c][i];

    duckGain.store (duck);
}

void FXModule::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    if (! prepared || numChannels == 0 || numSamples == 0)
    {
        if (numSamples == 0)
            duckGain.store (1.0f);
        return;
    }

    // Seconds of feedback decay would otherwise end in subnormal arithmetic when the stage runs
    // outside the processor's own flush-to-zero.
    juce::ScopedNoDenormals noDenormals;
    auto* const* channels = buffer.getArrayOfWritePointers();
    const Engine engine = reverbIdle ? Engine::none : (reverbIsPlate[activeStyle] ? Engine::plate : Engine::room);
    if (numChannels == 2)
    {
        switch (engine)
        {
            case Engine::none: processSamples<2, Engine::none> (channels, numSamples); break;
            case Engine::plate: processSamples<2, Engine::plate> (channels, numSamples); break;
            case Engine::room: processSamples<2, Engine::room> (channels, numSamples); break;
        }
    }
    else
    {
        switch (engine)
        {
            case Engine::none: processSamples<1, Engine::none> (channels, numSamples); break;
            case Engine::plate: processSamples<1, Engine::plate> (channels, numSamples); break;
            case Engine::room: processSamples<1, Engine::room> (channels, numSamples); break;
        }
    }
}
