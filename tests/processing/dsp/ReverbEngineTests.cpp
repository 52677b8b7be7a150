#include <gtest/gtest.h>
#include <cstring>
#include <juce_core/juce_core.h>
#include "processing/dsp/DattorroPlate.h"
#include "processing/dsp/FDNRoom.h"

namespace
{
int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}
} // namespace

TEST (DattorroPlate, LengthsScaleFromTheTankRate)
{
    DattorroPlate plate;
    plate.prepare (29761.0);
    for (int reference : { 1, 121, 600, 4453 })
        EXPECT_EQ (plate.scaledLength (reference), reference);
    plate.prepare (48000.0);
    EXPECT_EQ (plate.leftTankDelayLength(), 7182);
    EXPECT_EQ (plate.scaledLength (600), 968);   // 967.7
}

TEST (DattorroPlate, FirstSoundAfterThePredelayAndTheEarliestTap)
{
    // At the tank rate: 600 samples of predelay, then the taps 266 (left) and 353 (right) after the
    // input reaches the tank; the diffusers pass part of their input at once.
    DattorroPlate plate;
    plate.prepare (29761.0);
    plate.decay = 0.692f;
    std::vector<float> left (4000), right (4000);
    for (size_t i = 0; i < left.size(); ++i)
        plate.process (i == 0 ? 1.0f : 0.0f, left[i], right[i]);
    EXPECT_EQ (firstNonZero (left), 866);
    EXPECT_EQ (firstNonZero (right), 953);

    plate.reset();
    for (size_t i = 0; i < left.size(); ++i)
        plate.process (0.0f, left[i], right[i]);
    EXPECT_EQ (firstNonZero (left), -1);
    EXPECT_EQ (firstNonZero (right), -1);
}

// Run over pieces, the plate must give what it gives sample by sample, to the bit: at rates where
// every delay is far longer than a piece, and at a low rate where the shortest ones are not.
TEST (DattorroPlate, RunsOfSamplesMatchSampleBySample)
{
    for (double rate : { 8000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        DattorroPlate single, runs;
        for (auto* p : { &single, &runs })
        {
            p->prepare (rate);
            p->decay = 0.8f;
            p->damping = 0.3f;
        }
        juce::Random random (7);
        const int total = (int) (0.5 * rate);
        std::vector<float> in ((size_t) total), left ((size_t) total), right ((size_t) total), runLeft ((size_t) total), runRight ((size_t) total);
        for (auto& v : in)
            v = random.nextFloat() * 2.0f - 1.0f;
        for (int i = 0; i < total; ++i)
            single.process (in[(size_t) i], left[(size_t) i], right[(size_t) i]);
        const int runLengths[] = { 1, 32, 7, 100, 333, 31, 2 };
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min (runLengths[k % 7], total - start);
            runs.process (in.data() + start, runLeft.data() + start, runRight.data() + start, n);
            start += n;
        }
        EXPECT_TRUE (std::memcmp (left.data(), runLeft.data(), sizeof (float) * left.size()) == 0);
        EXPECT_TRUE (std::memcmp (right.data(), runRight.data(), sizeof (float) * right.size()) == 0);
    }
}

TEST (FDNRoom, BuffersAndEarlyReflections)
{
    velto::FDNRoom room;
    room.size = 0.45f;   // STUDIO: scale 1.045
    room.damping = 0.55f;
    room.prepare (48000.0);
    EXPECT_EQ (room.lineBufferSize(), 8192);
    EXPECT_EQ (room.earlyBufferSize(), 8192);
    EXPECT_NEAR (room.reverberationSeconds(), 1.29, 0.005);

    // The first reflection of each side, 7.3 ms and 9.1 ms scaled by the room size.
    std::vector<float> left (2000), right (2000);
    for (size_t i = 0; i < left.size(); ++i)
        room.process (0.0f, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, left[i], right[i]);
    EXPECT_EQ (firstNonZero (left), (int) (0.0073 * 48000 * 1.045));
    EXPECT_EQ (firstNonZero (right), (int) (0.0091 * 48000 * 1.045));

    room.prepare (192000.0);
    EXPECT_EQ (room.lineBufferSize(), 32768);
    EXPECT_EQ (room.earlyBufferSize(), 32768);
}
