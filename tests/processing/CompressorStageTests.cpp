#include <gtest/gtest.h>
#include "processing/LevelerModule.h"
#include "processing/PunchModule.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

using namespace velto::test;

namespace
{
enum class Kind { punch, leveler };

const char* nameOf (Kind k) { return k == Kind::punch ? "punch" : "leveler"; }

struct Compressor
{
    std::atomic<float> amount { 0.0f }, mix { 100.0f };
    std::unique_ptr<CompressorStage> stage;

    Compressor (Kind kind, float amountPercent, float mixPercent = 100.0f) : amount (amountPercent), mix (mixPercent)
    {
        if (kind == Kind::punch)
            stage = std::make_unique<PunchModule> (&amount, &mix);
        else
            stage = std::make_unique<LevelerModule> (&amount, &mix);
    }
};

double dbToAmplitude (double db) { return std::pow (10.0, db / 20.0); }

// A square wave keeps |x| constant, so a peak detector settles exactly on its level.
std::vector<float> square (double levelDb, double rate, int n, double frequency = 150.0)
{
    std::vector<float> x ((size_t) n);
    const auto a = (float) dbToAmplitude (levelDb);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::fmod (i * frequency / rate, 1.0) < 0.5 ? a : -a;
    return x;
}

// `first` seconds at one level, then `second` seconds at another.
std::vector<float> levelStep (double fromDb, double toDb, double rate, double first, double second)
{
    auto x = square (fromDb, rate, (int) (first * rate));
    const auto rest = square (toDb, rate, (int) (second * rate));
    x.insert (x.end(), rest.begin(), rest.end());
    return x;
}

// Per-sample gain in dB the stage applied (the input never crosses zero).
std::vector<double> gainTrace (const std::vector<float>& in, const juce::AudioBuffer<float>& out)
{
    std::vector<double> g (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        g[i] = 20.0 * std::log10 (std::abs ((double) out.getSample (0, (int) i) / in[i]));
    return g;
}

juce::AudioBuffer<float> render (Compressor& c, const std::vector<float>& in, double rate, int numChannels = 1)
{
    c.stage->prepare (stageSpec (rate, numChannels));
    auto buffer = toBuffer (in, numChannels);
    StageRunner { *c.stage }.run (buffer);
    return buffer;
}
} // namespace

// Settled gain and meter on steady levels, against the transfer curves: threshold, knee, ratio,
// make-up and mix. Expected figures are worked out by hand from each character's constants.
TEST (CompressorStage, SettledGainFollowsTransferCurve)
{
    struct Case
    {
        Kind kind;
        float amount, mix;
        double levelDb, gainDb, meterDb;
        const char* what;
    };
    const Case cases[] = {
        // punch: threshold -7.4 - 0.2 a, 4:1, knee 3 dB, make-up = reduction at -7.4 dB
        { Kind::punch, 100, 100, -7.4, 0.0, 15.0, "make-up reference comes out at its own level" },
        { Kind::punch, 100, 100, -37.4, 15.0, 0.0, "below the knee: make-up only" },
        { Kind::punch, 50, 100, -2.4, 7.5 - 11.25, 11.25, "15 dB over: 4:1" },
        { Kind::punch, 50, 100, -17.4, 7.5 - 0.28125, 0.28125, "at the threshold: knee centre" },
        { Kind::punch, 50, 100, -16.0, 7.5 - 1.05125, 1.05125, "inside the knee" },
        { Kind::punch, 50, 100, -19.0, 7.5, 0.0, "at the knee's foot" },
        { Kind::punch, 100, 50, 0.0, -2.3429, 20.55, "half mix: linear blend with unity" },
        { Kind::punch, 100, 0, 0.0, 0.0, 0.0, "no mix: unity, meter idle" },
        { Kind::punch, 0, 100, 0.0, 0.0, 0.0, "amount 0: transparent whatever the mix" },
        // leveler: threshold -6 - 0.34 a, 3:1, knee 8 dB, make-up = reduction at -12.6 dB
        { Kind::leveler, 50, 100, -3.0, 6.93333 - 13.33333, 13.33333, "20 dB over: 3:1" },
        { Kind::leveler, 50, 100, -23.0, 6.93333 - 0.66667, 0.66667, "at the threshold: knee centre" },
        { Kind::leveler, 50, 100, -40.0, 6.93333, 0.0, "below the knee: make-up only" },
        { Kind::leveler, 100, 100, -12.6, 0.0, 18.26667, "make-up reference comes out at its own level" },
        { Kind::leveler, 0, 100, -12.6, 0.0, 0.0, "amount 0: no make-up, no reduction" },
        { Kind::leveler, 100, 25, -40.0, 8.4534, 0.66667, "quarter mix" },
    };

    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        Compressor comp (c.kind, c.amount, c.mix);
        const auto in = square (c.levelDb, rate, (int) (0.6 * rate));
        const auto out = render (comp, in, rate, 2);
        const auto g = gainTrace (in, out);
        EXPECT_NEAR (g.back(), c.gainDb, 0.01) << nameOf (c.kind) << ": " << c.what;
        EXPECT_NEAR (comp.stage->reductionDb.load(), c.meterDb, 0.01) << nameOf (c.kind) << ": " << c.what;
        EXPECT_EQ (out.getSample (0, (int) in.size() - 1), out.getSample (1, (int) in.size() - 1));
    }
}

// The punch's reduction rises with a time that shortens as the amount grows; the times hold in
// milliseconds at every rate.
TEST (CompressorStage, PunchAttackFromLevelStep)
{
    struct Case { float amount; double rate, lowMs, highMs; };
    const Case cases[] = {
        // amount 1: rises in 2.971 ms; the 0.1 ms detector adds a little
        { 1, 44100.0, 2.95, 3.25 }, { 1, 48000.0, 2.95, 3.25 }, { 1, 192000.0, 2.95, 3.25 },
        { 50, 48000.0, 1.5, 1.75 },     // 1.55 ms
        { 100, 48000.0, 0.1, 0.25 }, { 100, 96000.0, 0.1, 0.25 },   // 0.1 ms
    };
    for (const auto& c : cases)
    {
        Compressor comp (Kind::punch, c.amount);
        const auto in = levelStep (-60.0, 0.0, c.rate, 0.1, 0.2);
        const auto g = gainTrace (in, render (comp, in, c.rate));
        const int step = (int) (0.1 * c.rate);
        const double makeup = g[(size_t) step - 1];
        const double finalReduction = makeup - g.back();
        int i = step;
        while (makeup - g[(size_t) i] < (1.0 - std::exp (-1.0)) * finalReduction)
            ++i;
        const double ms = (i - step) * 1000.0 / c.rate;
        EXPECT_GT (ms, c.lowMs) << "amount " << c.amount << " at " << c.rate;
        EXPECT_LT (ms, c.highMs) << "amount " << c.amount << " at " << c.rate;
    }
}

// After a loud stretch the reduction lets go with the release smoothers: once the detector has
// fallen below the knee, the punch decays on one 150 ms time; the leveler first drops quickly
// (its fast smoother, 60 % of the blend) and then recovers on a 1.2 s tail.
TEST (CompressorStage, ReleaseFromLevelStep)
{
    auto decayTime = [] (const std::vector<double>& g, double makeup, int a, int b, double rate)
    {
        return (b - a) / rate / std::log ((makeup - g[(size_t) a]) / (makeup - g[(size_t) b]));
    };

    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        Compressor punch (Kind::punch, 100);
        const auto in = levelStep (0.0, -60.0, rate, 0.3, 0.5);
        const auto g = gainTrace (in, render (punch, in, rate));
        const int step = (int) (0.3 * rate);
        EXPECT_NEAR (decayTime (g, 15.0, step + (int) (0.25 * rate), step + (int) (0.4 * rate), rate), 0.150, 0.003) << rate;
    }

    const double rate = 48000.0;
    Compressor lev (Kind::leveler, 100);
    const auto in = levelStep (0.0, -80.0, rate, 1.0, 2.5);
    const auto g = gainTrace (in, render (lev, in, rate));
    const int step = (int) rate;
    const double makeup = 18.26667;
    const double start = makeup - g[(size_t) step - 1];
    const double after600ms = makeup - g[(size_t) (step + 0.6 * rate)];
    EXPECT_NEAR (start, 26.6667, 0.01);
    EXPECT_LT (after600ms, 0.4 * start) << "the fast part has let go";
    EXPECT_GT (after600ms, 0.2 * start) << "the slow part still holds";
    EXPECT_NEAR (decayTime (g, makeup, step + (int) (1.0 * rate), step + (int) (2.2 * rate), rate), 1.2, 0.03);
}

// The leveler's 10 ms detector and 10 ms smoothers together take a level step in a few tens of
// milliseconds, never faster than the smoothers alone.
TEST (CompressorStage, LevelerAttackFromLevelStep)
{
    const double rate = 48000.0;
    Compressor lev (Kind::leveler, 100);
    const auto in = levelStep (-60.0, 0.0, rate, 0.1, 0.4);
    const auto g = gainTrace (in, render (lev, in, rate));
    const int step = (int) (0.1 * rate);
    const double makeup = g[(size_t) step - 1];
    const double finalReduction = makeup - g.back();
    auto timeTo = [&] (double fraction)
    {
        int i = step;
        while (makeup - g[(size_t) i] < fraction * finalReduction)
            ++i;
        return (i - step) * 1000.0 / rate;
    };
    EXPECT_GT (timeTo (1.0 - std::exp (-1.0)), 10.0);
    EXPECT_LT (timeTo (1.0 - std::exp (-1.0)), 20.0);
    EXPECT_GT (timeTo (0.95), 25.0);
    EXPECT_LT (timeTo (0.95), 50.0);
}

// The meter publishes the largest reduction of each complete 10 ms window, and only counts while
// the mix is above 0: turning the mix down silences the meter although the detector keeps running.
TEST (CompressorStage, MeterWindowsAndMix)
{
    for (Kind kind : { Kind::punch, Kind::leveler })
    {
        const double rate = 48000.0;
        Compressor comp (kind, 100);
        comp.stage->prepare (stageSpec (rate, 2));
        EXPECT_EQ (comp.stage->reductionDb.load(), 0.0f);

        auto loud = toBuffer (square (0.0, rate, (int) (0.5 * rate)), 2);
        StageRunner runner { *comp.stage };
        juce::AudioBuffer<float> first (loud.getArrayOfWritePointers(), 2, 0, 479);
        runner.run (first);
        EXPECT_EQ (comp.stage->reductionDb.load(), 0.0f) << nameOf (kind) << ": no complete window yet";
        juce::AudioBuffer<float> one (loud.getArrayOfWritePointers(), 2, 479, 1);
        runner.run (one);
        EXPECT_GT (comp.stage->reductionDb.load(), 1.0f) << nameOf (kind);
        juce::AudioBuffer<float> rest (loud.getArrayOfWritePointers(), 2, 480, loud.getNumSamples() - 480);
        runner.run (rest);

        // Mix to 0: 30 ms of glide, then the next complete window reads 0 and the output is the input.
        comp.mix = 0.0f;
        auto more = toBuffer (square (0.0, rate, (int) (0.05 * rate)), 2);
        const auto dry = more;
        runner.run (more);
        EXPECT_EQ (comp.stage->reductionDb.load(), 0.0f) << nameOf (kind);
        const int last = more.getNumSamples() - 1;
        EXPECT_EQ (more.getSample (0, last), dry.getSample (0, last));

        // Mix back: the next window shows the full reduction that the smoothers kept.
        comp.mix = 100.0f;
        auto again = toBuffer (square (0.0, rate, 32 + 480), 2);
        runner.run (again);
        EXPECT_NEAR (comp.stage->reductionDb.load(), kind == Kind::punch ? 20.55 : 26.6667, 0.01) << nameOf (kind);
    }
}

// Amount 0 glides the mix to 0 however the mix is set: once the 30 ms glide has ended the stage
// passes the signal untouched and its meter reads 0.
TEST (CompressorStage, AmountZeroIsTransparent)
{
    for (Kind kind : { Kind::punch, Kind::leveler })
    {
        const double rate = 96000.0;
        Compressor comp (kind, 60);
        comp.stage->prepare (stageSpec (rate, 2));
        StageRunner runner { *comp.stage };
        auto buffer = toBuffer (sine (300.0, rate, (int) (0.3 * rate), 0.9f), 2);
        const auto dry = buffer;
        runner.run (buffer, 64, [&] (int pos) { if (pos >= (int) (0.1 * rate)) comp.amount = 0.0f; });
        const int settled = (int) (0.1 * rate) + 32 + (int) (0.03 * rate);
        EXPECT_NE (buffer.getSample (0, settled - 64), dry.getSample (0, settled - 64));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), dry.getSample (ch, i)) << nameOf (kind) << " sample " << i;
        EXPECT_EQ (comp.stage->reductionDb.load(), 0.0f);
    }
}

// Sub-blocks of any size between grid points give the same output as whole 32-sample periods,
// while the amount and mix move.
TEST (CompressorStage, SubBlocksMatchWholePeriods)
{
    for (Kind kind : { Kind::punch, Kind::leveler })
    {
        auto renderWith = [kind] (int hostBlock)
        {
            Compressor comp (kind, 20);
            comp.stage->prepare (stageSpec (44100.0, 2));
            auto buffer = toBuffer (whiteNoise (8000, 0.8f, 3), 2);
            StageRunner runner { *comp.stage };
            runner.run (buffer, hostBlock, [&] (int pos)
            {
                comp.amount = pos < 2000 ? 20.0f : (pos < 5000 ? 90.0f : 0.0f);
                comp.mix = pos < 3000 ? 100.0f : 40.0f;
            });
            return buffer;
        };
        const auto reference = renderWith (32);
        for (int block : { 1, 31, 100 })
        {
            const auto out = renderWith (block);
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (1, i), reference.getSample (1, i)) << nameOf (kind) << " block " << block << " sample " << i;
        }
    }
}

TEST (CompressorStage, StaysBounded)
{
    for (Kind kind : { Kind::punch, Kind::leveler })
    {
        Compressor comp (kind, 50);
        expectStageStaysBounded (*comp.stage, { { &comp.amount, 0.0f, 100.0f }, { &comp.mix, 0.0f, 100.0f } });
    }
}

// A non-finite sample costs that sample only: afterwards the stage compresses as if it never came.
TEST (CompressorStage, RecoversFromNonFiniteSamples)
{
    for (Kind kind : { Kind::punch, Kind::leveler })
    {
        const double rate = 48000.0;
        const auto clean = square (-3.0, rate, (int) (0.3 * rate));
        auto dirty = clean;
        dirty[100] = std::numeric_limits<float>::infinity();
        dirty[200] = std::numeric_limits<float>::quiet_NaN();
        Compressor a (kind, 70), b (kind, 70);
        const auto fromClean = render (a, clean, rate), fromDirty = render (b, dirty, rate);
        EXPECT_NEAR (fromDirty.getSample (0, (int) clean.size() - 1), fromClean.getSample (0, (int) clean.size() - 1), 1e-5f) << nameOf (kind);
        EXPECT_NEAR (b.stage->reductionDb.load(), a.stage->reductionDb.load(), 0.01f) << nameOf (kind);
    }
}
