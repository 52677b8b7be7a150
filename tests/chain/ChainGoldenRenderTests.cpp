#include <gtest/gtest.h>
#include <cstring>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"

using namespace velto::test;

// The chain's output to the bit, for a sung signal through several settings: the defaults, every
// factory program, everything engaged with moves in and out of idle during the render, random
// settings on a misbehaving input, at 48 and 96 kHz, mono and stereo. The checksums were taken from
// the chain as it sounds now; any change to what it does (also one a listener could not hear)
// changes them. Work that only makes the chain cheaper must leave every one alone. If a change of
// sound is intended, the failure message prints the new checksum to put in the table.

namespace
{
// FNV-1a over the bit patterns of every sample of every channel.
juce::uint64 checksum (const juce::AudioBuffer<float>& b)
{
    juce::uint64 h = 14695981039346656037ull;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        const float* x = b.getReadPointer (ch);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &x[i], sizeof bits);
            for (int k = 0; k < 4; ++k)
            {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }
    return h;
}

enum class Scenario
{
    defaults,
    program,          // a factory program, chosen as a host does
    engagedMoving,    // all engaged, then idle (defaults), then engaged again, then every switch on
    randomAbusive,    // random settings, changing twice, on an input with NaN, clicks and full scale
    waking            // stages at rest with their thresholds near the voice's level, then woken and put back to rest
};

// Amounts and switches that wake the stages, in their own units; 0 puts each back to rest.
const std::pair<const char*, float> wakers[] = { { "gate_amount", 80.0f }, { "punch_amount", 70.0f }, { "lev_amount", 60.0f },
                                                 { "ds_amount", 80.0f }, { "fx_delay_amt", 50.0f }, { "out_limiter", 1.0f } };

void wake (juce::AudioProcessor& p, bool on)
{
    for (const auto& [id, value] : wakers)
        setParam (p, id, on ? value : 0.0f);
}

juce::uint64 render (Scenario scenario, int program, double rate, int channels)
{
    auto p = makeProcessor (channels, rate, 4096);
    const int n = (int) (2.5 * rate);
    std::vector<HostRenderer::Event> events;
    auto* proc = p.get();

    auto buffer = scenario == Scenario::randomAbusive ? abusiveSignal (rate, channels, n, 3)
                                                      : voiceLikeSignal (rate, channels, n, 2);
    switch (scenario)
    {
        case Scenario::defaults:
            break;
        case Scenario::program:
            proc->setCurrentProgram (program);
            break;
        case Scenario::engagedMoving:
        {
            const auto engaged = engagedSetting (*proc, false);
            const auto allOn = engagedSetting (*proc, true);
            const auto defaults = defaultSetting (*proc);
            applySetting (*proc, engaged);
            events.push_back ({ (int) (0.8 * rate) + 5, [proc, defaults] { applySetting (*proc, defaults); } });
            events.push_back ({ (int) (1.4 * rate) + 17, [proc, engaged] { applySetting (*proc, engaged); } });
            events.push_back ({ (int) (2.0 * rate) + 3, [proc, allOn] { applySetting (*proc, allOn); } });
            break;
        }
        case Scenario::waking:
        {
            // The gate's threshold where the voice crosses it both ways, the output loud enough
            // for the limiter.
            setParam (*proc, "in_gain", program == 0 ? -8.0f : -5.0f);
            setParam (*proc, "out_gain", 20.0f);
            setParam (*proc, "gate_thresh", -20.0f);
            setParam (*proc, "ds_freq", 5000.0f);
            events.push_back ({ (int) (1.1 * rate) + 13, [proc] { wake (*proc, true); } });
            events.push_back ({ (int) (1.6 * rate) + 2, [proc] { wake (*proc, false); } });
            events.push_back ({ (int) (2.1 * rate) + 21, [proc] { wake (*proc, true); } });
            break;
        }
        case Scenario::randomAbusive:
        {
            juce::Random random (program + 11);
            applySetting (*proc, randomSetting (*proc, random));
            const auto second = randomSetting (*proc, random);
            const auto third = randomSetting (*proc, random);
            events.push_back ({ (int) (0.9 * rate) + 9, [proc, second] { applySetting (*proc, second); } });
            events.push_back ({ (int) (1.7 * rate) + 1, [proc, third] { applySetting (*proc, third); } });
            break;
        }
    }
    // Host blocks that cut the grid anywhere.
    HostRenderer { *proc, { 64, 512, 7, 333 } }.render (buffer, events);
    return checksum (buffer);
}

struct GoldenCase
{
    const char* name;
    Scenario scenario;
    int program;
    double rate;
    int channels;
};

std::vector<GoldenCase> goldenCases (int numPrograms)
{
    std::vector<GoldenCase> cases = {
        { "defaults 48k stereo", Scenario::defaults, 0, 48000.0, 2 },
        { "defaults 96k stereo", Scenario::defaults, 0, 96000.0, 2 },
        { "engaged moving 48k stereo", Scenario::engagedMoving, 0, 48000.0, 2 },
        { "engaged moving 96k stereo", Scenario::engagedMoving, 0, 96000.0, 2 },
        { "engaged moving 48k mono", Scenario::engagedMoving, 0, 48000.0, 1 },
        { "random abusive 48k stereo a", Scenario::randomAbusive, 0, 48000.0, 2 },
        { "random abusive 48k stereo b", Scenario::randomAbusive, 1, 48000.0, 2 },
        { "random abusive 96k stereo", Scenario::randomAbusive, 2, 96000.0, 2 },
        { "random abusive 44.1k mono", Scenario::randomAbusive, 3, 44100.0, 1 },
        { "waking 48k stereo", Scenario::waking, 0, 48000.0, 2 },
        { "waking 96k stereo", Scenario::waking, 1, 96000.0, 2 },
        { "waking 44.1k mono", Scenario::waking, 0, 44100.0, 1 },
    };
    for (int i = 0; i < numPrograms; ++i)
    {
        cases.push_back ({ "program 48k stereo", Scenario::program, i, 48000.0, 2 });
        cases.push_back ({ "program 96k stereo", Scenario::program, i, 96000.0, 2 });
    }
    return cases;
}

// Taken from the chain as it sounds now, in the order of goldenCases().
const juce::uint64 expectedChecksums[] = {
    0xcbd50c3deb5675acull,   // defaults 48k stereo
    0x98726e2c4c851702ull,   // defaults 96k stereo
    0x1f3ca2da2c0fb6a7ull,   // engaged moving 48k stereo
    0xdb9ada6c0e0a4561ull,   // engaged moving 96k stereo
    0xfd19d55dd7d2c32cull,   // engaged moving 48k mono
    0x5822c626e73380f3ull,   // random abusive 48k stereo a
    0x957dad3fee8fe8a9ull,   // random abusive 48k stereo b
    0xb8d3c4d2bb0fe10ull,   // random abusive 96k stereo
    0xa2216608f80ed9f4ull,   // random abusive 44.1k mono
    0x47b8bf1bb1830d4aull,   // waking 48k stereo
    0xa7fc0764ff17c2bfull,   // waking 96k stereo
    0x1f94a45a7b5497b6ull,   // waking 44.1k mono
    0xcbd50c3deb5675acull,   // program 48k stereo 0
    0x98726e2c4c851702ull,   // program 96k stereo 0
    0x113e8dea153e850bull,   // program 48k stereo 1
    0xe8497f27c9b89586ull,   // program 96k stereo 1
    0x35310ac0d2792a57ull,   // program 48k stereo 2
    0x7cd64644ad11fc2dull,   // program 96k stereo 2
    0xc63d7c8ddb025192ull,   // program 48k stereo 3
    0x8e9f5e4d27f88c4eull,   // program 96k stereo 3
    0xfce236b7cf995ab9ull,   // program 48k stereo 4
    0xdb5f6f14f30e6e21ull,   // program 96k stereo 4
    0xa15da9f6fcbcf8c0ull,   // program 48k stereo 5
    0x6c48ab6b4863b2dbull,   // program 96k stereo 5
};
} // namespace

TEST (ChainGoldenRender, OutputIsBitIdenticalToTheStoredChecksums)
{
    const int programs = makeProcessor (2, 48000.0, 512)->getNumPrograms();
    const auto cases = goldenCases (programs);
    const size_t stored = sizeof (expectedChecksums) / sizeof (expectedChecksums[0]);
    EXPECT_EQ (stored, cases.size()) << "one stored checksum per case";

    juce::String table;
    bool allMatch = stored == cases.size();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto sum = render (c.scenario, c.program, c.rate, c.channels);
        table << "    0x" << juce::String::toHexString ((juce::int64) sum) << "ull,   // " << c.name
              << (c.scenario == Scenario::program ? " " + juce::String (c.program) : juce::String()) << "\n";
        if (i < stored && sum != expectedChecksums[i])
        {
            allMatch = false;
            ADD_FAILURE() << c.name << " (program " << c.program << "): output changed";
        }
    }
    if (! allMatch)
        std::cout << "Checksums of the chain as it sounds now:\n" << table;
}
