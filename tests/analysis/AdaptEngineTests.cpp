/*
 * Tests the adaptation engine. The first tests cover its listening state machine (Idle, Listening,
 * Analysing, Adapted), then come the rules that turn a VoxProfile into clamped parameter targets,
 * the 400 ms glides with their host gestures, and the user offsets kept on top of each adapted
 * baseline. Most tests use EngineFixture, which owns an unprepared processor, replaces the
 * engine's clock with a counter that the test moves, and calls timerCallback by hand, so time
 * passes only when a test says so. GestureCounter counts the gesture begins and ends the host
 * would see. The last tests run a synthesised spoken phrase through a prepared processor.
 */
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include "analysis/AdaptEngine.h"
#include "analysis/AdaptRules.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/ParameterHost.h"
#include "tests/support/Profiles.h"
#include "tests/support/Speech.h"

using namespace velto::test;

namespace
{
// Counts the change gestures the host sees, per parameter ID.
struct GestureCounter : juce::AudioProcessorListener
{
    // The counter registers itself in the constructor and unregisters in the destructor, so it
    // must be destroyed before its processor. The fixture declares it after the processor for that
    // reason.
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        // Parameters that are not ranged are counted under an empty key.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return param != nullptr ? param->getParameterID() : juce::String();
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // operator[] creates a zero entry on first use, so reading begins[id] for a parameter that
    // never moved gives 0.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[idOf (index)]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[idOf (index)]; }

    juce::AudioProcessor& processor;
    std::map<juce::String, int> begins, ends;
};

// A processor that was never prepared (its captures are empty and analyse at once), its engine
// on a clock the test moves, and the timer ticked by hand.
struct EngineFixture
{
    // Member order matters: the engine reference and the gesture counter both depend on the
    // processor, which is built first.
    std::unique_ptr<VeltoAudioProcessor> processor = std::make_unique<VeltoAudioProcessor>();
    AdaptEngine& engine = processor->adaptEngine;
    GestureCounter gestures { *processor };
    // The clock starts at 1000, which is the listenStartMs the state test expects after
    // startListening.
    juce::uint32 now = 1000;

    // The lambda captures this, so the fixture is used in place and never copied.
    EngineFixture() { engine.clock = [this] { return now; }; }

    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float v) { setParam (*processor, id, v); }
    void tickAt (juce::uint32 t)
    {
        now = t;
        engine.timerCallback();
    }

    void listenUntilAnalysing()
    {
        engine.startListening();
        // A pass listens for 9000 ms. The state test shows a start at 1000 still listening at 9999
        // and analysing at 10000.
        tickAt (now + 9000);
        // A failed ASSERT here returns only from this helper. The calling test carries on.
        ASSERT_EQ (engine.state.load(), ListenState::Analysing);
    }

    // A whole pass: listen, deliver the profile, and let the glides finish.
    void adapt (const VoxProfile& p)
    {
        listenUntilAnalysing();
        engine.adaptToProfile (p);
        // 400 ms is when the smoothstep reaches a share of 1, so every glide has landed.
        tickAt (now + 400);
    }
};

// A valid profile whose every rule lands inside its clamp.
VoxProfile neutralProfile()
{
    // Every field below lands inside its rule's clamp. For example, pitch 150 gives an hpf_freq of
    // 0.7 × 150 = 105, noise floor -60 gives a gate_thresh of -54, and crest 10 gives a lev_amount
    // of (10 - 10) × 3.75 + 20 = 20.
    auto p = velto::test::makeProfile (-60.0f);
    p.rmsDb = -18.0f;
    p.pitchMeanHz = 150.0f;
    p.noiseFloorDb = -60.0f;
    p.crestFactorDb = 10.0f;
    p.sibilanceCenterHz = 6500.0f;
    return p;
}

// The sixteen IDs that the rules set, in the order the rule table returns them. out_gain is
// managed but absent.
const std::vector<const char*> adaptedIds {
    "in_gain", "hpf_freq", "gate_thresh", "gate_amount", "ds_freq", "ds_amount", "lev_amount", "eq_mud_gain",
    "eq_mud_freq", "eq_harsh_gain", "eq_harsh_freq", "air_gain", "punch_amount", "fx_delay_amt", "fx_verb_amt", "fx_duck",
};

// Expected values follow the rule formulas. rmsDb -24 gives an in_gain of -18 - (-24) = 6, while
// -70 would give 52, which clamps to 24. A trim applies after the clamp: pitch 300 gives 210,
// which clamps to 160, and +20 then gives 180.
struct RuleCase
{
    const char* what;
    std::function<void (VoxProfile&)> change;
    const char* id;
    float expected;
    // With a non-zero offset, the test first adapts, then moves the parameter by this amount so
    // the engine records it as a user offset.
    float offset;   // a user trim made before the pass (0: none)
};
// Raises the listed bands to -30 dB. In the mud bands 8 to 11 a tie keeps the lower band, and band
// 12 is ignored, so it leaves 191.34, the same value digital silence gives.
const auto bandsLoudAt = [] (std::vector<int> bands) {
    return [bands] (VoxProfile& p) { for (int b : bands) p.bandsDb[b] = -30.0f; };
};
// Sets bands 23 to 25 relative to -60 dB. The air rule maps a difference of -35 to 5 dB and -12 to
// 0.5 dB, linearly between them, so -23.5, midway, gives 2.75. Beyond -12 the result stays at the
// 0.5 clamp.
const auto airMinusMid = [] (float difference) {
    return [difference] (VoxProfile& p) { for (int b = 23; b <= 25; ++b) p.bandsDb[b] = -60.0f + difference; };
};

// Each rule at a point inside its range and at both clamps, some with a user trim made before
// the pass (the clamp comes first, the trim after it).
const RuleCase ruleCases[] = {
    { "level to -18 dBFS", [] (VoxProfile& p) { p.rmsDb = -24.0f; }, "in_gain", 6.0f, 0.0f },
    { "level clamp", [] (VoxProfile& p) { p.rmsDb = -70.0f; }, "in_gain", 24.0f, 0.0f },
    { "low cut below the pitch", [] (VoxProfile& p) { p.pitchMeanHz = 100.0f; }, "hpf_freq", 70.0f, 0.0f },
    { "no pitch", [] (VoxProfile& p) { p.pitchMeanHz = 0.0f; }, "hpf_freq", 60.0f, 0.0f },
    { "high pitch", [] (VoxProfile& p) { p.pitchMeanHz = 300.0f; }, "hpf_freq", 160.0f, 0.0f },
    { "high pitch, trimmed", [] (VoxProfile& p) { p.pitchMeanHz = 300.0f; }, "hpf_freq", 180.0f, 20.0f },
    { "gate above the floor", [] (VoxProfile& p) { p.noiseFloorDb = -50.0f; }, "gate_thresh", -44.0f, 0.0f },
    { "gate lowest", [] (VoxProfile& p) { p.noiseFloorDb = -95.0f; }, "gate_thresh", -80.0f, 0.0f },
    { "gate highest", [] (VoxProfile& p) { p.noiseFloorDb = -10.0f; }, "gate_thresh", -20.0f, 0.0f },
    { "gate lowest, trimmed", [] (VoxProfile& p) { p.noiseFloorDb = -95.0f; }, "gate_thresh", -75.0f, 5.0f },
    { "gate amount", [] (VoxProfile&) {}, "gate_amount", 40.0f, 0.0f },
    { "de-esser at the centre", [] (VoxProfile& p) { p.sibilanceCenterHz = 7000.0f; }, "ds_freq", 7000.0f, 0.0f },
    { "de-esser lowest", [] (VoxProfile& p) { p.sibilanceCenterHz = 2000.0f; }, "ds_freq", 3000.0f, 0.0f },
    { "de-esser highest", [] (VoxProfile& p) { p.sibilanceCenterHz = 15000.0f; }, "ds_freq", 12000.0f, 0.0f },
    { "little sibilance", [] (VoxProfile& p) { p.sibilanceRatio = 0.07f; }, "ds_amount", 0.0f, 0.0f },
    { "sibilance threshold", [] (VoxProfile& p) { p.sibilanceRatio = 0.08f; }, "ds_amount", 10.0f, 0.0f },
    { "sibilance midway", [] (VoxProfile& p) { p.sibilanceRatio = 0.165f; }, "ds_amount", 40.0f, 0.0f },
    { "sibilance full", [] (VoxProfile& p) { p.sibilanceRatio = 0.5f; }, "ds_amount", 70.0f, 0.0f },
    { "leveler from crest", [] (VoxProfile& p) { p.crestFactorDb = 14.0f; }, "lev_amount", 35.0f, 0.0f },
    { "leveler lowest", [] (VoxProfile& p) { p.crestFactorDb = 0.0f; }, "lev_amount", 0.0f, 0.0f },
    { "leveler highest", [] (VoxProfile& p) { p.crestFactorDb = 30.0f; }, "lev_amount", 60.0f, 0.0f },
    { "leveler highest, trimmed", [] (VoxProfile& p) { p.crestFactorDb = 30.0f; }, "lev_amount", 50.0f, -10.0f },
    { "little mud", [] (VoxProfile& p) { p.lowMudRatio = 0.1f; }, "eq_mud_gain", 0.0f, 0.0f },
    { "some mud", [] (VoxProfile& p) { p.lowMudRatio = 0.3f; }, "eq_mud_gain", -2.0f, 0.0f },
    { "much mud", [] (VoxProfile& p) { p.lowMudRatio = 0.6f; }, "eq_mud_gain", -4.0f, 0.0f },
    { "mud at the loudest band", bandsLoudAt ({ 10 }), "eq_mud_freq", 325.51f, 0.0f },
    { "mud tie keeps the lower band", bandsLoudAt ({ 9, 10 }), "eq_mud_freq", 249.57f, 0.0f },
    { "mud ignores bands outside", bandsLoudAt ({ 12 }), "eq_mud_freq", 191.34f, 0.0f },
    { "little harshness", [] (VoxProfile& p) { p.harshRatio = 0.05f; }, "eq_harsh_gain", 0.0f, 0.0f },
    { "some harshness", [] (VoxProfile& p) { p.harshRatio = 0.2f; }, "eq_harsh_gain", -1.5f, 0.0f },
    { "much harshness", [] (VoxProfile& p) { p.harshRatio = 0.4f; }, "eq_harsh_gain", -3.0f, 0.0f },
    { "harsh at the loudest band", bandsLoudAt ({ 19 }), "eq_harsh_freq", 3556.56f, 0.0f },
    { "harsh tie keeps the lower band", bandsLoudAt ({ 18, 19 }), "eq_harsh_freq", 2726.75f, 0.0f },
    { "dull voice, most air", airMinusMid (-35.0f), "air_gain", 5.0f, 0.0f },
    { "air midway", airMinusMid (-23.5f), "air_gain", 2.75f, 0.0f },
    { "bright voice, least air", airMinusMid (-12.0f), "air_gain", 0.5f, 0.0f },
    { "very bright voice", airMinusMid (10.0f), "air_gain", 0.5f, 0.0f },
    { "very bright voice, trimmed", airMinusMid (10.0f), "air_gain", 2.5f, 2.0f },
    { "punch", [] (VoxProfile&) {}, "punch_amount", 35.0f, 0.0f },
    { "no delay", [] (VoxProfile&) {}, "fx_delay_amt", 0.0f, 0.0f },
    { "some reverb", [] (VoxProfile&) {}, "fx_verb_amt", 12.0f, 0.0f },
    { "ducking", [] (VoxProfile&) {}, "fx_duck", 50.0f, 0.0f },
};
} // namespace

// ---- the listening state machine -------------------------------------------------------------

TEST (AdaptEngineStates, ListeningPassFromIdleToAdapted)
{
    EngineFixture f;
    auto& e = f.engine;
    EXPECT_EQ (e.state.load(), ListenState::Idle);
    EXPECT_FALSE (e.isTimerRunning());

    e.startListening();
    EXPECT_EQ (e.state.load(), ListenState::Listening);
    EXPECT_EQ (e.listenStartMs.load(), 1000u);
    // The timer runs at 30 Hz while listening and at 60 Hz while gliding.
    EXPECT_EQ (e.getTimerInterval(), 1000 / 30);

    // LISTEN again while listening: ignored.
    f.now = 5000;
    // The clock reads 5000 here, but the start time stays at 1000 because a second LISTEN changes
    // nothing.
    e.startListening();
    EXPECT_EQ (e.listenStartMs.load(), 1000u);

    // 8999 ms after the start the engine is still listening; at exactly 9000 ms it captures and
    // analyses.
    f.tickAt (9999);
    EXPECT_EQ (e.state.load(), ListenState::Listening);
    f.tickAt (10000);
    EXPECT_EQ (e.state.load(), ListenState::Analysing);
    EXPECT_TRUE (e.isTimerRunning());

    // ... and while analysing.
    e.startListening();
    EXPECT_EQ (e.state.load(), ListenState::Analysing);
    f.tickAt (10100);
    // The timer keeps running while Analysing, until a profile arrives.
    EXPECT_TRUE (e.isTimerRunning());

    e.adaptToProfile (neutralProfile());
    EXPECT_EQ (e.state.load(), ListenState::Adapted);
    EXPECT_EQ (e.getTimerInterval(), 1000 / 60);
    {
        // The engine's voice is read under profileLock.
        const juce::ScopedLock sl (e.profileLock);
        EXPECT_TRUE (e.voice.valid);
    }
    // The profile came at 10100, so 400 ms later every glide has landed and the timer stops.
    f.tickAt (10500);
    EXPECT_FALSE (e.isTimerRunning());

    // From adapted, LISTEN starts a new pass; a profile arriving while listening is ignored.
    e.startListening();
    EXPECT_EQ (e.state.load(), ListenState::Listening);
    auto late = neutralProfile();
    late.pitchMeanHz = 200.0f;
    // The profile arriving while listening is dropped: hpf_freq keeps the 105 of pitch 150 instead
    // of the 140 that pitch 200 would give.
    e.adaptToProfile (late);
    EXPECT_EQ (e.state.load(), ListenState::Listening);
    EXPECT_NEAR (f.value ("hpf_freq"), 105.0f, 1e-3f);
}

TEST (AdaptEngineStates, AnInvalidProfileEndsIdleWithNoVoiceHeard)
{
    EngineFixture f;
    auto& e = f.engine;
    f.listenUntilAnalysing();
    // A default-constructed profile is invalid, so the pass ends with the noVoiceHeard flag set.
    e.adaptToProfile (VoxProfile());
    EXPECT_EQ (e.state.load(), ListenState::Idle);
    EXPECT_TRUE (e.noVoiceHeard.load());
    f.tickAt (f.now + 33);
    EXPECT_FALSE (e.isTimerRunning());
    // No rule ran, so gate_amount keeps its default of 0 rather than the rule's 40.
    EXPECT_EQ (f.value ("gate_amount"), 0.0f);

    // Idle: a profile is ignored; a new pass clears the flag.
    e.adaptToProfile (neutralProfile());
    EXPECT_EQ (e.state.load(), ListenState::Idle);
    EXPECT_FALSE (e.gliding);
    e.startListening();
    EXPECT_FALSE (e.noVoiceHeard.load());
}

TEST (AdaptEngineStates, APassBeforeTheFirstPrepareHearsNoVoice)
{
    // The analyser was never prepared: its capture is empty and its profile invalid.
    EngineFixture f;
    f.listenUntilAnalysing();
    auto& analyzer = f.processor->analyzer;
    // The analyser works on its own thread. The test waits up to 5 s for a completed analysis,
    // then delivers the pending update on this thread.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (analyzer.completedAnalyses.load() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    analyzer.handleUpdateNowIfNeeded();
    EXPECT_EQ (f.engine.state.load(), ListenState::Idle);
    EXPECT_TRUE (f.engine.noVoiceHeard.load());
}

// ---- the adapt rules -------------------------------------------------------------------------

TEST (AdaptEngineRules, EachRuleWithItsClampAndTheOffsetAfterIt)
{
    for (const auto& c : ruleCases)
    {
        SCOPED_TRACE (c.what);
        EngineFixture f;
        // A baseline must exist before an offset can, so a neutral pass runs first and the
        // parameter is then moved by the trim.
        if (c.offset != 0.0f)
        {
            f.adapt (neutralProfile());
            auto* record = f.engine.findManaged (c.id);
            f.set (c.id, record->baseline.load() + c.offset);
            ASSERT_NEAR (record->offset.load(), c.offset, 1e-4f);
        }
        auto p = neutralProfile();
        c.change (p);
        // The second pass applies the changed profile, and the result is the clamped rule value
        // plus the trim.
        f.adapt (p);
        EXPECT_NEAR (f.value (c.id), c.expected, 0.01f);
    }
}

// The rules alone, without an engine, a timer or parameters: the same cases before any trim.
TEST (AdaptRules, EachRuleWithItsClamp)
{
    for (const auto& c : ruleCases)
    {
        // Trims belong to the engine, so those cases are skipped here.
        if (c.offset != 0.0f)
            continue;
        SCOPED_TRACE (c.what);
        auto p = neutralProfile();
        c.change (p);
        const auto targets = velto::adaptrules::targets (p, 0.0f);
        const auto found = std::find_if (targets.begin(), targets.end(), [&] (const auto& t) { return juce::String (t.first) == c.id; });
        ASSERT_NE (found, targets.end());
        EXPECT_NEAR (found->second, c.expected, 0.01f);
    }
    // Sixteen targets, every managed parameter but the output gain, in the rule table's order.
    const auto targets = velto::adaptrules::targets (neutralProfile(), 0.0f);
    // Sixteen targets in all, out_gain not among them.
    ASSERT_EQ (targets.size(), adaptedIds.size());
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_STREQ (targets[i].first, adaptedIds[i]);
}

TEST (AdaptEngineRules, TheLevelRuleStartsFromTheCurrentInputGain)
{
    EngineFixture f;
    f.set ("in_gain", 3.0f);
    auto p = neutralProfile();
    // The raw voice is then -23 dBFS, so the rule sets 3 + (-18 - (-20)) = 5 dB rather than 2.
    p.rmsDb = -20.0f;   // measured after an input gain of +3 dB
    f.adapt (p);
    EXPECT_NEAR (f.value ("in_gain"), 5.0f, 1e-3f);
}

TEST (AdaptEngineRules, DigitalSilenceGivesTheClampedValues)
{
    VoxAnalyzer analyzer;
    analyzer.prepare (48000.0);
    VoxProfile silence;
    {
        // 432000 samples are 9 s at 48 kHz, the length of one listening pass.
        const std::vector<float> zeros (432000, 0.0f);
        // analyzeBuffer is called with bufferLock held.
        const juce::ScopedLock sl (analyzer.bufferLock);
        silence = analyzer.analyzeBuffer (zeros.data(), (int) zeros.size(), 48000.0);
    }
    // Silence still gives a valid profile. Every level rule then lands on a clamp: in_gain at +24,
    // gate_thresh at -80, and hpf_freq at 60, as with no pitch.
    ASSERT_TRUE (silence.valid);

    EngineFixture f;
    f.adapt (silence);
    EXPECT_EQ (f.engine.state.load(), ListenState::Adapted);
    const std::pair<const char*, float> expected[] = {
        { "in_gain", 24.0f }, { "hpf_freq", 60.0f }, { "gate_thresh", -80.0f }, { "ds_freq", 6500.0f },
        { "ds_amount", 0.0f }, { "lev_amount", 0.0f }, { "eq_mud_gain", 0.0f }, { "eq_harsh_gain", 0.0f },
        { "eq_mud_freq", 191.34f }, { "eq_harsh_freq", 2090.55f }, { "air_gain", 0.5f },
    };
    for (const auto& [id, v] : expected)
        EXPECT_NEAR (f.value (id), v, 0.01f) << id;
}

TEST (AdaptEngineRules, OutputGainIsManagedButNotAdapted)
{
    EngineFixture f;
    f.set ("out_gain", 3.0f);
    f.adapt (neutralProfile());
    // A user's output gain survives a pass. The engine opens no gesture on it and records no
    // baseline, while every adapted ID gets one.
    EXPECT_EQ (f.value ("out_gain"), 3.0f);
    EXPECT_EQ (f.gestures.begins["out_gain"], 0);
    EXPECT_FALSE (f.engine.findManaged ("out_gain")->hasBaseline.load());
    for (const char* id : adaptedIds)
        EXPECT_TRUE (f.engine.findManaged (id)->hasBaseline.load()) << id;
}

// ---- glides ----------------------------------------------------------------------------------

TEST (AdaptEngineGlides, SmoothstepOverFourHundredMilliseconds)
{
    // Elapsed time against the share of the way covered; a late tick jumps further along.
    const std::pair<juce::uint32, float> curve[] = {
        { 0, 0.0f }, { 100, 0.15625f }, { 200, 0.5f }, { 250, 0.68359375f }, { 300, 0.84375f }, { 399, 0.99998f }, { 400, 1.0f },
    };
    EngineFixture f;
    f.engine.animateTo ({ { "lev_amount", 80.0f } }, false);
    const auto start = f.now;
    for (const auto& [ms, share] : curve)
    {
        f.tickAt (start + ms);
        EXPECT_NEAR (f.value ("lev_amount"), 80.0f * share, 2e-3f) << ms << " ms";
    }
    EXPECT_EQ (f.value ("lev_amount"), 80.0f);
    EXPECT_FALSE (f.engine.isTimerRunning());
    // One glide gives exactly one gesture begin and one end for the parameter.
    EXPECT_EQ (f.gestures.begins["lev_amount"], 1);
    EXPECT_EQ (f.gestures.ends["lev_amount"], 1);
}

TEST (AdaptEngineGlides, TargetsAreClampedToTheParameterRange)
{
    EngineFixture f;
    // 40 clamps to out_gain's top of 24 and -3 to air_gain's floor of 0, while an unknown ID is
    // skipped.
    f.engine.animateTo ({ { "out_gain", 40.0f }, { "air_gain", -3.0f }, { "no_such_id", 1.0f } }, false);
    f.tickAt (f.now + 400);
    EXPECT_EQ (f.value ("out_gain"), 24.0f);
    EXPECT_EQ (f.value ("air_gain"), 0.0f);
}

TEST (AdaptEngineGlides, OverlappingGlidesKeepOneGesturePerParameter)
{
    EngineFixture f;
    auto& e = f.engine;
    const auto t0 = f.now;
    e.animateTo ({ { "lev_amount", 80.0f }, { "ds_amount", 40.0f } }, false);
    f.tickAt (t0 + 200);
    // At 200 ms both glides are halfway: 80 → 40 and 40 → 20.
    EXPECT_NEAR (f.value ("lev_amount"), 40.0f, 1e-3f);
    EXPECT_NEAR (f.value ("ds_amount"), 20.0f, 1e-3f);

    // A second call restarts every running glide's clock: the de-esser replays its own glide.
    e.animateTo ({ { "lev_amount", 20.0f } }, false);
    f.tickAt (t0 + 400);
    // The new lev_amount glide runs from 40 to 20, so 200 ms into it the value is 30. The de-esser
    // starts its 0 → 40 glide again, so it reads 20 once more.
    EXPECT_NEAR (f.value ("lev_amount"), 30.0f, 1e-3f);
    EXPECT_NEAR (f.value ("ds_amount"), 20.0f, 1e-3f);
    // The gesture stays open across the retarget instead of closing and reopening.
    EXPECT_EQ (f.gestures.ends["lev_amount"], 0);

    f.tickAt (t0 + 600);
    EXPECT_EQ (f.value ("lev_amount"), 20.0f);
    EXPECT_EQ (f.value ("ds_amount"), 40.0f);
    for (const char* id : { "lev_amount", "ds_amount" })
    {
        EXPECT_EQ (f.gestures.begins[id], 1) << id;
        EXPECT_EQ (f.gestures.ends[id], 1) << id;
    }
    EXPECT_FALSE (e.isTimerRunning());
}

TEST (AdaptEngineGlides, AListeningPassFreezesGlidesUntilTheCapture)
{
    EngineFixture f;
    auto& e = f.engine;
    auto p = neutralProfile();
    p.crestFactorDb = 14.0f;   // leveler to 35
    f.listenUntilAnalysing();
    e.adaptToProfile (p);
    const auto glideStart = f.now;
    f.tickAt (glideStart + 200);
    // The rule target is 35, so the value at halfway is 17.5.
    EXPECT_NEAR (f.value ("lev_amount"), 17.5f, 1e-3f);

    // A new pass freezes every running glide at its current value, with the gesture left open.
    e.startListening();
    for (juce::uint32 ms : { 300u, 1000u, 5000u, 9199u })
    {
        f.tickAt (glideStart + ms);
        EXPECT_NEAR (f.value ("lev_amount"), 17.5f, 1e-3f) << ms;
    }
    EXPECT_EQ (f.gestures.ends["lev_amount"], 0);

    // Listening began at glideStart + 200, so the capture comes 9000 ms later.
    f.tickAt (glideStart + 9200);   // the capture
    EXPECT_EQ (e.state.load(), ListenState::Analysing);
    EXPECT_NEAR (f.value ("lev_amount"), 17.5f, 1e-3f);

    // The next tick resumes the glide. Its 400 ms have long passed, so it lands straight on 35.
    f.tickAt (glideStart + 9233);   // resumes, already complete
    EXPECT_EQ (f.value ("lev_amount"), 35.0f);
    // Despite the freeze, each adapted parameter saw exactly one begin and one end.
    for (const char* id : adaptedIds)
    {
        EXPECT_EQ (f.gestures.begins[id], 1) << id;
        EXPECT_EQ (f.gestures.ends[id], 1) << id;
    }
}

TEST (AdaptEngineGlides, CancellingEndsEveryGlideWhereItStands)
{
    EngineFixture f;
    auto& e = f.engine;
    f.listenUntilAnalysing();
    auto p = neutralProfile();
    p.crestFactorDb = 14.0f;
    e.adaptToProfile (p);
    f.tickAt (f.now + 200);

    // Cancelling closes every open gesture and stops the timer, leaving each value where its glide
    // stood.
    e.cancelGlides();
    EXPECT_FALSE (e.isTimerRunning());
    for (const char* id : adaptedIds)
        EXPECT_EQ (f.gestures.begins[id], f.gestures.ends[id]) << id;

    f.set ("lev_amount", 5.0f);
    f.tickAt (f.now + 400);
    EXPECT_EQ (f.value ("lev_amount"), 5.0f);
    // The baseline is still the target 35, not the 17.5 where the glide stopped, so the user's 5
    // is an offset of -30.
    EXPECT_NEAR (e.findManaged ("lev_amount")->offset.load(), 5.0f - 35.0f, 1e-4f);
}

TEST (AdaptEngineGlides, ReplacingAllValuesStopsAGlideFrozenByAPass)
{
    // A state restore and a program change both set every parameter at once. The restore also
    // sets the listening state from the saved voice (none here), which ends the pass; a program
    // change leaves the pass running.
    struct Replacement
    {
        const char* what;
        std::function<void (VeltoAudioProcessor&, const juce::MemoryBlock&)> replace;
        ListenState afterwards;
    };
    const Replacement replacements[] = {
        { "state restore", [] (VeltoAudioProcessor& p, const juce::MemoryBlock& saved) { p.setStateInformation (saved.getData(), (int) saved.getSize()); }, ListenState::Idle },
        { "program change", [] (VeltoAudioProcessor& p, const juce::MemoryBlock&) { p.setCurrentProgram (0); }, ListenState::Analysing },
    };
    for (const auto& [what, replace, afterwards] : replacements)
    {
        SCOPED_TRACE (what);
        EngineFixture f;
        auto& e = f.engine;
        juce::MemoryBlock saved;
        // Saved before any adaptation, with the leveler at 0 as in program 0.
        f.processor->getStateInformation (saved);   // leveler at 0, as in program 0

        auto p = neutralProfile();
        p.crestFactorDb = 14.0f;
        f.listenUntilAnalysing();
        e.adaptToProfile (p);
        f.tickAt (f.now + 200);
        e.startListening();   // freezes the glide

        // The replaced values must win: ticking past the capture time and once more leaves
        // lev_amount at 0.
        replace (*f.processor, saved);
        EXPECT_EQ (f.value ("lev_amount"), 0.0f);
        f.tickAt (f.now + 9000);
        f.tickAt (f.now + 33);
        EXPECT_EQ (f.value ("lev_amount"), 0.0f);
        // The frozen glide's gesture was closed, not left open.
        EXPECT_EQ (f.gestures.begins["lev_amount"], f.gestures.ends["lev_amount"]);
        EXPECT_EQ (e.state.load(), afterwards);
    }
}

// ---- user offsets ----------------------------------------------------------------------------

TEST (AdaptEngineOffsets, ATrimIsKeptAcrossTheNextAdaptation)
{
    EngineFixture f;
    auto& e = f.engine;
    auto* lev = e.findManaged ("lev_amount");
    auto p = neutralProfile();
    p.crestFactorDb = 14.0f;   // rule: 35
    f.adapt (p);
    EXPECT_EQ (f.value ("lev_amount"), 35.0f);
    EXPECT_EQ (lev->baseline.load(), 35.0f);

    f.set ("lev_amount", 45.0f);
    // The user moved the value from 35 to 45, so the recorded offset is 10.
    EXPECT_NEAR (lev->offset.load(), 10.0f, 1e-4f);

    // (10 / 3.75) × 3.75 + 20 = 30, a new baseline below the first.
    p.crestFactorDb = 10.0f + 10.0f / 3.75f;   // rule: 30
    f.listenUntilAnalysing();
    e.adaptToProfile (p);
    const auto start = f.now;
    for (juce::uint32 ms : { 100u, 250u, 400u })
    {
        f.tickAt (start + ms);
        // The engine's own glide writes are not taken for user moves.
        EXPECT_NEAR (lev->offset.load(), 10.0f, 1e-4f) << "glide writes leave the offset alone";
    }
    // The new baseline 30 plus the kept trim 10 gives 40.
    EXPECT_NEAR (f.value ("lev_amount"), 40.0f, 1e-3f);
    EXPECT_NEAR (lev->baseline.load(), 30.0f, 1e-4f);
}

TEST (AdaptEngineOffsets, AMoveDuringAGlideIsOverwrittenAndNotKept)
{
    EngineFixture f;
    auto& e = f.engine;
    auto* lev = e.findManaged ("lev_amount");
    auto p = neutralProfile();
    p.crestFactorDb = 14.0f;
    f.listenUntilAnalysing();
    e.adaptToProfile (p);
    f.tickAt (f.now + 100);

    // A move during a glide records no offset, and the glide overwrites it: 17.5 at 200 ms, 35 at
    // 400 ms.
    f.set ("lev_amount", 70.0f);
    EXPECT_EQ (lev->offset.load(), 0.0f);
    f.tickAt (f.now + 100);
    EXPECT_NEAR (f.value ("lev_amount"), 17.5f, 1e-3f);
    f.tickAt (f.now + 200);
    EXPECT_EQ (f.value ("lev_amount"), 35.0f);
    EXPECT_EQ (lev->offset.load(), 0.0f);
}

TEST (AdaptEngineOffsets, NoOffsetBeforeABaselineExists)
{
    EngineFixture f;
    // Without a baseline there is nothing to measure a trim against, so the offset stays 0.
    f.set ("lev_amount", 45.0f);
    EXPECT_EQ (f.engine.findManaged ("lev_amount")->offset.load(), 0.0f);
}

TEST (AdaptEngineOffsets, TheListenerAllocatesNothing)
{
    // Hosts may deliver automation on the audio thread.
    EngineFixture f;
    f.adapt (neutralProfile());
    const juce::String id ("fx_duck");
    {
        // Counts heap allocations made on this thread during the listener call, which must be
        // zero.
        ScopedAllocationCount allocations;
        f.engine.parameterChanged (id, 60.0f);
        EXPECT_EQ (allocations.count(), 0);
    }
    // The neutral baseline for fx_duck is 50, so 60 gives an offset of 10.
    EXPECT_NEAR (f.engine.findManaged ("fx_duck")->offset.load(), 10.0f, 1e-4f);
}

// ---- a parameter state without some managed IDs ----------------------------------------------

namespace
{
// The leveler's amount alone.
struct SmallHost : velto::test::ParameterHost
{
    SmallHost() : ParameterHost (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        // The only parameter this host offers, with the same ID the engine manages.
        return { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lev_amount", 1 }, "Lev", 0.0f, 100.0f, 0.0f) };
    }
};
} // namespace

TEST (AdaptEngineStates, MissingParametersAreSkipped)
{
    SmallHost host;
    VoxAnalyzer analyzer;
    AdaptEngine engine (host.apvts, analyzer);
    juce::uint32 now = 0;
    engine.clock = [&] { return now; };

    // The managed table keeps its full size, and an ID with no parameter has a null param.
    ASSERT_EQ (engine.managed.size(), (size_t) AdaptEngine::numManaged);
    EXPECT_EQ (engine.findManaged ("in_gain")->param, nullptr);
    EXPECT_NE (engine.findManaged ("lev_amount")->param, nullptr);

    engine.startListening();
    // 9000 ms after a start at 0 is the capture.
    now = 9000;
    engine.timerCallback();
    auto p = neutralProfile();
    p.crestFactorDb = 14.0f;
    engine.adaptToProfile (p);
    now = 9400;
    engine.timerCallback();
    // The rule still reaches the one parameter present, 35 for crest 14, while missing ones get no
    // baseline.
    EXPECT_EQ (host.apvts.getRawParameterValue ("lev_amount")->load(), 35.0f);
    EXPECT_FALSE (engine.findManaged ("in_gain")->hasBaseline.load());
}

// ---- end to end ------------------------------------------------------------------------------

namespace
{
// Feeds `seconds` of the phrase from `start` through the processor in host-sized blocks.
void play (VeltoAudioProcessor& p, const std::vector<float>& phrase, size_t start, int numSamples)
{
    // The phrase is mono, so the same samples go to both channels.
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.copyFrom (0, 0, phrase.data() + start, numSamples);
    buffer.copyFrom (1, 0, phrase.data() + start, numSamples);
    processInBlocks (p, buffer, { 512, 300, 1024 });
}

// One LISTEN: feed nine seconds while listening, capture, analyse, deliver, glide.
VoxProfile listenTo (VeltoAudioProcessor& p, juce::uint32& now, const std::vector<float>& phrase, size_t start)
{
    auto& engine = p.adaptEngine;
    const int before = p.analyzer.completedAnalyses.load();
    engine.startListening();
    // 432000 samples are 9 s at 48 kHz, so the listener has heard a full pass before the capture.
    play (p, phrase, start, 432000);
    // The engine follows the test's counter, not the audio fed, so its clock is moved by hand.
    now += 9000;
    engine.timerCallback();
    EXPECT_EQ (engine.state.load(), ListenState::Analysing);

    // Analysis runs on the analyser's thread. The test waits up to 20 s, then delivers the result
    // here.
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (p.analyzer.completedAnalyses.load() == before && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);
    p.analyzer.handleUpdateNowIfNeeded();
    EXPECT_EQ (engine.state.load(), ListenState::Adapted);
    now += 400;
    engine.timerCallback();

    // The voice is copied out under profileLock.
    const juce::ScopedLock sl (engine.profileLock);
    return engine.voice;
}
} // namespace

TEST (AdaptEngineEndToEnd, ASpokenPhraseAdaptsTheChain)
{
    const double rate = 48000.0;
    const auto phrase = spokenPhrase ("Every morning I sing a few scales, then I record the verse and the chorus twice.", 50, rate, 18.0);
    // The test is skipped when speech synthesis is unavailable on the machine.
    if (phrase.empty())
        GTEST_SKIP() << speechUnavailable;

    auto processor = makeProcessor (2, rate);
    juce::uint32 now = 50000;
    processor->adaptEngine.clock = [&] { return now; };
    auto value = [&] (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); };

    const auto voice = listenTo (*processor, now, phrase, 0);
    ASSERT_TRUE (voice.valid);
    EXPECT_FALSE (voice.likelyFullMix);
    EXPECT_GT (voice.pitchMeanHz, 60.0f);
    EXPECT_LT (voice.pitchMeanHz, 300.0f);

    // Each parameter where the profile puts it.
    EXPECT_NEAR (value ("hpf_freq"), juce::jlimit (60.0f, 160.0f, 0.7f * voice.pitchMeanHz), 0.01f);
    EXPECT_NEAR (value ("gate_thresh"), juce::jlimit (-80.0f, -20.0f, voice.noiseFloorDb + 6.0f), 0.01f);
    EXPECT_NEAR (value ("ds_freq"), juce::jlimit (3000.0f, 12000.0f, voice.sibilanceCenterHz), 0.5f);
    EXPECT_NEAR (value ("lev_amount"), juce::jlimit (0.0f, 60.0f, (voice.crestFactorDb - 10.0f) * 3.75f + 20.0f), 0.01f);
    EXPECT_LE (value ("ds_amount"), 70.0f);
    EXPECT_LE (value ("eq_mud_gain"), 0.0f);
    EXPECT_GE (value ("eq_mud_gain"), -4.0f);
    EXPECT_LE (value ("eq_harsh_gain"), 0.0f);
    EXPECT_GE (value ("eq_harsh_gain"), -3.0f);
    EXPECT_GE (value ("air_gain"), 0.5f);
    EXPECT_LE (value ("air_gain"), 5.0f);
    // The loudest of bands 8 to 11 wins, and the strict comparison keeps the lower band on a tie.
    int loudestMud = 8;
    for (int b = 9; b <= 11; ++b)
        if (voice.bandsDb[b] > voice.bandsDb[loudestMud])
            loudestMud = b;
    EXPECT_NEAR (value ("eq_mud_freq"), VoxProfile::bandCentreHz (loudestMud), 0.05f);
    const std::pair<const char*, float> fixed[] = { { "gate_amount", 40.0f }, { "punch_amount", 35.0f }, { "fx_delay_amt", 0.0f }, { "fx_verb_amt", 12.0f }, { "fx_duck", 50.0f }, { "out_gain", 0.0f } };
    for (const auto& [id, v] : fixed)
        EXPECT_EQ (value (id), v) << id;
    for (const char* id : adaptedIds)
        EXPECT_TRUE (processor->adaptEngine.findManaged (id)->hasBaseline.load()) << id;

    // The input gain set the voice to -18 dBFS: a second pass hears it there.
    EXPECT_GT (value ("in_gain"), 0.0f);
    // The second pass plays the next 9 s through the new input gain and should measure the voice
    // near -18 dBFS.
    const auto second = listenTo (*processor, now, phrase, 432000);
    ASSERT_TRUE (second.valid);
    EXPECT_NEAR (second.rmsDb, -18.0f, 0.5f);
}

TEST (AdaptEngineStates, TheProcessorHandsOverTheMatchStage)
{
    // Constructing the processor hands the match stage over without starting the engine's timer or
    // the analyser's thread.
    VeltoAudioProcessor processor;
    ASSERT_NE (processor.matchStage, nullptr);
    EXPECT_EQ (processor.adaptEngine.matchEq, processor.matchStage);
    EXPECT_FALSE (processor.adaptEngine.isTimerRunning());
    EXPECT_FALSE (processor.analyzer.isThreadRunning());
}
