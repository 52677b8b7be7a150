/*
 * Tests VoxAnalyzer in three groups: the profile it computes from a buffer of generated or spoken
 * audio, the capture ring that pushSamples fills and captureLatest copies out, and the background
 * thread that analyses the capture and hands the result to the message thread. The helpers analyse
 * a vector under bufferLock, build an analyser prepared the way the processor prepares one, feed a
 * mono vector through pushSamples in fixed blocks, and poll a condition until a timeout. The
 * thread tests follow the order captureLatest, requestAnalysis, then handleUpdateNowIfNeeded,
 * which either calls onProfile or only stores the result for getLatest.
 */
#include <gtest/gtest.h>
#include <future>
#include <thread>
#include "analysis/VoxAnalyzer.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/Speech.h"

using namespace velto::test;

namespace
{
constexpr double rate = 48000.0;
// Nine seconds at 48 kHz is 9 × 48000 = 432000 samples, which is the capture length the ring tests
// check.
constexpr int nineSeconds = 432000;   // at 48 kHz

VoxProfile analyse (VoxAnalyzer& analyzer, const std::vector<float>& x, double sampleRate = rate)
{
    // Direct analyses take bufferLock. The thread tests hold the same lock to keep a running
    // analysis from finishing.
    const juce::ScopedLock sl (analyzer.bufferLock);
    return analyzer.analyzeBuffer (x.data(), (int) x.size(), sampleRate);
}

// An analyser prepared at `sampleRate`, the way the processor prepares it.
std::unique_ptr<VoxAnalyzer> preparedAnalyzer (double sampleRate = rate)
{
    auto a = std::make_unique<VoxAnalyzer>();
    a->prepare (sampleRate);
    return a;
}

int loudestBand (const VoxProfile& p)
{
    // Returns the index of the first maximum, so a tie goes to the lower band.
    return (int) (std::max_element (std::begin (p.bandsDb), std::end (p.bandsDb)) - std::begin (p.bandsDb));
}

void push (VoxAnalyzer& analyzer, const std::vector<float>& mono, int block = 480)
{
    // The last block may be shorter. For example, 1000 samples in blocks of 480 are fed as 480,
    // 480 and 40.
    for (size_t start = 0; start < mono.size(); start += (size_t) block)
    {
        const int len = (int) std::min ((size_t) block, mono.size() - start);
        // The AudioBuffer wraps the vector's memory instead of copying it. The const_cast is
        // needed only because that constructor takes non-const channel pointers.
        float* channels[1] = { const_cast<float*> (mono.data()) + start };
        analyzer.pushSamples (juce::AudioBuffer<float> (channels, 1, len));
    }
}

template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Polls once a millisecond. It returns false only once the counter has passed the deadline, so
    // a condition that is already true returns at once.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

// ---- the analysis on generated signals -------------------------------------------------------

TEST (VoxAnalyzerAnalysis, NeedsEightFramesForAProfile)
{
    auto analyzer = preparedAnalyzer();
    const auto noise = whiteNoise (18432, 0.3f);
    // 18432 samples give a profile and one sample fewer does not, so 18432 is the exact threshold.
    // Empty input is invalid too.
    EXPECT_FALSE (analyse (*analyzer, std::vector<float> (noise.begin(), noise.end() - 1)).valid);
    EXPECT_TRUE (analyse (*analyzer, noise).valid);
    EXPECT_FALSE (analyse (*analyzer, {}).valid);
}

TEST (VoxAnalyzerAnalysis, DigitalSilenceGivesAValidQuietProfile)
{
    auto analyzer = preparedAnalyzer();
    // Silence still counts as a valid profile. Its fields sit at fixed floors: -120 dB for the
    // bands, -90 dB for level and noise floor, and 6500 Hz for the sibilance centre.
    const auto p = analyse (*analyzer, std::vector<float> (nineSeconds, 0.0f));
    ASSERT_TRUE (p.valid);
    EXPECT_TRUE (p.likelyFullMix);
    for (float band : p.bandsDb)
        EXPECT_FLOAT_EQ (band, -120.0f);
    EXPECT_EQ (p.sibilanceRatio, 0.0f);
    EXPECT_EQ (p.lowMudRatio, 0.0f);
    EXPECT_EQ (p.harshRatio, 0.0f);
    EXPECT_EQ (p.sibilanceCenterHz, 6500.0f);
    EXPECT_EQ (p.pitchMeanHz, 0.0f);
    EXPECT_EQ (p.noiseFloorDb, -90.0f);
    EXPECT_EQ (p.rmsDb, -90.0f);
    EXPECT_EQ (p.crestFactorDb, 0.0f);
}

TEST (VoxAnalyzerAnalysis, SteadySineAt200Hz)
{
    auto analyzer = preparedAnalyzer();
    const auto p = analyse (*analyzer, sine (200.0, rate, nineSeconds, 0.5f));
    ASSERT_TRUE (p.valid);
    EXPECT_TRUE (p.likelyFullMix);
    EXPECT_NEAR (p.pitchMeanHz, 200.0f, 0.5f);
    EXPECT_NEAR (p.pitchRangeSemitones, 0.0f, 0.05f);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2 ≈ 0.354, which is 20·log10(0.354) ≈ -9.03 dBFS.
    // Its peak-to-RMS ratio of √2 gives the 3.01 dB crest factor.
    EXPECT_NEAR (p.rmsDb, -9.03f, 0.02f);
    EXPECT_NEAR (p.crestFactorDb, 3.01f, 0.03f);
    EXPECT_EQ (loudestBand (p), 8);   // 167.5 to 218.5 Hz
}

TEST (VoxAnalyzerAnalysis, PausesUnderAQuietFloorAreLeftOut)
{
    // One-second bursts of a 220 Hz tone (-15 dBFS RMS) with one-second pauses of noise 30 dB down.
    auto analyzer = preparedAnalyzer();
    const int second = (int) rate;
    const auto tone = sine (220.0, rate, nineSeconds, 0.25f);
    const auto floorNoise = whiteNoise (nineSeconds, 0.25f * 0.0316f * std::sqrt (3.0f / 2.0f), 7);
    std::vector<float> x ((size_t) nineSeconds);
    for (int i = 0; i < nineSeconds; ++i)
        x[(size_t) i] = (i / second) % 2 == 0 ? tone[(size_t) i] : floorNoise[(size_t) i];

    const auto p = analyse (*analyzer, x);
    ASSERT_TRUE (p.valid);
    EXPECT_FALSE (p.likelyFullMix);
    // -45.05 dB is the tone's level of -15.05 dB minus the 30 dB gap between tone and pause noise.
    EXPECT_NEAR (p.noiseFloorDb, -45.05f, 1.0f);
    // With the pauses counted the level would sit about 3 dB lower.
    EXPECT_NEAR (p.rmsDb, -15.05f, 0.6f);
    EXPECT_NEAR (p.pitchMeanHz, 220.0f, 1.0f);
}

TEST (VoxAnalyzerAnalysis, NoiseHasNoPitch)
{
    auto analyzer = preparedAnalyzer();
    const auto p = analyse (*analyzer, whiteNoise (nineSeconds, 0.3f));
    ASSERT_TRUE (p.valid);
    EXPECT_EQ (p.pitchMeanHz, 0.0f);
    EXPECT_EQ (p.pitchRangeSemitones, 0.0f);
}

TEST (VoxAnalyzerAnalysis, TonesLandInTheirPowerRatios)
{
    struct Case { double hz; float sibilance, mud, harsh; };
    const Case cases[] = {
        { 6000.0, 1.0f, 0.0f, 0.0f },
        { 300.0, 0.0f, 1.0f, 0.0f },
        { 3000.0, 0.0f, 0.0f, 1.0f },
        { 1000.0, 0.0f, 0.0f, 0.0f },
    };
    auto analyzer = preparedAnalyzer();
    // One analyser serves every case, so each analysis must not depend on the ones before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto p = analyse (*analyzer, sine (c.hz, rate, nineSeconds, 0.5f));
        ASSERT_TRUE (p.valid);
        // Each band tone must put all its power into its own ratio and none into the others. For
        // example, 6000 Hz gives a sibilance ratio of 1 and 300 Hz a mud ratio of 1, while 1000 Hz
        // falls in none of the three.
        EXPECT_NEAR (p.sibilanceRatio, c.sibilance, 0.01f);
        EXPECT_NEAR (p.lowMudRatio, c.mud, 0.01f);
        EXPECT_NEAR (p.harshRatio, c.harsh, 0.01f);
        if (c.hz == 6000.0)
        {
            EXPECT_NEAR (p.sibilanceCenterHz, 6000.0f, 12.0f);
        }
    }
}

TEST (VoxAnalyzerAnalysis, BandEdgesFallOnBinsAt48k)
{
    auto analyzer = preparedAnalyzer();
    // With a 4096-point spectrum at 48 kHz each bin is about 11.72 Hz wide, so bin 1700 is about
    // 19922 Hz.
    const double binHz = rate / 4096.0;

    // Band 25 ends at bin 1706: a tone on bin 1700 is inside, one on bin 1712 only leaks in.
    const auto inside = analyse (*analyzer, sine (1700 * binHz, rate, 40000, 0.5f));
    const auto outside = analyse (*analyzer, sine (1712 * binHz, rate, 40000, 0.5f));
    EXPECT_EQ (loudestBand (inside), 25);
    // Leakage from one bin past the band edge must stay more than 40 dB below a tone inside the
    // band.
    EXPECT_GT (inside.bandsDb[25] - outside.bandsDb[25], 40.0f);

    // Band 0 starts at bin 1 (11.7 Hz): a tone between bins 1 and 2 is heard there.
    const auto lowest = analyse (*analyzer, sine (1.5 * binHz, rate, nineSeconds, 0.5f));
    // (Bins 3 and 4 still hold the window's main lobe.)
    for (int band = 4; band < VoxProfile::numBands; ++band)
        EXPECT_GT (lowest.bandsDb[0], lowest.bandsDb[band] + 30.0f) << band;
}

TEST (VoxAnalyzerAnalysis, NonFiniteSamplesAreReadAsTheProcessorWouldPassThem)
{
    auto analyzer = preparedAnalyzer();
    auto clean = sine (200.0, rate, nineSeconds, 0.5f);
    auto dirty = clean;
    // A NaN is written every 9973 samples from sample 1000 on. The clean copy gets 0 in the same
    // places, which is how a non-finite sample is expected to read.
    for (size_t i = 1000; i < dirty.size(); i += 9973)
    {
        dirty[i] = std::numeric_limits<float>::quiet_NaN();
        clean[i] = 0.0f;
    }
    dirty[5] = std::numeric_limits<float>::infinity();
    clean[5] = 0.0f;
    // A huge finite value is expected to read as 10000, so the clean copy holds 10000 there.
    dirty[7] = 1.0e9f;
    clean[7] = 10000.0f;

    const auto a = analyse (*analyzer, dirty);
    const auto b = analyse (*analyzer, clean);
    ASSERT_TRUE (a.valid);
    EXPECT_TRUE (std::isfinite (a.rmsDb) && std::isfinite (a.crestFactorDb) && std::isfinite (a.pitchMeanHz));
    // Exact equality means the dirty input must be read sample for sample as the clean one, not
    // merely give similar numbers.
    EXPECT_EQ (a.rmsDb, b.rmsDb);
    EXPECT_EQ (a.crestFactorDb, b.crestFactorDb);
    EXPECT_EQ (a.pitchMeanHz, b.pitchMeanHz);
    for (int i = 0; i < VoxProfile::numBands; ++i)
        EXPECT_TRUE (std::isfinite (a.bandsDb[i])) << i;
}

TEST (VoxAnalyzerAnalysis, AnalysesBeforeTheFirstPrepare)
{
    // A reference can be analysed while the host has not prepared yet (rate 44100, no pitch scratch).
    VoxAnalyzer analyzer;
    // The analyser is never prepared and the analysis runs at 44.1 kHz on two seconds of a 1 kHz
    // tone.
    const auto p = analyse (analyzer, sine (1000.0, 44100.0, 44100 * 2, 0.5f), 44100.0);
    ASSERT_TRUE (p.valid);
    EXPECT_NEAR (p.rmsDb, -9.03f, 0.05f);
    EXPECT_EQ (loudestBand (p), 14);   // 824 to 1076 Hz
}

TEST (VoxAnalyzerAnalysis, SpokenPitchFollowsTheVoiceSetting)
{
    const juce::String text ("The quick brown fox jumps over the lazy dog while we listen to the voice.");
    const auto low = spokenPhrase (text, 15, rate, 9.0);
    const auto high = spokenPhrase (text, 85, rate, 9.0);
    // The speech helper returns empty buffers when it cannot synthesise speech, so the test is
    // skipped rather than failed.
    if (low.empty() || high.empty())
        GTEST_SKIP() << speechUnavailable;

    auto analyzer = preparedAnalyzer();
    const auto a = analyse (*analyzer, std::vector<float> (low.begin(), low.begin() + nineSeconds));
    const auto b = analyse (*analyzer, std::vector<float> (high.begin(), high.begin() + nineSeconds));
    ASSERT_TRUE (a.valid && b.valid);
    EXPECT_GT (a.pitchMeanHz, 60.0f);
    EXPECT_LT (b.pitchMeanHz, 400.0f);
    // The higher voice setting must raise the mean pitch by at least 30%.
    EXPECT_GT (b.pitchMeanHz, a.pitchMeanHz * 1.3f) << a.pitchMeanHz << " Hz vs " << b.pitchMeanHz << " Hz";
    EXPECT_FALSE (a.likelyFullMix);
}

// ---- capture ring ----------------------------------------------------------------------------

TEST (VoxAnalyzerRing, KeepsItsContentsAcrossAPrepareAtTheSameRate)
{
    VoxAnalyzer analyzer;
    analyzer.prepare (rate);
    // The ring holds ten seconds at the prepared rate: 480000 samples at 48 kHz and 441000 at 44.1
    // kHz.
    EXPECT_EQ (analyzer.ringSize, 480000);
    push (analyzer, std::vector<float> (1000, 0.25f));
    // A repeat prepare at the same rate keeps the write position and the samples. A new rate
    // resizes the ring and starts it at zero.
    analyzer.prepare (rate);
    EXPECT_EQ (analyzer.writePos.load(), 1000);
    EXPECT_EQ (analyzer.ring[999].load(), 0.25f);

    analyzer.prepare (44100.0);
    EXPECT_EQ (analyzer.ringSize, 441000);
    EXPECT_EQ (analyzer.writePos.load(), 0);
    EXPECT_EQ (analyzer.ring[999].load(), 0.0f);
}

TEST (VoxAnalyzerRing, CaptureIsTheNewestNineSecondsOldestFirst)
{
    VoxAnalyzer analyzer;
    analyzer.prepare (rate);

    // Before 9 s have been fed, the oldest part of the capture is the ring's zeros.
    std::vector<float> counting (100000);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = (float) (i + 1);
    push (analyzer, counting);
    analyzer.captureLatest();
    ASSERT_EQ (analyzer.capture.size(), (size_t) nineSeconds);
    // The last 100000 capture samples are the pushed values 1 to 100000. Index 432000 - 100000 =
    // 332000 holds 1, and the sample before it is still zero.
    EXPECT_EQ (analyzer.capture[(size_t) nineSeconds - 100001], 0.0f);
    EXPECT_EQ (analyzer.capture[(size_t) nineSeconds - 100000], 1.0f);
    EXPECT_EQ (analyzer.capture.back(), 100000.0f);

    // 12 s in all: the ring has wrapped and the capture starts 9 s before the end.
    counting.resize (476000);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = (float) (100001 + i);
    push (analyzer, counting);
    analyzer.captureLatest();
    const float total = 576000.0f;
    for (size_t i = 0; i < analyzer.capture.size(); i += 997)
        ASSERT_EQ (analyzer.capture[i], total - (float) nineSeconds + 1.0f + (float) i) << i;
    EXPECT_EQ (analyzer.capture.back(), total);
}

TEST (VoxAnalyzerRing, FeedsTheMonoMixOfTheBlock)
{
    VoxAnalyzer analyzer;
    analyzer.prepare (rate);

    juce::AudioBuffer<float> mono (1, 4);
    mono.clear();
    mono.setSample (0, 0, 0.5f);
    analyzer.pushSamples (mono);

    juce::AudioBuffer<float> stereo (2, 4);
    stereo.clear();
    stereo.setSample (0, 0, 0.5f);
    stereo.setSample (1, 0, 0.25f);
    analyzer.pushSamples (stereo);

    EXPECT_EQ (analyzer.ring[0].load(), 0.5f);
    // A mono block is written as it is, while a stereo block is averaged: (0.5 + 0.25) / 2 = 0.375
    // lands after the first block's four samples.
    EXPECT_EQ (analyzer.ring[4].load(), 0.375f);
    EXPECT_EQ (analyzer.writePos.load(), 8);
}

TEST (VoxAnalyzerRing, NothingIsFedBeforeTheFirstPrepare)
{
    VoxAnalyzer analyzer;
    push (analyzer, std::vector<float> (100, 1.0f));
    // Before prepare, pushes are dropped, the capture stays empty, and a zero-length analysis is
    // invalid.
    EXPECT_EQ (analyzer.writePos.load(), 0);
    analyzer.captureLatest();
    EXPECT_TRUE (analyzer.capture.empty());
    const juce::ScopedLock sl (analyzer.bufferLock);
    EXPECT_FALSE (analyzer.analyzeBuffer (analyzer.capture.data(), 0, 44100.0).valid);
}

TEST (VoxAnalyzerRing, PushAllocatesNothingAndTakesNoLock)
{
    auto analyzer = preparedAnalyzer();
    juce::AudioBuffer<float> block (2, 32);
    block.clear();

    {
        // Counts heap allocations on this scope while 1000 stereo blocks of 32 samples are pushed.
        // The count must be zero.
        ScopedAllocationCount allocations;
        for (int i = 0; i < 1000; ++i)
            analyzer->pushSamples (block);
        EXPECT_EQ (allocations.count(), 0);
    }

    // Another thread holds the buffer lock (as a running analysis does): the feed still returns.
    std::promise<void> locked, release;
    std::thread holder ([&] {
        const juce::ScopedLock sl (analyzer->bufferLock);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    // If pushSamples waited for bufferLock, this feed would not finish within the two seconds.
    auto feed = std::async (std::launch::async, [&] { analyzer->pushSamples (block); });
    const bool returned = feed.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    // The lock is released before the join in every outcome, so both the holder thread and the
    // async feed can finish.
    release.set_value();
    holder.join();
    EXPECT_TRUE (returned);
}

TEST (VoxAnalyzerRing, TheProcessorFeedsTheSignalAfterTheInputStage)
{
    auto processor = makeProcessor (2, rate);
    setParam (*processor, "in_gain", 6.0f);
    juce::AudioBuffer<float> buffer (2, 48000);
    const auto tone = sine (440.0, rate, 48000, 0.1f);
    buffer.copyFrom (0, 0, tone.data(), 48000);
    buffer.copyFrom (1, 0, tone.data(), 48000);
    // Uneven block sizes of 100, 37 and 512 feed the one-second tone through the whole processor.
    processInBlocks (*processor, buffer, { 100, 37, 512 });

    auto& analyzer = processor->analyzer;
    EXPECT_EQ (analyzer.writePos.load(), 48000);
    std::vector<float> fed (24000);
    for (int i = 0; i < 24000; ++i)
        fed[(size_t) i] = analyzer.ring[(size_t) (24000 + i)].load();
    // The fed tone must be 6 dB above the 0.1 input, matching in_gain. That shows the ring
    // receives the signal after the input gain.
    EXPECT_NEAR (20.0 * std::log10 (toneAmplitude (fed.data(), 24000, 440.0, rate) / 0.1), 6.0, 0.05);
}

// ---- the analysis thread ---------------------------------------------------------------------

TEST (VoxAnalyzerThread, RequestsDuringAnalysisGiveOneMoreAndOneDelivery)
{
    auto analyzer = preparedAnalyzer();
    push (*analyzer, sine (200.0, rate, nineSeconds, 0.5f));
    int deliveries = 0;
    VoxProfile delivered;
    analyzer->onProfile = [&] (const VoxProfile& p) { ++deliveries; delivered = p; };

    {
        // Holding the buffer lock keeps the first analysis from finishing while the next requests come in.
        const juce::ScopedLock sl (analyzer->bufferLock);
        analyzer->captureLatest();
        analyzer->requestAnalysis();
        // Waiting until the flag clears shows that the thread has taken the first request and is
        // now blocked on the lock.
        ASSERT_TRUE (waitFor ([&] { return ! analyzer->analysisRequested.load(); }));
        // Three requests made during that analysis must collapse into a single further analysis.
        for (int i = 0; i < 3; ++i)
            analyzer->requestAnalysis();
    }

    ASSERT_TRUE (waitFor ([&] { return analyzer->completedAnalyses.load() == 2; }));
    // The extra 100 ms confirms that no third analysis follows.
    juce::Thread::sleep (100);
    EXPECT_EQ (analyzer->completedAnalyses.load(), 2);

    // The message thread was busy throughout: both results collapse into one delivery.
    analyzer->handleUpdateNowIfNeeded();
    EXPECT_EQ (deliveries, 1);
    EXPECT_TRUE (delivered.valid);
    EXPECT_NEAR (delivered.pitchMeanHz, 200.0f, 0.5f);
    analyzer->handleUpdateNowIfNeeded();
    EXPECT_EQ (deliveries, 1);
}

TEST (VoxAnalyzerThread, WithoutAListenerTheResultIsOnlyStored)
{
    auto analyzer = preparedAnalyzer();
    push (*analyzer, sine (200.0, rate, nineSeconds, 0.5f));
    // Before any analysis has run, getLatest returns an invalid profile.
    EXPECT_FALSE (analyzer->getLatest().valid);
    analyzer->captureLatest();
    analyzer->requestAnalysis();
    ASSERT_TRUE (waitFor ([&] { return analyzer->completedAnalyses.load() == 1; }));
    analyzer->handleUpdateNowIfNeeded();
    EXPECT_TRUE (analyzer->getLatest().valid);
}

TEST (VoxAnalyzerThread, DestroyingWhileIdleReturnsPromptly)
{
    auto analyzer = preparedAnalyzer();
    analyzer->requestAnalysis();   // empty capture: a quick, invalid result, then the thread sleeps
    ASSERT_TRUE (waitFor ([&] { return analyzer->completedAnalyses.load() == 1; }));
    EXPECT_FALSE (analyzer->getLatest().valid);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    analyzer.reset();
    // Destroying the analyser must wake the sleeping thread and return within 500 ms.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

TEST (VoxAnalyzerThread, DestroyingMidAnalysisStopsItWithoutKillingTheThread)
{
    // Nine seconds at 192 kHz take a long while to analyse.
    const double high = 192000.0;
    auto analyzer = preparedAnalyzer (high);
    // 9 × 192000 = 1728000 samples are pushed in blocks of 4096.
    push (*analyzer, sine (150.0, high, (int) (9 * high), 0.5f), 4096);
    analyzer->captureLatest();
    analyzer->onProfile = [] (const VoxProfile&) { ADD_FAILURE() << "no delivery after destruction"; };
    analyzer->requestAnalysis();
    // After the request is taken and 50 ms have passed, no analysis has completed yet, so
    // destruction hits a running analysis.
    ASSERT_TRUE (waitFor ([&] { return ! analyzer->analysisRequested.load(); }));
    juce::Thread::sleep (50);
    EXPECT_EQ (analyzer->completedAnalyses.load(), 0);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    analyzer.reset();
    // Returning within one second means the running analysis is abandoned instead of finishing,
    // and the onProfile set above must never fire.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST (VoxAnalyzerThread, DestroyingTheProcessorWhileTheThreadSleeps)
{
    auto processor = makeProcessor (2, rate);
    // Uses the analyser owned by the processor. Its single invalid analysis leaves the thread idle
    // before the processor is destroyed.
    processor->analyzer.requestAnalysis();
    ASSERT_TRUE (waitFor ([&] { return processor->analyzer.completedAnalyses.load() == 1; }));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

TEST (VoxAnalyzerThread, CapturesWhileTheAudioThreadFeeds)
{
    // The capture copy reads the ring while the audio thread writes it.
    auto analyzer = preparedAnalyzer();
    std::atomic<bool> stop { false };
    // Pushes 32-sample stereo blocks without pause, so every captureLatest copies the ring while
    // it is being written.
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 32);
        const auto tone = sine (200.0, rate, 32, 0.5f);
        block.copyFrom (0, 0, tone.data(), 32);
        block.copyFrom (1, 0, tone.data(), 32);
        while (! stop.load())
            analyzer->pushSamples (block);
    });
    for (int pass = 0; pass < 3; ++pass)
    {
        analyzer->captureLatest();
        analyzer->requestAnalysis();
        // Each pass waits for one more completed analysis before capturing again.
        ASSERT_TRUE (waitFor ([&] { return analyzer->completedAnalyses.load() == pass + 1; }));
    }
    // The feeding thread is stopped and joined before the final delivery is checked.
    stop = true;
    audio.join();
    analyzer->handleUpdateNowIfNeeded();
    EXPECT_TRUE (analyzer->getLatest().valid);
}
