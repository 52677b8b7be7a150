/*
 * Tests the output stage, an OutputModule that reads a gain in dB and a limiter switch through
 * atomics the test owns. Most tests build a fresh OutputRig, which prepares the stage for one rate
 * and channel count and hands audio to StageRunner in host blocks. An optional callback changes
 * parameters by sample position. The checks cover the reported latency against the real delay,
 * bit-exact gain and delay with the limiter off, sample and true peaks held under
 * OutputModule::ceiling, the gain curve around one spike, the 30 ms limiter glide, the sticky clip
 * flag, non-finite input and allocation-free processing.
 */
#include <gtest/gtest.h>
#include "processing/OutputModule.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/StageBounds.h"
#include "tests/support/TruePeak.h"

using namespace velto::test;

namespace
{
const float ceilingF = (float) OutputModule::ceiling;
// Linear factor of 0.1 dB, 10^0.005 ≈ 1.0116, the headroom the true-peak check allows above the
// ceiling.
const double truePeakAllowance = std::pow (10.0, 0.1 / 20.0);   // 0.1 dB

// One output stage with its own parameter values, driven on the 32-sample grid.
struct OutputRig
{
    // The stage reads its parameters through pointers to these atomics, so tests can move them
    // between blocks or from the runner's callback. The limiter defaults to on.
    std::atomic<float> gainDb { 0.0f }, limiter { 1.0f };
    // Members initialise in declaration order, so the atomics exist before the stage takes their
    // addresses, and the stage exists before the runner refers to it; the order of these three
    // lines matters.
    OutputModule stage { &gainDb, &limiter };
    StageRunner runner { stage };

    // The parameters are stored before prepare, so the stage starts with the values the test wants
    // from its first sample.
    OutputRig (double rate, int channels, bool limiterOn = true, float gain = 0.0f)
    {
        gainDb = gain;
        limiter = limiterOn ? 1.0f : 0.0f;
        stage.prepare (stageSpec (rate, channels));
    }

    // hostBlock is the size of each block handed to the stage. When before is given, it is called
    // with a sample position, which tests use to move parameters at chosen points.
    void run (juce::AudioBuffer<float>& b, int hostBlock = 32, const std::function<void (int)>& before = {})
    {
        runner.run (b, hostBlock, before);
    }
};

// Loud material for the limiter (about +20 dB): tones, and as transients a click, a naive square
// burst, a pair of equal samples (whose peak lies between them), a decaying noise burst below 16 kHz.
std::vector<float> loudMaterial (const juce::String& kind, double rate, int n, double phase)
{
    std::vector<float> x ((size_t) n, 0.0f);
    // Transients start a third of the way in, so the first third of the render is silent.
    const int at = n / 3;
    if (kind.startsWith ("tone"))
    {
        // A tone, not a click: it fades in over 2 ms.
        x = sine (kind.fromFirstOccurrenceOf (" ", false, false).getDoubleValue(), rate, n, 10.0f, phase);
        // A raised-cosine fade from 0 toward 1 over 2 ms, for example 96 samples at 48 kHz.
        const int fade = (int) (0.002 * rate);
        for (int i = 0; i < fade; ++i)
            x[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (pi * i / fade));
        return x;
    }
    // The click is one sample of 10. The square toggles every rate/200 samples (240 at 48 kHz, so
    // 100 Hz) for 10 ms, one full period, with no band limit. The pair is two adjacent samples of
    // 10.
    if (kind == "click")
        x[(size_t) at] = 10.0f;
    else if (kind == "square")
        for (int i = at; i < at + (int) (0.01 * rate); ++i)
            x[(size_t) i] = (i / (int) (rate / 200.0)) % 2 ? 10.0f : -10.0f;
    else if (kind == "pair")
        x[(size_t) at] = x[(size_t) at + 1] = 10.0f;
    else if (kind == "burst")
    {
        // Noise with a 10 ms decay, kept below 16 kHz like the tones (Blackman-windowed sinc).
        const auto noise = whiteNoise (n, 10.0f, 7);
        // Cutoff as a fraction of Nyquist: 2 × 16000 / 48000 ≈ 0.667 at 48 kHz, and 0.333 at 96
        // kHz.
        const double wc = 2.0 * 16000.0 / rate;
        // Starting 127 samples before the onset lets the 255-tap symmetric filter spread the burst
        // backwards in time. Inputs with j < at are skipped below, so only noise from the onset on
        // enters the filter.
        for (int i = std::max (0, at - 127); i < n; ++i)
        {
            double acc = 0.0;
            for (int k = -127; k <= 127; ++k)
            {
                const int j = i - k;
                if (j < at || j >= n)
                    continue;
                // Ideal low-pass taps sin(pi·wc·k)/(pi·k), taking their limit wc at k = 0 to avoid
                // a division by zero.
                const double lowpass = k == 0 ? wc : std::sin (pi * wc * k) / (pi * k);
                // Blackman window over k = -127..127, scaled by 128, so it is 1 at k = 0 and close
                // to zero at both ends.
                const double window = 0.42 + 0.5 * std::cos (pi * k / 128.0) + 0.08 * std::cos (2.0 * pi * k / 128.0);
                // Each noise sample is weighted by its own decay, exp(-(j - at) / 10 ms), before
                // filtering, so the envelope is shaped inside the band limit.
                acc += lowpass * window * noise[(size_t) j] * std::exp (-(j - at) / (0.01 * rate));
            }
            x[(size_t) i] = (float) acc * 1.5f;
        }
    }
    return x;
}
} // namespace

TEST (OutputStage, LatencyIsTheLookAheadAtEveryRate)
{
    // Expected latency per rate. The impulse at index 10 must then peak at 10 + latency, so the
    // figure the stage reports matches the delay it applies. With the limiter off, only the delay
    // acts on the impulse.
    struct Case { double rate; int latency; };
    for (auto c : { Case { 16000.0, 32 }, { 22050.0, 33 }, { 32000.0, 48 }, { 44100.0, 66 },
                    { 48000.0, 72 }, { 88200.0, 132 }, { 96000.0, 144 }, { 192000.0, 288 } })
    {
        OutputRig rig (c.rate, 1, false);
        EXPECT_EQ (rig.stage.getLatencySamples(), c.latency) << c.rate;
        auto b = toBuffer (impulse (400, 10, 0.5f), 1);
        rig.run (b);
        EXPECT_EQ (peakIndex (b.getReadPointer (0), 400), 10 + c.latency) << c.rate;
    }
}

TEST (OutputStage, LimiterOffIsGainAndDelayBitExact)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int channels : { 1, 2 })
            for (int hostBlock : { 1, 7, 32, 100 })
            {
                // A gain of -7.5 dB with the limiter off. The noise reaches about 8, so the output
                // stays far above full scale and must still pass untouched.
                OutputRig rig (rate, channels, false, -7.5f);
                const int n = 3000, latency = rig.stage.getLatencySamples();
                juce::AudioBuffer<float> input (channels, n);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto x = whiteNoise (n, 8.0f, 3 + ch);   // far over the ceiling
                    input.copyFrom (ch, 0, x.data(), n);
                }
                auto out = input;
                rig.run (out, hostBlock);
                // ASSERT_EQ compares floats exactly, so this holds only if the stage multiplies by
                // the same float from velto::dbToGain. The first latency samples must be exact
                // zeros.
                const float g = velto::dbToGain (-7.5f);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (out.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency) * g)
                            << rate << " ch" << ch << " block " << hostBlock << " i " << i;
                // The clip flag rises even with the limiter off, because the output passes
                // magnitude 1.
                EXPECT_TRUE (rig.stage.clipFlag.load());
            }
}

TEST (OutputStage, GainAtOrBelowMinus100DbIsSilence)
{
    OutputRig rig (48000.0, 2, true, -100.0f);
    auto b = toBuffer (sine (440.0, 48000.0, 2000, 1.0f), 2);
    rig.run (b);
    EXPECT_EQ (peakAbs (b.getReadPointer (0), 2000), 0.0f);
    EXPECT_EQ (peakAbs (b.getReadPointer (1), 2000), 0.0f);
}

TEST (OutputStage, ClipFlagRisesAtFullScaleAndOnlyTheEditorClearsIt)
{
    // +6 dB on a -3 dBFS sine with the limiter off reaches about +3 dBFS.
    OutputRig rig (48000.0, 2, false, 6.0f);
    auto b = toBuffer (sine (500.0, 48000.0, 4800, 0.7079f), 2);
    rig.run (b);
    // 0.7079 is -3 dBFS. Adding +6 dB gives 1.413, about +3.0 dBFS, checked to within 0.05 dB.
    EXPECT_NEAR (20.0 * std::log10 (peakAbs (b.getReadPointer (1), 4800)), 3.0, 0.05);
    EXPECT_TRUE (rig.stage.clipFlag.load());
    // reset leaves the flag raised.
    rig.stage.reset();
    EXPECT_TRUE (rig.stage.clipFlag.load());

    rig.stage.clipFlag.exchange (false);   // the editor's clear
    // 0.3 raised by 6 dB is about 0.6, below full scale, so the flag must stay down once cleared.
    auto quiet = toBuffer (sine (500.0, 48000.0, 4800, 0.3f), 2);
    rig.run (quiet);
    EXPECT_FALSE (rig.stage.clipFlag.load());

    // Magnitude exactly 1 counts, the float just below does not; either channel, either sign.
    struct Case { int channel; float value; bool clips; };
    // 0.99999994f is the largest float below 1, so the flag trips at a magnitude of at least 1, on
    // either channel and with either sign, at 0 dB gain with the limiter off.
    for (auto c : { Case { 0, 1.0f, true }, { 1, -1.0f, true }, { 0, 0.99999994f, false }, { 1, -0.99999994f, false } })
    {
        OutputRig unity (48000.0, 2, false);
        juce::AudioBuffer<float> x (2, 200);
        x.clear();
        x.setSample (c.channel, 20, c.value);
        unity.run (x);
        EXPECT_EQ (unity.stage.clipFlag.load(), c.clips) << c.value;
    }
}

TEST (OutputStage, LimiterHoldsTheCeilingAndTheTruePeak)
{
    const TruePeakMeter meter (8, 160, 10.0);   // flat to 0.49 of the rate
    const juce::StringArray kinds { "tone 100", "tone 1000", "tone 5000", "tone 9600", "tone 11025", "tone 12000",
                                    "tone 14700", "tone 16000", "click", "square", "pair", "burst" };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int n = (int) (0.06 * rate);
        for (const auto& kind : kinds)
            for (double phase : kind.startsWith ("tone") ? std::vector<double> { 0.0, 0.45, 1.3 } : std::vector<double> { 0.0 })
            {
                // Left takes the material; right a full-scale 1 kHz sine, which must stay under too.
                juce::AudioBuffer<float> b (2, n);
                const auto x = loudMaterial (kind, rate, n, phase);
                const auto fullScale = sine (1000.0, rate, n, 1.0f, phase);
                b.copyFrom (0, 0, x.data(), n);
                b.copyFrom (1, 0, fullScale.data(), n);
                // Default rig: limiter on, gain 0 dB.
                OutputRig rig (rate, 2);
                rig.run (b);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto* y = b.getReadPointer (ch);
                    // No tolerance on the sample peak: every sample must be at or below the
                    // ceiling.
                    ASSERT_LE (peakAbs (y, n), ceilingF) << kind << " " << rate << " phase " << phase << " ch" << ch;
                    // The end of the render is a cut the stage never saw: stop a kernel short of it.
                    EXPECT_LE (meter.measure (y, n, 0, n - meter.halfTaps), OutputModule::ceiling * truePeakAllowance)
                        << kind << " " << rate << " phase " << phase << " ch" << ch;
                }
                // While the limiter holds, the output never reaches magnitude 1, so the clip flag
                // must stay down.
                EXPECT_FALSE (rig.stage.clipFlag.load());
            }
    }
}

TEST (OutputStage, IsolatedPeakIsMetByTheLookAheadAndReleased)
{
    const double rate = 48000.0;
    const int n = 24000, spikeAt = 6000;
    const float carrier = 0.25f;
    // A steady 0.25 carrier, so the output divided by 0.25 is the gain the limiter applied at each
    // sample.
    std::vector<float> x ((size_t) n, carrier);
    // A peak of 2 × ceiling needs a gain of exactly 0.5 to land on the ceiling.
    x[(size_t) spikeAt] = 2.0f * ceilingF;   // 6 dB over the ceiling
    auto b = toBuffer (x, 1);
    OutputRig rig (rate, 1);
    rig.run (b);
    const int latency = rig.stage.getLatencySamples();
    const int exit = spikeAt + latency;
    auto gainAt = [&] (int i) { return b.getSample (0, i) / carrier; };

    int firstReduced = -1;
    // Searches from the first output sample that carries input (index latency) up to the spike's
    // exit for the first gain below 1.
    for (int i = latency; i < exit && firstReduced < 0; ++i)
        if (gainAt (i) < 0.99999f)
            firstReduced = i;
    // At 48 kHz the latency is 72, so the gain starts falling 57 samples before the peak leaves
    // the stage.
    EXPECT_EQ (exit - firstReduced, latency - 15);
    EXPECT_NEAR (b.getSample (0, exit), ceilingF, 1e-6f);   // full depth: 6.02 dB
    EXPECT_LE (b.getSample (0, exit), ceilingF);
    // The gain is already 0.5 one sample before the peak and still 0.5 one sample after it, so
    // full depth is held across the peak.
    EXPECT_NEAR (gainAt (exit - 1), 0.5, 1e-6);
    EXPECT_NEAR (gainAt (exit + 1), 0.5, 1e-6);

    // Once the window has passed the gain recovers with an 80 ms time constant, after the
    // look-ahead's moving average.
    const int recoveryStart = exit + 16;
    // 80 ms later (3840 samples at 48 kHz), an exponential recovery with that time constant leaves
    // e^-1 of the 0.5 deficit, about 0.184.
    const double deficit = 1.0 - gainAt (recoveryStart + (int) (0.08 * rate));
    EXPECT_NEAR (deficit, 0.5 * std::exp (-1.0), 0.02);
    // The last sample is about 18,000 samples past the spike, over four time constants, so the
    // deficit is near 0.005.
    EXPECT_GT (gainAt (n - 1), 0.97);
}

TEST (OutputStage, PeaksInTheFirstSamplesAfterResetAreHeld)
{
    // Peaks at the very first samples after prepare, before the look-ahead has seen any earlier
    // input.
    for (int at : { 0, 1, 3, 20, 57 })
    {
        OutputRig rig (48000.0, 1);
        auto b = toBuffer (impulse (300, at, 4.0f), 1);
        rig.run (b);
        EXPECT_LE (peakAbs (b.getReadPointer (0), 300), ceilingF) << at;
        // A sample of 4.0 needs a gain of ceiling/4 and must land exactly on the ceiling, one
        // latency later.
        EXPECT_NEAR (b.getSample (0, at + rig.stage.getLatencySamples()), ceilingF, 1e-6f) << at;
    }
}

TEST (OutputStage, OutputDoesNotDependOnSubBlocks)
{
    auto render = [] (int hostBlock)
    {
        OutputRig rig (44100.0, 2);
        // The right channel is at half level so the channels differ. The gain steps from +2 dB to
        // -3 dB at positions past 3000.
        auto b = toBuffer (whiteNoise (6000, 3.0f), 2);
        b.applyGain (1, 0, 6000, 0.5f);
        rig.run (b, hostBlock, [&] (int pos) { rig.gainDb = pos > 3000 ? -3.0f : 2.0f; });
        return b;
    };
    // Blocks of 32 give the reference; blocks of 1, 5, 31 and 100 must give bit-identical output.
    const auto reference = render (32);
    for (int hostBlock : { 1, 5, 31, 100 })
    {
        const auto out = render (hostBlock);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << hostBlock << " " << i;
    }
}

TEST (OutputStage, SwitchingTheLimiterGlidesOver30msAtTheSameLatency)
{
    const double rate = 48000.0;
    // Both switch points are multiples of 32 (100 and 300 grid periods), while the host block is
    // 256.
    const int n = 19200, switchOn = 3200, switchOff = 9600;   // both grid points
    const auto x = sine (1000.0, rate, n, 2.0f);   // 6.3 dB over the ceiling
    auto b = toBuffer (x, 1);
    OutputRig rig (rate, 1, false);
    rig.run (b, 256, [&] (int pos) { rig.limiter = pos >= switchOn && pos < switchOff ? 1.0f : 0.0f; });
    const int latency = rig.stage.getLatencySamples();
    EXPECT_EQ (latency, 72);

    // The gain applied at output time t (to the input L samples earlier), read where the sine is
    // large enough to divide by; and where the 30 ms fade has got to by then.
    struct Applied { float gain, fade; };
    // Scans one 1 kHz cycle (48 samples) of input from t - latency for a sample above 1, so the
    // division is well conditioned. It returns output/input there, with the fade expected at that
    // output time: (i + latency - switchedAt + 1) / 1440, clamped to 0..1, where 1440 samples is
    // 30 ms at 48 kHz.
    auto appliedNear = [&] (int t, int switchedAt)
    {
        for (int i = t - latency; i < t - latency + 48; ++i)
            if (std::abs (x[(size_t) i]) > 1.0f)
                return Applied { b.getSample (0, i + latency) / x[(size_t) i],
                                 juce::jlimit (0.0f, 1.0f, (float) (i + latency - switchedAt + 1) / 1440.0f) };
        return Applied { -1.0f, 0.0f };
    };
    // 3000 samples after switch-on the glide is over, and a peak of 2 comes out at the ceiling: a
    // gain of ceiling/2.
    const float limited = appliedNear (switchOn + 3000, switchOn).gain;
    EXPECT_NEAR (limited, ceilingF / 2.0f, 0.01f);
    EXPECT_NEAR (appliedNear (switchOn - 200, switchOn).gain, 1.0f, 1e-6f);
    for (int t : { 300, 720, 1200, 1500 })
    {
        const auto on = appliedNear (switchOn + t, switchOn);
        // After switch-on the gain moves linearly from 1 to the limited gain with the fade; after
        // switch-off it moves back from the limited gain to 1.
        EXPECT_NEAR (on.gain, 1.0f + on.fade * (limited - 1.0f), 2e-3f) << t;
        const auto off = appliedNear (switchOff + t, switchOff);
        EXPECT_NEAR (off.gain, limited + off.fade * (1.0f - limited), 2e-3f) << t;
    }
    // 1600 samples after switch-off, past the 1440-sample fade, the gain is exactly 1 again.
    EXPECT_NEAR (appliedNear (switchOff + 1600, switchOff).gain, 1.0f, 1e-6f);

    // The glide has no step: the output stays as smooth as the sine itself.
    EXPECT_LT (largestStep (b.getReadPointer (0), n), 2.0f * 2.0f * (float) (2.0 * pi * 1000.0 / rate));
    EXPECT_EQ (rig.stage.getLatencySamples(), latency);
}

TEST (OutputStage, NonFiniteInputLeavesAsSilenceAndTheLimiterRecovers)
{
    for (double rate : { 44100.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            // Raising the 0.05 sine by +24 dB gives about 0.79, below the ceiling, so once the
            // stage recovers the sine passes at exactly its gain.
            OutputRig rig (rate, channels, true, 24.0f);
            const int n = (int) (0.6 * rate), latency = rig.stage.getLatencySamples();
            auto b = toBuffer (sine (300.0, rate, n, 0.05f), channels);
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1e38f };
            // 200 bad samples from index 1000, alternating channels in stereo and cycling through
            // NaN, +inf, -inf and the finite but huge 1e38.
            for (int k = 0; k < 200; ++k)
                b.setSample (k % channels, 1000 + k, bad[k % 4]);
            rig.run (b, 13);
            EXPECT_TRUE (allFinite (b)) << rate << " " << channels;
            // The output slot of each bad sample, one latency later, must be exactly 0, including
            // the slot for 1e38.
            for (int k = 0; k < 200; ++k)
                ASSERT_EQ (b.getSample (k % channels, 1000 + k + latency), 0.0f) << k;
            // Long after, the quiet sine comes through at its gain again (+24 dB of 0.05).
            const int last = n - 500;
            // The input sine at last - latency, times the +24 dB gain.
            const float expected = 0.05f * velto::dbToGain (24.0f) * (float) std::sin (2.0 * pi * 300.0 * (last - latency) / rate);
            EXPECT_NEAR (b.getSample (0, last), expected, 2e-3f) << rate << " " << channels;
        }
}

TEST (OutputStage, StaysBoundedWhateverTheSettings)
{
    std::atomic<float> gainDb { 0.0f }, limiter { 1.0f };
    OutputModule stage (&gainDb, &limiter);
    // The shared bounds helper sweeps the gain over -24..24 dB and the limiter switch over 0..1.
    expectStageStaysBounded (stage, { { &gainDb, -24.0f, 24.0f }, { &limiter, 0.0f, 1.0f } });
}

TEST (OutputStage, ProcessAllocatesNothing)
{
    // prepare runs outside the counter's scope, so only processing, in 17-sample blocks, is
    // counted.
    OutputRig rig (96000.0, 2);
    auto b = toBuffer (whiteNoise (4096, 5.0f), 2);
    ScopedAllocationCount allocations;
    rig.run (b, 17);
    EXPECT_EQ (allocations.count(), 0);
}

// Figures for the record, not pass/fail: run with --gtest_also_run_disabled_tests.
// The worst true-peak overshoot of tones from 16 kHz up to just under Nyquist, steady and at an
// abrupt start (which is a full-band click), and of a full-band noise burst, measured with a long
// interpolator that stays flat to within 0.005 of the sample rate of Nyquist.
TEST (DISABLED_OutputLimiterReport, TruePeakOvershootAboveSixteenKilohertz)
{
    const TruePeakMeter meter (16, 420, 12.0);
    auto overshootDb = [&] (const float* y, int n, int begin, int end) { return toDb (meter.measure (y, n, begin, end) / OutputModule::ceiling); };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Worst overshoot and its frequency, for the steady state and for the onset; -100 dB
        // starts below any real figure.
        double steady = -100.0, steadyF = 0.0, onset = -100.0, onsetF = 0.0;
        const double top = 0.495 * rate;
        for (int step = 0; step <= 60; ++step)
        {
            // 61 frequencies, evenly spaced from 16 kHz to 0.495 of the rate.
            const double f = 16000.0 + (top - 16000.0) * step / 60.0;
            for (double phase : { 0.0, 0.7, 1.3, 2.1, 2.9 })
                for (float amp : { 1.0f, 10.0f })
                {
                    const int n = (int) (0.25 * rate);
                    auto b = toBuffer (sine (f, rate, n, amp, phase), 1);
                    OutputRig rig (rate, 1);
                    rig.run (b);
                    const int latency = rig.stage.getLatencySamples();
                    const auto* y = b.getReadPointer (0);
                    // The steady window runs from 1024 to 450 samples before the end. The onset
                    // window runs from 16 samples before the first delayed input sample to 256
                    // after it.
                    const double s = overshootDb (y, n, n - 1024, n - 450);
                    const double o = overshootDb (y, n, latency - 16, latency + 256);
                    if (s > steady) { steady = s; steadyF = f; }
                    if (o > onset) { onset = o; onsetF = f; }
                }
        }
        double noise = -100.0;
        for (int seed = 1; seed <= 10; ++seed)
        {
            const int n = (int) (0.05 * rate);
            auto x = whiteNoise (n, 10.0f, seed);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] *= (float) std::exp (-i / (0.01 * rate));
            auto b = toBuffer (x, 1);
            OutputRig rig (rate, 1);
            rig.run (b);
            noise = std::max (noise, overshootDb (b.getReadPointer (0), n, 0, n - 450));
        }
        printf ("%.0f Hz, tones 16000..%.0f Hz: steady %+.3f dB (worst at %.0f Hz), abrupt start %+.3f dB (%.0f Hz); "
                "full-band noise burst %+.3f dB\n", rate, top, steady, steadyF, onset, onsetF, noise);
    }
}

