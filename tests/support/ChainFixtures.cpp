/*
 * Describes the processor's host parameters without naming stages and drives the processor as a
 * host would. hostParameters classifies each ranged parameter in host order on every call. The
 * three Setting builders produce one normalised value per entry of that list, and applySetting
 * writes them back by position, so a Setting fits only the parameter list it was made from.
 * HostRenderer cuts a buffer into blocks from a size pattern and runs timed events between them,
 * and the check functions scan the result for non-finite, subnormal or large samples.
 */
#include "tests/support/ChainFixtures.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace velto::test
{
std::vector<HostParameter> hostParameters (VeltoAudioProcessor& p)
{
    std::vector<HostParameter> list;
    // Parameters that aren't RangedAudioParameter are skipped and take no place in a Setting.
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        HostParameter h;
        h.param = ranged;
        h.id = ranged->getParameterID();
        h.raw = p.apvts.getRawParameterValue (h.id);
        // The host bypass is tested first so it never lands in another kind. Anything that is
        // neither a float nor a choice, such as a bool, counts as a toggle.
        if (param == p.getBypassParameter())
            h.kind = HostParameter::Kind::globalBypass;
        else if (dynamic_cast<juce::AudioParameterFloat*> (param) != nullptr)
            h.kind = HostParameter::Kind::continuous;
        else if (dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr)
            h.kind = HostParameter::Kind::choice;
        else
            h.kind = HostParameter::Kind::toggle;
        // A toggle is a stage bypass when its raw value is the same atomic that a slot holds as
        // its bypass, compared by address.
        for (auto& slot : p.slots)
            if (slot->bypass == h.raw)
                h.stageBypass = true;
        list.push_back (h);
    }
    return list;
}

Setting defaultSetting (VeltoAudioProcessor& p)
{
    Setting s;
    for (auto& h : hostParameters (p))
        s.push_back (h.param->getDefaultValue());
    return s;
}

Setting randomSetting (VeltoAudioProcessor& p, juce::Random& random)
{
    Setting s;
    for (auto& h : hostParameters (p))
    {
        float v = 0.0f;
        // Draws happen in parameter order, so a seed reproduces a setting only for the same
        // parameter list.
        switch (h.kind)
        {
            case HostParameter::Kind::continuous:
            {
                const float r = random.nextFloat();
                // 15 % of draws give 0, 15 % give 1 and the rest a uniform value, so both ends of
                // the travel come up often.
                v = r < 0.15f ? 0.0f : r < 0.3f ? 1.0f : random.nextFloat();
                break;
            }
            case HostParameter::Kind::choice:
                // nextInt (steps) gives an index from 0 to steps-1; for three items, index 2
                // becomes 1.0.
                v = h.param->convertTo0to1 ((float) random.nextInt (h.param->getNumSteps()));
                break;
            case HostParameter::Kind::toggle:
                // Stage bypasses turn on one time in five, other switches half the time.
                v = h.stageBypass ? (random.nextInt (5) == 0 ? 1.0f : 0.0f) : (random.nextBool() ? 1.0f : 0.0f);
                break;
            case HostParameter::Kind::globalBypass:
                v = random.nextInt (10) == 0 ? 1.0f : 0.0f;
                break;
        }
        s.push_back (v);
    }
    return s;
}

Setting engagedSetting (VeltoAudioProcessor& p, bool switchesOn)
{
    Setting s;
    for (auto& h : hostParameters (p))
    {
        switch (h.kind)
        {
            case HostParameter::Kind::continuous:   s.push_back (0.65f); break;
            // 1.0 is the last item of any choice.
            case HostParameter::Kind::choice:       s.push_back (1.0f); break;
            case HostParameter::Kind::toggle:       s.push_back (! h.stageBypass && switchesOn ? 1.0f : 0.0f); break;
            case HostParameter::Kind::globalBypass: s.push_back (0.0f); break;
        }
    }
    return s;
}

void applySetting (VeltoAudioProcessor& p, const Setting& setting)
{
    const auto params = hostParameters (p);
    jassert (params.size() == setting.size());
    // The loop stops at the shorter length, so a mismatched Setting never reaches past either list
    // when the assertion is compiled out.
    for (size_t i = 0; i < params.size() && i < setting.size(); ++i)
        params[i].param->setValueNotifyingHost (setting[i]);
}

int slotOfBypass (VeltoAudioProcessor& p, const HostParameter& h)
{
    // Matched by pointer identity, as stageBypass is in hostParameters.
    for (size_t i = 0; i < p.slots.size(); ++i)
        if (p.slots[i]->bypass == h.raw)
            return (int) i;
    return -1;
}

const std::vector<BlockPattern>& hostBlockPatterns()
{
    // Built once on the first call and then shared; the fixed seed keeps the random mix the same
    // on every run.
    static const std::vector<BlockPattern> patterns = []
    {
        std::vector<BlockPattern> list { { "1", { 1 } }, { "7", { 7 } }, { "32", { 32 } }, { "511", { 511 } }, { "4096", { 4096 } } };
        // Sizes spread evenly in octaves, so that single samples and whole 4096 blocks both come up.
        juce::Random random (4096);
        BlockPattern mixed { "random", {} };
        for (int i = 0; i < 97; ++i)
            mixed.sizes.push_back (juce::jlimit (1, 4096, (int) std::exp (random.nextDouble() * std::log (4097.0))));
        list.push_back (mixed);
        return list;
    }();
    return patterns;
}

juce::AudioBuffer<float> abusiveSignal (double sampleRate, int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (numChannels, numSamples);
    // At 48000 Hz each stretch is 1200 samples; the last one may be shorter.
    const int stretch = std::max (1, (int) (0.025 * sampleRate));
    constexpr int kinds = 9;
    for (int start = 0; start < numSamples; start += stretch)
    {
        // One kind per stretch for all channels, but the noise is drawn per sample and per
        // channel, so the channels still differ.
        const int kind = random.nextInt (kinds);
        const int end = std::min (numSamples, start + stretch);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = b.getWritePointer (ch);
            const double detune = 1.0 + 0.013 * ch;
            for (int i = start; i < end; ++i)
            {
                // Time restarts at each stretch, so every tone begins afresh at the stretch's
                // start.
                const double t = (i - start) / sampleRate;
                const float noise = random.nextFloat() * 2.0f - 1.0f;
                switch (kind)
                {
                    case 0:   // a voiced vowel with breath
                    {
                        const double f0 = 180.0 * detune;
                        x[i] = (float) (0.25 * std::sin (2 * pi * f0 * t) + 0.12 * std::sin (2 * pi * 3 * f0 * t)
                                        + 0.06 * std::sin (2 * pi * 7 * f0 * t)) + 0.03f * noise;
                        break;
                    }
                    // A square wave with a period of 2 * (37 + ch) samples, so each channel's
                    // period differs.
                    case 1: x[i] = ((i / (37 + ch)) % 2 == 0 ? 1.0f : -1.0f) * 20000.0f; break;
                    case 2: x[i] = 0.0f; break;
                    case 3:
                    {
                        // One sample in 61 each is NaN, +infinity or -infinity.
                        const int k = random.nextInt (61);
                        x[i] = k == 0 ? std::numeric_limits<float>::quiet_NaN()
                             : k == 1 ? std::numeric_limits<float>::infinity()
                             : k == 2 ? -std::numeric_limits<float>::infinity()
                                      : 0.3f * noise;
                        break;
                    }
                    // 1e-39 is below the smallest normal float, so these values are subnormal or
                    // zero.
                    case 4: x[i] = noise * 1.0e-39f; break;
                    case 5: x[i] = noise; break;
                    case 6:   // chirp from 20 Hz to 0.45 of the rate
                    {
                        const double span = (end - start) / sampleRate;
                        const double f1 = 0.45 * sampleRate;
                        // k makes the instantaneous frequency 20·e^(kt) reach f1 at the stretch's
                        // end. The sine's argument is 2π times its integral, 20·(e^(kt) - 1) / k,
                        // offset by ch radians.
                        const double k = std::log (f1 / 20.0) / std::max (span, 1e-9);
                        x[i] = (float) std::sin (2 * pi * 20.0 * (std::exp (k * t) - 1.0) / k + ch);
                        break;
                    }
                    case 7: x[i] = ch == 0 ? 1.0f : -0.5f; break;
                    // A unit click every 401 samples, counted from the stretch's start.
                    default: x[i] = (i - start) % 401 == 0 ? 1.0f : 0.0f; break;
                }
            }
        }
    }
    return b;
}

juce::AudioBuffer<float> voiceLikeSignal (double sampleRate, int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (numChannels, numSamples);
    // Holds the previous white sample for the first difference below.
    double hiss = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double syllable = std::fmod (t * 4.0, 1.0);
        const double voiced = syllable < 0.7 ? std::sin (pi * syllable / 0.7) : 0.0;
        // A ±3 % vibrato at 5 Hz.
        const double f0 = 180.0 * (1.0 + 0.03 * std::sin (2 * pi * 5.0 * t));
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin (2 * pi * h * f0 * t) / h;
        // White noise through a first difference: a bright hiss for the sibilants.
        const double white = random.nextDouble() * 2.0 - 1.0;
        const double bright = white - hiss;
        hiss = white;
        // Bursts fall in 0.75..0.9 of each syllable, inside the 0.7..1 gap where the voice is
        // silent; elsewhere there is only a faint white floor.
        const double sibilant = syllable >= 0.75 && syllable < 0.9 ? 0.15 * bright : 0.002 * white;
        const auto x = (float) (0.12 * voiced * v + sibilant);
        for (int ch = 0; ch < numChannels; ++ch)
            b.setSample (ch, i, ch == 0 ? x : 0.9f * x);
    }
    return b;
}

void HostRenderer::renderSpan (juce::AudioBuffer<float>& buffer, int start, int end)
{
    juce::MidiBuffer midi;
    for (int p = start; p < end;)
    {
        // nextSize lives in the renderer, so the pattern carries on across spans and calls, and a
        // block cut short by the span's end is not resumed. With sizes {32} and an event at 40,
        // the blocks are 32 and 8, then 32 from 40. sizes must not be empty.
        const int len = std::min (sizes[nextSize++ % sizes.size()], end - p);
        // The view refers into the caller's channels at offset p, so processing writes the buffer
        // in place.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), p, len);
        processor.processBlock (view, midi);
        p += len;
    }
}

void HostRenderer::render (juce::AudioBuffer<float>& buffer, std::vector<Event> events)
{
    // Taken by value and stably sorted, so events at one position run in the order given.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.position < b.position; });
    int p = 0;
    for (auto& e : events)
    {
        // Positions are clamped: a negative one runs before any audio, and one past the end runs
        // after all of it.
        const int at = juce::jlimit (0, buffer.getNumSamples(), e.position);
        renderSpan (buffer, p, at);
        p = at;
        e.action();
    }
    // Renders whatever follows the last event, or the whole buffer when there are no events.
    renderSpan (buffer, p, buffer.getNumSamples());
}

int firstNonFinite (const juce::AudioBuffer<float>& b, int start, int end)
{
    // Sample-major scan, so the earliest index across all channels is returned.
    for (int i = start; i < end; ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (! std::isfinite (b.getSample (ch, i)))
                return i;
    return -1;
}

int firstSubnormal (const juce::AudioBuffer<float>& b, int start, int end)
{
    // Sample-major, like firstNonFinite, so the earliest index over all channels wins.
    for (int i = start; i < end; ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (std::fpclassify (b.getSample (ch, i)) == FP_SUBNORMAL)
                return i;
    return -1;
}

float largestMagnitude (const juce::AudioBuffer<float>& b, int start, int end)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = std::max (m, peakAbs (b.getReadPointer (ch) + start, end - start));
    return m;
}

#if JUCE_INTEL
// Only the mask's bits are cleared; the whole saved MXCSR comes back on destruction.
ScopedHostDenormalsOn::ScopedHostDenormalsOn() : saved (_mm_getcsr()) { _mm_setcsr (saved & ~0x8040u); }
ScopedHostDenormalsOn::~ScopedHostDenormalsOn() { _mm_setcsr (saved); }
#else
// On other platforms the guard does nothing.
ScopedHostDenormalsOn::ScopedHostDenormalsOn() {}
ScopedHostDenormalsOn::~ScopedHostDenormalsOn() {}
#endif
} // namespace velto::test
