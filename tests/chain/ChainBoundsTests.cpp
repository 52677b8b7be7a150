#include <gtest/gtest.h>
#include "processing/DeEsserModule.h"
#include "processing/FXModule.h"
#include "processing/GateModule.h"
#include "processing/LevelerModule.h"
#include "processing/PunchModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"

using namespace velto::test;

// Every parameter at its minimum and at its maximum (the others at their defaults), then fifty
// random settings of all parameters together, each held for a tenth of a second on an input that
// misbehaves, one after the other without a reset (so the stages also see every jump), at each
// rate, mono and stereo, in each of the host block patterns. Whatever the settings, the output is
// finite, holds no subnormal number, and with the limiter on stays under its ceiling; and what
// the editor reads (levels, display taps, meters) stays finite too.

namespace
{
constexpr int randomSettings = 50;
constexpr double spanSeconds = 0.1;
// Time for the output stage's limiter fade (30 ms), the slot and global bypass crossfades and the
// look-ahead to settle after a setting turned the limiter on.
constexpr double limiterSettleSeconds = 0.06;
// The limiter's ceiling of -0.3 dBFS, with single-precision rounding.
const float ceiling = 0.96605088f * (1.0f + 1.0e-5f);

struct NamedSetting
{
    std::string name;
    Setting values;
};

std::vector<NamedSetting> boundsSettings (VeltoAudioProcessor& p)
{
    std::vector<NamedSetting> list;
    const auto params = hostParameters (p);
    const auto defaults = defaultSetting (p);
    for (size_t k = 0; k < params.size(); ++k)
        for (float end : { 0.0f, 1.0f })
        {
            auto s = defaults;
            s[k] = end;
            list.push_back ({ (end == 0.0f ? "min of " : "max of ") + params[k].id.toStdString(), s });
        }
    juce::Random random (2024);
    for (int i = 0; i < randomSettings; ++i)
        list.push_back ({ "random setting " + std::to_string (i), randomSetting (p, random) });
    return list;
}

// True when the output stage's limiter is fully in the signal path.
bool limiterEngaged (VeltoAudioProcessor& p)
{
    auto value = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
    return p.outputStage != nullptr && value ("bypass") < 0.5f && value ("bypass_out") <= 0.5f && value ("out_limiter") > 0.5f;
}

// Every value the editor polls is finite.
bool publishedValuesFinite (VeltoAudioProcessor& p)
{
    auto finite = [] (const std::atomic<float>& v) { return std::isfinite (v.load (std::memory_order_relaxed)); };
    for (auto* level : { &p.inputLevel, &p.outputLevel })
        for (auto* v : { &level->rmsL, &level->rmsR, &level->peakL, &level->peakR })
            if (! finite (*v))
                return false;
    for (auto* tap : { &p.inputTap, &p.outputTap })
        if (! std::all_of (tap->samples.begin(), tap->samples.end(), finite))
            return false;
    for (auto* meter : { &p.gateStage->reductionDb, &p.deEsserStage->reductionDb, &p.levelerStage->reductionDb,
                         &p.punchStage->reductionDb, &p.fxStage->duckGain })
        if (! finite (*meter))
            return false;
    return true;
}

using BoundsCase = std::tuple<double, int, size_t>;

class ChainBounds : public ::testing::TestWithParam<BoundsCase>
{
};
} // namespace

TEST_P (ChainBounds, OutputFiniteNormalAndUnderTheCeiling)
{
    const auto [rate, channels, patternIndex] = GetParam();
    const auto& pattern = hostBlockPatterns()[patternIndex];

    auto p = makeProcessor (channels, rate, 4096);
    const auto settings = boundsSettings (*p);
    const int span = (int) (spanSeconds * rate);
    const int settle = (int) (limiterSettleSeconds * rate);

    auto buffer = abusiveSignal (rate, channels, span * (int) settings.size(), (juce::int64) rate + channels);
    HostRenderer host { *p, pattern.sizes };
    for (size_t s = 0; s < settings.size(); ++s)
    {
        applySetting (*p, settings[s].values);
        const int start = (int) s * span, end = start + span;
        host.renderSpan (buffer, start, end);

        const auto where = [&] (int i)
        {
            return settings[s].name + ", " + std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " ch, blocks "
                   + pattern.name + ", sample " + std::to_string (i - start) + " of the setting";
        };
        const int bad = firstNonFinite (buffer, start, end);
        ASSERT_EQ (bad, -1) << "not finite: " << where (bad);
        const int tiny = firstSubnormal (buffer, start, end);
        ASSERT_EQ (tiny, -1) << "subnormal: " << where (tiny);
        ASSERT_TRUE (publishedValuesFinite (*p)) << where (end);
        if (limiterEngaged (*p))
        {
            for (int i = start + settle; i < end; ++i)
                ASSERT_LE (largestMagnitude (buffer, i, i + 1), ceiling) << "over the ceiling: " << where (i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndBlocks, ChainBounds,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (1, 2),
                                              ::testing::Range ((size_t) 0, hostBlockPatterns().size())),
                          [] (const ::testing::TestParamInfo<BoundsCase>& info)
                          {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_"
                                     + (std::get<1> (info.param) == 1 ? "mono" : "stereo") + "_blocks_"
                                     + hostBlockPatterns()[std::get<2> (info.param)].name;
                          });
