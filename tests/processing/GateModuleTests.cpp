#include <gtest/gtest.h>
#include "processing/GateModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"

using namespace velto::test;

namespace
{
// A constant -120 dB on a second channel: below the detector's -90 dB floor, so it never moves
// the gate, yet out / in on that channel is the gain the gate applied at each sample.
constexpr float probe = 1.0e-6f;

float amplitudeOf (double db) { return (float) std::pow (10.0, db / 20.0); }

// Constant magnitude with the sign flipping every half period: the detector sees a steady level.
std::vector<float> square (float amplitude, int numSamples, int halfPeriod = 240)
{
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = (i / halfPeriod) % 2 == 0 ? amplitude : -amplitude;
    return x;
}

std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

struct Gate
{
    std::atomic<float> thresholdDb { -40.0f }, amount { 100.0f };
    GateModule stage { &thresholdDb, &amount };
    StageRunner runner { stage };
    double rate;

    Gate (double sampleRate, float thr, float amountPercent) : rate (sampleRate)
    {
        thresholdDb = thr;
        amount = amountPercent;
        stage.prepare (stageSpec (rate, 2));
    }

    // Runs `signal` on the first channel with the probe on the second; returns the output of both.
    juce::AudioBuffer<float> run (const std::vector<float>& signal, int hostBlock = 32)
    {
        juce::AudioBuffer<float> b (2, (int) signal.size());
        b.copyFrom (0, 0, signal.data(), (int) signal.size());
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (1, i, probe);
        runner.run (b, hostBlock);
        return b;
    }

    // The reduction in dB (positive) applied at each sample of `signal`.
    std::vector<double> reductionDb (const std::vector<float>& signal, int hostBlock = 32)
    {
        const auto out = run (signal, hostBlock);
        std::vector<double> r ((size_t) out.getNumSamples());
        for (int i = 0; i < out.getNumSamples(); ++i)
            r[(size_t) i] = -20.0 * std::log10 ((double) out.getSample (1, i) / probe);
        return r;
    }
};

double meanOfLast (const std::vector<double>& x, int n)
{
    double sum = 0.0;
    for (size_t i = x.size() - (size_t) n; i < x.size(); ++i)
        sum += x[i];
    return sum / n;
}
} // namespace

TEST (Gate, SteadyLevelBelowTheThresholdIsReducedBySlope)
{
    struct Case { double rate; float thr, amount; double levelDb, expectedDb; };
    const Case cases[] = {
        { 48000.0, -40.0f, 100.0f, -50.0, 30.0 },   // 3 dB per dB
        { 48000.0, -40.0f, 50.0f, -50.0, 15.0 },
        { 48000.0, -40.0f, 100.0f, -70.0, 60.0 },   // 30 dB below: exactly the full 60 dB
        { 48000.0, -40.0f, 100.0f, -85.0, 60.0 },   // never more than 60
        { 96000.0, -60.0f, 30.0f, -65.0, 4.5 },
        { 44100.0, -20.0f, 100.0f, -21.0, 3.0 },
        { 48000.0, -40.0f, 0.0f, -70.0, 0.0 },      // no amount, no reduction
        { 48000.0, -40.0f, 100.0f, -30.0, 0.0 },    // above the threshold
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, thr " << c.thr << ", amount " << c.amount << ", level " << c.levelDb);
        Gate gate (c.rate, c.thr, c.amount);
        const auto r = gate.reductionDb (square (amplitudeOf (c.levelDb), (int) (1.5 * c.rate)), 29);
        EXPECT_NEAR (meanOfLast (r, (int) (0.1 * c.rate)), c.expectedDb, 0.01);
        EXPECT_NEAR (gate.stage.reductionDb.load(), c.expectedDb, 0.01);
    }
}

TEST (Gate, ThresholdOpensOnlyAboveAndHysteresisHoldsItOpen)
{
    // Three phases: at (or just above) the threshold, then 1 dB under it, then 6 dB under it.
    const float a = 0.1f;
    const float thr = 20.0f * std::log10 (a);   // the detected level of a steady 0.1
    ASSERT_NEAR (thr, -20.0f, 1e-5f);

    struct Case { double aboveDb; double expected[3]; };
    const Case cases[] = {
        { 0.0, { 0.0, 3.0, 18.0 } },   // exactly at the threshold: stays closed, no reduction
        { 0.5, { 0.0, 0.0, 18.0 } },   // opened: 1 dB under holds it open for good, 6 dB closes it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.aboveDb << " dB above the threshold first");
        Gate gate (48000.0, thr, 100.0f);
        const int phase = 57600;   // 1.2 s
        const auto first = c.aboveDb == 0.0 ? a : a * amplitudeOf (c.aboveDb);
        const auto r = gate.reductionDb (concat ({ square (first, phase), square (a * amplitudeOf (-1.0), phase),
                                                   square (a * amplitudeOf (-6.0), phase) }));
        for (int p = 0; p < 3; ++p)
        {
            const std::vector<double> part (r.begin() + p * phase, r.begin() + (p + 1) * phase);
            EXPECT_NEAR (meanOfLast (part, 2400), c.expected[p], 0.01) << "phase " << p;
        }
        if (c.aboveDb == 0.0)
        {
            EXPECT_EQ (r[(size_t) phase - 1], 0.0) << "a level exactly at the threshold gives no reduction";
        }
    }
}

TEST (Gate, HoldsSixtyMillisecondsOnceTheLevelIsWellBelowTheThreshold)
{
    for (auto [rate, hold] : { std::pair { 48000.0, 2880 }, { 44100.0, 2646 }, { 96000.0, 5760 } })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const float thr = -30.0f;
        const int drop = (int) (0.5 * rate);
        const auto signal = concat ({ square (amplitudeOf (-20.0), drop), square (amplitudeOf (-50.0), drop) });

        // The first sample whose detected level (0.5 ms attack, 130 ms release) is more than
        // 3 dB below the threshold.
        velto::PeakDetector detected;
        detected.setTimes (0.5, 130.0, rate);
        int below = -1;
        for (int i = 0; i < (int) signal.size() && below < 0; ++i)
        {
            detected.push (std::abs (signal[(size_t) i]));
            if (i >= drop && detected.levelDb() < thr - 3.0f)
                below = i;
        }
        ASSERT_GT (below, drop);

        Gate gate (rate, thr, 100.0f);
        const auto out = gate.run (signal, 7);
        int firstReduced = -1;
        for (int i = drop; i < out.getNumSamples() && firstReduced < 0; ++i)
            if (out.getSample (1, i) != probe)
                firstReduced = i;

        EXPECT_EQ (firstReduced - below + 1, hold) << "closes on the hold length's sample counted from the first one below";
    }
}

TEST (Gate, ClosedAfterResetReducingOnTheClosingTime)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        Gate gate (rate, -40.0f, 100.0f);
        const auto r = gate.reductionDb (square (amplitudeOf (-70.0), (int) (0.2 * rate)));
        EXPECT_GT (r[0], 0.0);
        // 60 dB target approached on an 80 ms time constant: 1 - 1/e of it after 80 ms.
        EXPECT_NEAR (r[(size_t) std::lround (0.08 * rate) - 1], 60.0 * (1.0 - std::exp (-1.0)), 0.02);
    }
}

TEST (Gate, MeterPublishesTheLargestReductionOfEach10msWindow)
{
    for (auto [rate, window] : { std::pair { 48000.0, 480 }, { 44100.0, 441 } })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        Gate gate (rate, -40.0f, 100.0f);
        EXPECT_EQ (gate.stage.reductionDb.load(), 0.0f);

        // Reduction grows from the start, then the gate opens mid-window and it falls quickly.
        const auto signal = concat ({ square (amplitudeOf (-60.0), 1000), square (amplitudeOf (-20.0), 3000) });
        const int n = (int) signal.size();
        std::vector<float> published ((size_t) n);
        std::vector<double> applied ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const auto r = gate.reductionDb ({ signal[(size_t) i] }, 1);
            applied[(size_t) i] = r[0];
            published[(size_t) i] = gate.stage.reductionDb.load();
        }

        for (int i = 0; i < window - 1; ++i)
            ASSERT_EQ (published[(size_t) i], 0.0f) << "nothing before a full window";
        for (int k = 1; (k + 1) * window <= n; ++k)
        {
            const double largest = *std::max_element (applied.begin() + (k - 1) * window, applied.begin() + k * window);
            for (int i = k * window - 1; i < (k + 1) * window - 1; ++i)
                ASSERT_NEAR (published[(size_t) i], largest, 1e-3) << "window " << k << ", sample " << i;
        }
        EXPECT_GT (published[(size_t) 2 * window - 1], 10.0f);   // the window where it opened shows its start
        gate.stage.reset();
        EXPECT_EQ (gate.stage.reductionDb.load(), 0.0f);
    }
}

TEST (Gate, SilenceGivesTheFloorReduction)
{
    // Silence is a level of -90 dB: a closed gate reduces by min(60, (thr + 90) * slope).
    struct Case { float thr, amount; double expectedDb; };
    const Case cases[] = { { -40.0f, 100.0f, 60.0 }, { -80.0f, 50.0f, 15.0 }, { -60.0f, 20.0f, 18.0 }, { -20.0f, 10.0f, 21.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "thr " << c.thr << ", amount " << c.amount);
        const double rate = 48000.0;
        std::atomic<float> thr { c.thr }, amount { c.amount };
        GateModule gate (&thr, &amount);
        gate.prepare (stageSpec (rate, 1));
        StageRunner runner { gate };

        juce::AudioBuffer<float> silence (1, (int) (2.0 * rate));
        silence.clear();
        runner.run (silence);
        EXPECT_NEAR (gate.reductionDb.load(), c.expectedDb, 1e-3) << "silence after reset";

        // Sound that opens the gate, then a long silence: the level falls to the same floor.
        auto loud = toBuffer (square (0.5f, (int) (0.3 * rate)), 1);
        runner.run (loud);
        EXPECT_EQ (gate.reductionDb.load(), 0.0f);
        juce::AudioBuffer<float> after (1, (int) (4.0 * rate));
        after.clear();
        runner.run (after);
        EXPECT_NEAR (gate.reductionDb.load(), c.expectedDb, 1e-3) << "long silence after sound";
        EXPECT_FALSE (hasSubnormals (after));
    }
}

TEST (Gate, NoiseHoveringAtTheThresholdDoesNotChatter)
{
    // Noise whose detected level sits on the threshold, swayed by +-depth dB for 4 s.
    const double rate = 48000.0;
    const int n = (int) (4.0 * rate);
    const float a = 0.01f;
    struct Case { double depthDb, swayHz; int mostChanges, leastChanges; };
    const Case cases[] = {
        { 0.0, 1.0, 1, 0 },
        { 2.0, 3.0, 2, 0 },       // inside the hysteresis: opens once at most
        { 8.0, 3.0, 2 * 12 + 1, 0 },
        { 12.0, 1.0, 2 * 4 + 1, 4 },   // slow and wide enough to close in every trough
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "+-" << c.depthDb << " dB at " << c.swayHz << " Hz");
        auto signal = whiteNoise (n, a, 7);
        for (int i = 0; i < n; ++i)
            signal[(size_t) i] *= amplitudeOf (c.depthDb * std::sin (2.0 * pi * c.swayHz * i / rate));

        Gate gate (rate, 20.0f * std::log10 (a), 100.0f);
        const auto out = gate.run (signal, 32);

        // Open below 1 dB of reduction, closed beyond 6 dB; count the changes between the two.
        int changes = 0;
        bool closed = false;
        float largestGainStep = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float g = out.getSample (1, i) / probe;
            const double r = -20.0 * std::log10 (g);
            if ((closed && r < 1.0) || (! closed && r > 6.0))
            {
                closed = ! closed;
                ++changes;
            }
            if (i > 0)
                largestGainStep = std::max (largestGainStep, std::abs (g - out.getSample (1, i - 1) / probe));
        }
        EXPECT_LE (changes, c.mostChanges);
        EXPECT_LT (largestGainStep, 0.01f) << "the gain moves by less than 1 % of the signal per sample";
        if (c.leastChanges > 0)
        {
            EXPECT_GE (changes, c.leastChanges) << "a wide slow sway does open and close the gate";
        }
    }
}

TEST (Gate, OpeningAndClosingAddNoStepToSpeechLikeBursts)
{
    // Every 1.5 s: 300 ms of 1 kHz at -10 dB, then 1.2 s of -70 dB noise; threshold -40 dB.
    const double rate = 48000.0;
    const int n = (int) (4.5 * rate), burst = 14400, period = 72000;
    auto signal = whiteNoise (n, amplitudeOf (-70.0), 3);
    for (int i = 0; i < n; ++i)
        if (i % period < burst)
            signal[(size_t) i] = amplitudeOf (-10.0) * (float) std::sin (2.0 * pi * 1000.0 * i / rate);

    Gate gate (rate, -40.0f, 100.0f);
    const auto out = gate.run (signal, 11);
    const float inputStep = largestStep (signal.data(), n);
    EXPECT_LT (largestStep (out.getReadPointer (0), n), inputStep * 1.1f);

    auto changeDb = [&] (int end) { return rmsDb (out.getReadPointer (0) + end - 2400, 2400) - rmsDb (signal.data() + end - 2400, 2400); };
    for (int p = 1; p < 3; ++p)
    {
        EXPECT_NEAR (changeDb (p * period + burst), 0.0, 0.01) << "a burst passes untouched";
        // The release and hold keep the gate open for about half a second into the pause.
        EXPECT_NEAR (changeDb ((p + 1) * period), -60.0, 0.5) << "the end of a pause is turned fully down";
    }
}

TEST (Gate, NonFiniteSamplesDoNotJamTheGate)
{
    const double rate = 48000.0;
    Gate gate (rate, -40.0f, 100.0f);
    auto loud = square (amplitudeOf (-20.0), 24000);
    loud[5000] = std::numeric_limits<float>::infinity();
    loud[5001] = -std::numeric_limits<float>::infinity();
    loud[9000] = std::numeric_limits<float>::quiet_NaN();
    const auto r = gate.reductionDb (concat ({ loud, square (amplitudeOf (-50.0), 72000) }));
    EXPECT_EQ (r[23999], 0.0) << "sound above the threshold still passes";
    EXPECT_NEAR (r.back(), 30.0, 0.05) << "sound below the threshold is still turned down";
}

TEST (Gate, StaysFiniteAtEveryRateAndBlockSize)
{
    std::atomic<float> thr { -40.0f }, amount { 100.0f };
    GateModule stage (&thr, &amount);
    expectStageStaysBounded (stage, { { &thr, -80.0f, -20.0f }, { &amount, 0.0f, 100.0f } });
}

TEST (Gate, RunsInTheChainAtPositionTwo)
{
    const double rate = 48000.0;
    auto processor = makeProcessor (2, rate);
    ASSERT_NE (processor->gateStage, nullptr);
    setParam (*processor, "gate_thresh", -40.0f);
    setParam (*processor, "gate_amount", 100.0f);
    processor->reset();

    auto measure = [&]
    {
        auto buffer = toBuffer (sine (1000.0, rate, 48000, amplitudeOf (-70.0)), 2);
        processInBlocks (*processor, buffer, { 512, 37, 128 });
        return rmsDb (buffer.getReadPointer (1) + 24000, 24000) - (-70.0 - 3.0103);
    };
    EXPECT_NEAR (measure(), -60.0, 0.1);
    EXPECT_NEAR (processor->gateStage->reductionDb.load(), 60.0f, 0.01f);

    setParam (*processor, "bypass_gate", 1.0f);
    EXPECT_NEAR (measure(), 0.0, 0.01);
}
