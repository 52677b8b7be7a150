#include <gtest/gtest.h>
#include <vector>
#include "processor/BypassCrossfade.h"

using velto::BypassCrossfade;

namespace
{
// Runs `n` samples of a wet signal that is constantly 1 against a dry impulse at sample 0, through
// a crossfade with the given latency, bypass state and shape; one sample per call, as a host
// with one-sample blocks would.
std::vector<float> run (BypassCrossfade& fade, int n, bool bypassed)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
    {
        float dry = i == 0 ? 1.0f : 0.0f, wet = 1.0f;
        float* dryPointers[1] = { &dry };
        float* wetPointers[1] = { &wet };
        fade.alignDry (dryPointers, 1, 1);
        fade.mix (wetPointers, dryPointers, 1, 1, bypassed);
        out.push_back (wet);
    }
    return out;
}
} // namespace

TEST (BypassCrossfade, ABypassedPathAtRestIsTheInputDelayedByTheLatency)
{
    for (int latency : { 0, 1, 7, 100 })
    {
        SCOPED_TRACE (latency);
        BypassCrossfade fade (BypassCrossfade::Shape::smoothstep, 0.002f);
        fade.prepare (latency, 48000.0, 0.01);
        fade.reset (true);
        const auto out = run (fade, latency + 3, true);
        for (int i = 0; i < (int) out.size(); ++i)
            EXPECT_EQ (out[(size_t) i], i == latency ? 1.0f : 0.0f) << i;
    }
}

TEST (BypassCrossfade, FadeLengthAndShape)
{
    // At 1 kHz a 10 ms fade takes 10 samples; weights of the wet signal while it fades out.
    struct Case { BypassCrossfade::Shape shape; float afterTwo, afterFive; };
    for (const auto& c : { Case { BypassCrossfade::Shape::linear, 0.8f, 0.5f },
                           Case { BypassCrossfade::Shape::smoothstep, 0.896f, 0.5f } })
    {
        BypassCrossfade fade (c.shape, 0.002f);
        fade.prepare (50, 1000.0, 0.01);
        fade.reset (false);
        const auto out = run (fade, 12, true);   // the dry path is still silent (latency 50)
        EXPECT_NEAR (out[1], c.afterTwo, 1e-5f);
        EXPECT_NEAR (out[4], c.afterFive, 1e-5f);
        EXPECT_EQ (out[11], 0.0f);
        EXPECT_EQ (fade.gain, 0.0f);
        EXPECT_FALSE (fade.isAtRest (false));
    }
}
