/*
 * Tests for the spectrum display, run on an injected clock. A fixture ties a display to a prepared
 * processor and replaces its clock with a counter, and each tick advances that counter and calls
 * `timerCallback` once. Audio played through the processor fills the taps that the display's
 * analysis reads. The groups cover the pure mappings (frequency to x, level to y, ring
 * wrap-around), the tap copy, the spectrum ballistics and no-signal fade, EQ curves built from
 * parameters, the threshold timing, draggable dots with the host gestures they produce, and the
 * painting helpers.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include "editor/SpectrumDisplay.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/editor/EditorTestTools.h"
#include "tests/support/Audio.h"
#include "tests/support/GestureCounter.h"

using namespace velto::test;
using namespace velto::spectrum;

namespace
{
// A prepared processor, a display on it at the plate's size, and a clock the test moves.
struct DisplayFixture
{
    std::unique_ptr<VeltoAudioProcessor> processor = makeProcessor (2, 48000.0);
    SpectrumDisplay display { *processor };
    // The display's current time in milliseconds; only `tick` moves it.
    juce::uint32 now = 10000;

    DisplayFixture()
    {
        // The clock lambda captures `this`, so the fixture must not be copied or moved once built.
        display.clock = [this] { return now; };
        // Starts the silence timer at the fixture's own start time, so the two-second no-signal
        // wait is measured from here.
        display.lastSignalMs = now;
        display.setSize (800, 300);
    }

    void set (const char* id, float v) { setParam (*processor, id, v); }
    // The default of 33 ms stands in for one frame of a roughly 30 Hz timer.
    void tick (juce::uint32 ms = 33)
    {
        now += ms;
        display.timerCallback();
    }
    void play (const std::vector<float>& mono)
    {
        // The mono signal goes to both channels and is processed in 512-sample blocks, which is
        // what fills the processor's taps.
        auto buffer = toBuffer (mono, 2);
        processInBlocks (*processor, buffer, { 512 });
    }
    // Reads one curve at the point that `curveIndexOf` gives for frequency f.
    float curveAt (int curve, float f) const { return display.curves[(size_t) curve][(size_t) curveIndexOf (f)]; }
};

int bandOf (float f) { return (int) bandOfFrequency (f); }

// The gestures a host sees on every parameter of the processor.
struct AllGestures
{
    // Only parameters that are `RangedAudioParameter`s get a counter; `begins` and `ends` use
    // `map::at`, which throws for any other id.
    explicit AllGestures (juce::AudioProcessor& p)
    {
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                counters[ranged->getParameterID()] = std::make_unique<GestureCounter> (*ranged);
    }
    int begins (const char* id) const { return counters.at (id)->begins; }
    int ends (const char* id) const { return counters.at (id)->ends; }
    // Sums the begins over every counted parameter, so a test can prove that no other parameter
    // saw a gesture.
    int totalBegins() const
    {
        int n = 0;
        for (auto& [id, c] : counters)
            n += c->begins;
        return n;
    }
    // True only when every counter reports `wellFormed`; a single bad counter fails the whole
    // check.
    bool allWellFormed() const
    {
        for (auto& [id, c] : counters)
            if (! c->wellFormed())
                return false;
        return true;
    }
    std::map<juce::String, std::unique_ptr<GestureCounter>> counters;
};
} // namespace

// ---- mappings ----------------------------------------------------------------------------------

TEST (SpectrumDisplayMapping, FrequencyToXAndCurveIndex)
{
    struct Case { float f; float x; int k; };
    // Traced for 1 kHz on the log scale across the three decades from 20 Hz to 20 kHz: log10(1000
    // / 20) / 3 × 900 = 0.5663 × 900 ≈ 509.69.
    const float w = 900.0f;
    const Case cases[] = {
        { 10.0f, 0.0f, 0 },                 // below the display: the left edge
        { 20.0f, 0.0f, 0 },
        { 632.455532f, 450.0f, 240 },       // the geometric middle of 20 Hz .. 20 kHz
        { 1000.0f, 509.6911f, 271 },
        { 20000.0f, 900.0f, 479 },          // 480 would be past the last point
        { 40000.0f, 900.0f, 479 },          // above the display: held at 20 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.f);
        EXPECT_NEAR (xOfFrequency (c.f, w), c.x, 0.01f);
        // The geometric middle may round to either neighbouring curve point, so only it is given a
        // tolerance of one index.
        EXPECT_NEAR (curveIndexOf (c.f), c.k, c.k == 240 ? 1 : 0);   // the middle sits on a boundary
    }
}

TEST (SpectrumDisplayMapping, LevelsToY)
{
    const float h = 300.0f;
    // The analyser maps 0 dB to the top and −80 dB to the bottom of the height, clamping beyond
    // both ends: −40 gives 150 at h = 300. The EQ maps 0 dB to 0.32 × h = 96, at 8 px per dB, and
    // does not clamp: +24 dB gives −96.
    const std::pair<float, float> analyser[] = { { 0.0f, 0.0f }, { -40.0f, 150.0f }, { -80.0f, 300.0f }, { 6.0f, 0.0f }, { -120.0f, 300.0f } };
    for (auto [db, y] : analyser)
    {
        SCOPED_TRACE (db);
        EXPECT_FLOAT_EQ (yOfLevel (db, h), y);
    }
    const std::pair<float, float> eq[] = { { 0.0f, 96.0f }, { 12.0f, 0.0f }, { -12.0f, 192.0f }, { 6.0f, 48.0f }, { 24.0f, -96.0f } };
    for (auto [db, y] : eq)
    {
        SCOPED_TRACE (db);
        EXPECT_FLOAT_EQ (yOfEqGain (db, h), y);
    }
}

TEST (SpectrumDisplayMapping, RingIndicesNeverGoNegative)
{
    // Traced: 10 − 4096 = −4086, and −4086 + 16384 = 12298; −15 wraps twice, giving 13.
    const std::tuple<int, int, int> cases[] = {
        { -1, 14, 13 }, { -14, 14, 0 }, { -15, 14, 13 }, { 13, 14, 13 }, { 14, 14, 0 },
        { 10 - 4096, 16384, 12298 }, { -4096, 16384, 12288 }, { 16383 + 1, 16384, 0 },
    };
    for (auto [i, n, expected] : cases)
    {
        SCOPED_TRACE (juce::String (i) + " mod " + juce::String (n));
        EXPECT_EQ (velto::wrapIndex (i, n), expected);
    }
}

// The newest samples straddle the ring's start: the copy reads back across index 0 in order.
TEST (SpectrumDisplayTap, TheCopyWrapsBackwardsFromAWriteIndexNearZero)
{
    DisplayTap tap;
    for (int i = 0; i < DisplayTap::size; ++i)
        tap.samples[(size_t) i].store ((float) i);
    // Write positions at both ends of the ring and around `tapSamples`, so the copied window
    // starts before index 0 in some cases and not in others.
    for (int writeIndex : { 0, 10, 4095, 4096, 16383 })
    {
        SCOPED_TRACE (writeIndex);
        tap.writeIndex.store (writeIndex);
        // Filled with −1 so that any slot the copy skips shows up as a mismatch.
        std::vector<float> out (tapSamples, -1.0f);
        SpectrumDisplay::copyNewest (tap, out.data());
        for (int i = 0; i < tapSamples; ++i)
            ASSERT_EQ (out[(size_t) i], (float) ((writeIndex - tapSamples + i + DisplayTap::size) % DisplayTap::size)) << i;
    }
}

// ---- spectra -----------------------------------------------------------------------------------

TEST (SpectrumDisplaySpectra, AFullScaleSineReadsAboutZeroDecibelsInItsBand)
{
    // 1031.25 Hz sits on bin 88 at 48 kHz; 1 kHz falls a third of a bin off, where the Hann
    // window's scalloping costs up to 1.42 dB.
    const std::pair<double, float> tones[] = { { 1031.25, 0.05f }, { 1000.0, 1.42f } };
    for (auto [hz, tolerance] : tones)
    {
        SCOPED_TRACE (hz);
        DisplayFixture f;
        // 16384 samples, enough to fill the newest analysis window with the tone.
        f.play (sine (hz, 48000.0, 16384, 1.0f));
        f.tick();
        const auto band = (size_t) bandOf ((float) hz);
        EXPECT_NEAR (f.display.inputSpectrum[band], 0.0f, tolerance);
        // A full-scale tone may read below 0 dB but never more than 0.01 dB above it.
        EXPECT_LE (f.display.inputSpectrum[band], 0.01f);
        for (float away : { 100.0f, 5000.0f, 12000.0f })
            EXPECT_LT (f.display.inputSpectrum[(size_t) bandOf (away)], -50.0f) << away;
        // At the defaults the chain leaves a clean tone alone: the output reads it too.
        EXPECT_NEAR (f.display.outputSpectrum[band], f.display.inputSpectrum[band], 1.0f);
    }
}

// The same sine written into the tap so that its newest 4096 samples run across index 0.
TEST (SpectrumDisplaySpectra, ASineAcrossTheRingStartIsMeasuredWhole)
{
    DisplayFixture f;
    auto& tap = f.processor->inputTap;
    const auto tone = sine (1031.25, 48000.0, tapSamples, 0.5f);
    const int writeIndex = 1000;
    for (int i = 0; i < tapSamples; ++i)
        tap.samples[(size_t) velto::wrapIndex (writeIndex - tapSamples + i, DisplayTap::size)].store (tone[(size_t) i]);
    tap.writeIndex.store (writeIndex);
    f.tick();
    // An amplitude of 0.5 is 20·log10(0.5) ≈ −6.02 dB, so the whole tone was read across the wrap.
    EXPECT_NEAR (f.display.inputSpectrum[(size_t) bandOf (1031.25f)], -6.02f, 0.05f);
    EXPECT_LT (f.display.inputSpectrum[(size_t) bandOf (8000.0f)], -60.0f);
}

TEST (SpectrumDisplaySpectra, LevelsRiseAtOnceAndFallTwentyEightPercentPerTick)
{
    DisplayFixture f;
    f.play (sine (1000.0, 48000.0, 8192, 1.0f));
    f.tick();
    const size_t band = (size_t) bandOf (1000.0f);
    const float loud = f.display.inputSpectrum[band];
    EXPECT_GT (loud, -1.0f);
    f.play (std::vector<float> (8192, 0.0f));
    f.tick();
    // The fall covers 28 % of the distance to the −80 dB floor each tick: from −0.5 dB, −0.5 +
    // (−79.5) × 0.28 = −22.76.
    EXPECT_NEAR (f.display.inputSpectrum[band], loud + (-80.0f - loud) * 0.28f, 0.01f);
}

TEST (SpectrumDisplaySpectra, NoSignalRisesAfterTwoSecondsOfSilenceAndFallsOnSound)
{
    DisplayFixture f;
    // 1000 ms of silence is still below the two-second wait, so the indicator stays at 0.
    f.tick (1000);
    EXPECT_EQ (f.display.noSignal, 0.0f);
    f.tick (1001);   // 2001 ms since the last signal
    EXPECT_NEAR (f.display.noSignal, 0.12f, 1e-6f);
    f.tick (33);
    // The indicator rises 12 % of its remaining distance to 1 each tick: 0.12, then 0.2256.
    EXPECT_NEAR (f.display.noSignal, 0.12f + 0.88f * 0.12f, 1e-6f);
    f.play (sine (440.0, 48000.0, 4096, 0.01f));
    f.tick (33);
    // A −40 dB tone counts as signal; from then on the indicator shrinks by a factor of 0.88 per
    // tick.
    EXPECT_NEAR (f.display.noSignal, (0.12f + 0.88f * 0.12f) * 0.88f, 1e-6f);
}

// ---- curves ------------------------------------------------------------------------------------

TEST (SpectrumDisplayCurves, FlatAtZeroGainsAndAMudBandWhereItIsSet)
{
    DisplayFixture f;
    // With only the low cut bypassed, every curve is flat, so all other defaults must draw zero
    // gain.
    f.set ("bypass_hpf", 1.0f);
    f.tick();
    for (int c = 0; c < SpectrumDisplay::numCurves; ++c)
        for (float v : f.display.curves[(size_t) c])
            ASSERT_NEAR (v, 0.0f, 1e-4f) << "curve " << c;

    f.set ("eq_mud_gain", 6.0f);
    f.set ("eq_mud_freq", 300.0f);
    f.set ("eq_amount", 100.0f);
    f.tick();
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::mud, 300.0f), 6.0f, 0.05f);
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::total, 300.0f), 6.0f, 0.05f);
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::mud, 3000.0f), 0.0f, 0.3f);

    // Amount scales the bands; a bypassed EQ draws none.
    f.set ("eq_amount", 50.0f);
    f.tick();
    // Amount scales the band gain linearly: 6 dB at 100 % gives 3 dB at 50 %.
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::mud, 300.0f), 3.0f, 0.05f);
    f.set ("bypass_eq", 1.0f);
    f.tick();
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::mud, 300.0f), 0.0f, 1e-4f);
}

TEST (SpectrumDisplayCurves, LowCutWithOneOrTwoSections)
{
    DisplayFixture f;
    f.set ("hpf_freq", 100.0f);
    // A slope of 0 gives one section at 12 dB per octave and 1 gives two at 24. Each is checked at
    // −3 dB at the cutoff, by the difference over the octave from 25 to 50 Hz, and flat at 2 kHz.
    for (auto [slope, perOctave] : { std::pair<float, float> { 0.0f, 12.0f }, { 1.0f, 24.0f } })
    {
        SCOPED_TRACE (perOctave);
        f.set ("hpf_slope", slope);
        f.tick();
        EXPECT_NEAR (f.curveAt (SpectrumDisplay::highPass, 100.0f), -3.0f, 0.4f);
        const float octaveDown = f.curveAt (SpectrumDisplay::highPass, 25.0f) - f.curveAt (SpectrumDisplay::highPass, 50.0f);
        EXPECT_NEAR (octaveDown, -perOctave, 1.0f);
        EXPECT_NEAR (f.curveAt (SpectrumDisplay::highPass, 2000.0f), 0.0f, 0.05f);
    }
    f.set ("bypass_hpf", 1.0f);
    f.tick();
    // A bypassed low cut must draw exactly zero, not merely close to it.
    EXPECT_EQ (f.curveAt (SpectrumDisplay::highPass, 25.0f), 0.0f);
}

TEST (SpectrumDisplayCurves, AirShelfAndPresenceFollowTheAirBypass)
{
    DisplayFixture f;
    f.set ("air_gain", 6.0f);
    f.set ("air_freq", 9000.0f);
    f.set ("presence_gain", 4.0f);
    f.tick();
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::air, 19000.0f), 6.0f, 0.7f);
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::presence, 5000.0f), 4.0f, 0.1f);
    f.set ("bypass_air", 1.0f);
    f.tick();
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::air, 19000.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::presence, 5000.0f), 0.0f, 1e-4f);
}

TEST (SpectrumDisplayCurves, MatchPeaksCountOnlyWhenValidInMatchModeAndEngaged)
{
    DisplayFixture f;
    // The test links the display to the processor's match stage itself; the curve reads its
    // targets from it.
    f.display.matchStage = f.processor->matchStage;
    f.set ("bypass_hpf", 1.0f);
    f.set ("match_amount", 100.0f);
    float freqs[MatchEQModule::numBands], gains[MatchEQModule::numBands];
    for (int j = 0; j < MatchEQModule::numBands; ++j)
    {
        freqs[j] = MatchEQModule::defaultFrequency (j);
        gains[j] = j == 3 ? 5.0f : 0.0f;
    }
    const float peakHz = MatchEQModule::defaultFrequency (3);

    struct Case { const char* name; bool write; float mode; float bypass; bool active; };
    const Case cases[] = {
        { "no targets", false, 1.0f, 0.0f, false },
        { "ADAPT mode", true, 0.0f, 0.0f, false },
        { "bypassed", true, 1.0f, 1.0f, false },
        { "MATCH, engaged, valid", true, 1.0f, 0.0f, true },
    };
    // Only the last case has written targets, mode 1 and no bypass; each other case removes one of
    // these and must leave the total curve flat at the peak.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.write)
            f.processor->matchStage->targets.write (freqs, gains);
        else
            f.processor->matchStage->targets.clear();
        f.set ("mode", c.mode);
        f.set ("bypass_match", c.bypass);
        f.tick();
        EXPECT_EQ (f.display.matchCurveActive, c.active);
        EXPECT_NEAR (f.curveAt (SpectrumDisplay::total, peakHz), c.active ? 5.0f : 0.0f, 0.15f);
    }

    // A change of the targets alone (the counter) recomputes the curves.
    const int before = f.display.curveComputations;
    // Only the gain changes, no parameter does. The display must notice new targets through their
    // counter, recompute exactly once, and skip the next tick, which brings no change.
    gains[3] = -4.0f;
    f.processor->matchStage->targets.write (freqs, gains);
    f.tick();
    EXPECT_EQ (f.display.curveComputations, before + 1);
    EXPECT_NEAR (f.curveAt (SpectrumDisplay::total, peakHz), -4.0f, 0.15f);
    f.tick();
    EXPECT_EQ (f.display.curveComputations, before + 1);
}

// ---- timings on the injected clock ---------------------------------------------------------------

TEST (SpectrumDisplayTimings, TheThresholdShowsForTwoAndAHalfSecondsAfterALevelerChange)
{
    DisplayFixture f;
    f.tick();
    // The first leveler value the display sees sets no change time; 0 means none.
    EXPECT_EQ (f.display.threshChangedMs, 0u);   // the first value seen is no change
    f.set ("lev_amount", 50.0f);
    f.tick();
    const auto changed = f.now;
    EXPECT_EQ (f.display.threshChangedMs, changed);
    // About a second of ticks: the threshold fades in to more than 0.95.
    for (int i = 0; i < 30; ++i)
        f.tick();   // about a second: rises toward full strength
    EXPECT_GT (f.display.threshAlpha, 0.95f);
    // Ticks until just past the 2.5-second window, where the threshold has to be fading.
    while (f.now - changed < 2600)
        f.tick();
    const float fading = f.display.threshAlpha;
    EXPECT_LT (fading, 0.3f);
    for (int i = 0; i < 30; ++i)
        f.tick();
    EXPECT_LT (f.display.threshAlpha, 0.02f);
}

// ---- dots --------------------------------------------------------------------------------------

TEST (SpectrumDisplayDots, DraggingMudToTheMiddleClampsTo500HzInOneGesture)
{
    DisplayFixture f;
    AllGestures gestures (*f.processor);
    f.tick();
    // Dot 1 is the mud dot; its hit test at its own position must return itself.
    const auto start = f.display.dotPosition (1);
    ASSERT_EQ (f.display.dotAt (start), 1);
    f.display.mouseDown (mouseAt (f.display, start.x, start.y));
    f.display.mouseDrag (mouseAt (f.display, 300.0f, start.y, start));
    // On the log axis x = 400 of 800 is 20 × 1000^0.5 ≈ 632 Hz, above the range, so the frequency
    // clamps to 500 Hz.
    f.display.mouseDrag (mouseAt (f.display, 400.0f, start.y, start));   // 632 Hz
    f.display.mouseUp (mouseAt (f.display, 400.0f, start.y, start));
    EXPECT_FLOAT_EQ (f.processor->apvts.getRawParameterValue ("eq_mud_freq")->load(), 500.0f);
    EXPECT_NEAR (f.processor->apvts.getRawParameterValue ("eq_mud_gain")->load(), 0.0f, 1e-4f);
    EXPECT_EQ (gestures.begins ("eq_mud_freq"), 1);
    EXPECT_EQ (gestures.ends ("eq_mud_freq"), 1);
    EXPECT_EQ (gestures.begins ("eq_mud_gain"), 1);
    EXPECT_EQ (gestures.ends ("eq_mud_gain"), 1);
    // Pressing a dot opens one gesture on each parameter it owns, frequency and gain, even though
    // the drag was level; a total of 2 shows that nothing else was touched.
    EXPECT_EQ (gestures.totalBegins(), 2);
    EXPECT_TRUE (gestures.allWellFormed());
    EXPECT_EQ (f.display.dragIndex, -1);
}

TEST (SpectrumDisplayDots, EachDotMovesOnlyWhatItHas)
{
    DisplayFixture f;
    AllGestures gestures (*f.processor);
    f.tick();
    // perDb is 0.32 × 300 / 12 = 8 px, so three decibels up is 24 px.
    const float h = 300.0f, perDb = 0.32f * h / 12.0f;

    // PRES: gain only; three decibels up.
    auto pres = f.display.dotPosition (4);
    ASSERT_EQ (f.display.dotAt (pres), 4);
    f.display.mouseDown (mouseAt (f.display, pres.x, pres.y));
    // The 200 px sideways move changes nothing, since this dot has no frequency parameter.
    f.display.mouseDrag (mouseAt (f.display, pres.x + 200.0f, pres.y - 3.0f * perDb, pres));
    f.display.mouseUp (mouseAt (f.display, pres.x + 200.0f, pres.y - 3.0f * perDb, pres));
    EXPECT_NEAR (f.processor->apvts.getRawParameterValue ("presence_gain")->load(), 3.0f, 0.01f);

    // HPF: frequency only; left of the display gives the range's lowest.
    f.tick();
    auto hpf = f.display.dotPosition (0);
    ASSERT_EQ (f.display.dotAt (hpf), 0);
    f.display.mouseDown (mouseAt (f.display, hpf.x, hpf.y));
    // Dragged 50 px past the left edge, the frequency clamps to the range's lowest, 20 Hz; the
    // upward move is ignored.
    f.display.mouseDrag (mouseAt (f.display, -50.0f, hpf.y - 80.0f, hpf));
    f.display.mouseUp (mouseAt (f.display, -50.0f, hpf.y - 80.0f, hpf));
    EXPECT_FLOAT_EQ (f.processor->apvts.getRawParameterValue ("hpf_freq")->load(), 20.0f);

    EXPECT_EQ (gestures.begins ("presence_gain"), 1);
    EXPECT_EQ (gestures.begins ("hpf_freq"), 1);
    EXPECT_EQ (gestures.totalBegins(), 2);
}

TEST (SpectrumDisplayDots, DoubleClickResetsTheGainInOneGestureAndKeepsTheFrequency)
{
    DisplayFixture f;
    f.set ("eq_harsh_gain", -5.0f);
    f.set ("eq_harsh_freq", 4000.0f);
    AllGestures gestures (*f.processor);
    f.tick();
    const auto p = f.display.dotPosition (3);
    ASSERT_EQ (f.display.dotAt (p), 3);
    // The framework's order for a double-click: down, up, down, double-click, up.
    f.display.mouseDown (mouseAt (f.display, p.x, p.y));
    f.display.mouseUp (mouseAt (f.display, p.x, p.y));
    f.display.mouseDown (mouseAt (f.display, p.x, p.y, p, 2));
    f.display.mouseDoubleClick (mouseAt (f.display, p.x, p.y, p, 2));
    f.display.mouseUp (mouseAt (f.display, p.x, p.y, p, 2));
    EXPECT_NEAR (f.processor->apvts.getRawParameterValue ("eq_harsh_gain")->load(), 0.0f, 1e-4f);
    EXPECT_NEAR (f.processor->apvts.getRawParameterValue ("eq_harsh_freq")->load(), 4000.0f, 0.01f);
    // Each of the two presses opens and closes its own gesture.
    EXPECT_EQ (gestures.begins ("eq_harsh_gain"), 2);   // one per press
    EXPECT_EQ (gestures.ends ("eq_harsh_gain"), 2);
    EXPECT_TRUE (gestures.allWellFormed());   // the reset happened inside the second press's gesture

    // The low-cut dot has no gain: a double-click changes nothing.
    f.tick();
    const auto hpf = f.display.dotPosition (0);
    const float before = f.processor->apvts.getRawParameterValue ("hpf_freq")->load();
    // A double-click alone, with no press before it, still leaves a gain-less dot's parameter
    // untouched.
    f.display.mouseDoubleClick (mouseAt (f.display, hpf.x, hpf.y, hpf, 2));
    EXPECT_EQ (f.processor->apvts.getRawParameterValue ("hpf_freq")->load(), before);
}

TEST (SpectrumDisplayDots, TheLowerIndexWinsWhenTwoDotsAreNear)
{
    DisplayFixture f;
    // PRES is fixed at 5 kHz; put HARSH there too.
    f.set ("eq_harsh_freq", 5000.0f);
    f.tick();
    const auto p = f.display.dotPosition (4);
    // Both dots sit at 5 kHz, and the harsh dot's lower index wins the hit test.
    EXPECT_EQ (f.display.dotAt (p), 3);
    // 40 px below the dots is outside every hit area; −1 means no dot.
    EXPECT_EQ (f.display.dotAt (p + juce::Point<float> (0.0f, 40.0f)), -1);
}

// ---- painting rules ----------------------------------------------------------------------------

TEST (SpectrumDisplayPainting, TrailCount)
{
    struct Case { float delay, verb, mix, bypass; int frames; };
    // The 2 % and 100 % cases give n = 2 and n = 11, and their frame counts are n + 2 in both.
    const Case cases[] = {
        { 0.0f, 0.0f, 100.0f, 0.0f, 0 },
        { 1.0f, 0.0f, 100.0f, 0.0f, 0 },        // 1 % is not above 0.01
        { 2.0f, 0.0f, 100.0f, 0.0f, 4 },        // n = round(11 sqrt 0.02) = 2
        { 100.0f, 100.0f, 100.0f, 0.0f, 13 },   // n = 11, the oldest 13 ticks old
        { 100.0f, 0.0f, 1.0f, 0.0f, 0 },        // mixed down to 1 %
        { 100.0f, 100.0f, 100.0f, 1.0f, 0 },    // bypassed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delay) + " " + juce::String (c.verb) + " " + juce::String (c.mix));
        EXPECT_EQ (trailFrames (c.delay, c.verb, c.mix, c.bypass), c.frames);
    }
}

TEST (SpectrumDisplayPainting, SaturationTintAndTexts)
{
    // Negative inputs clamp to the first colour and inputs above 1 to the second; 0.5 blends each
    // channel halfway.
    EXPECT_EQ (saturationTint (0.0f).getARGB(), 0xFF5FA8D3u);
    EXPECT_EQ (saturationTint (-1.0f).getARGB(), 0xFF5FA8D3u);
    EXPECT_EQ (saturationTint (1.0f).getARGB(), 0xFFFF4530u);
    EXPECT_EQ (saturationTint (3.0f).getARGB(), 0xFFFF4530u);
    const auto half = saturationTint (0.5f);
    EXPECT_NEAR (half.getRed(), (0x5F + 0xFF) / 2, 1);
    EXPECT_NEAR (half.getBlue(), (0xD3 + 0x30) / 2, 1);

    // Linear in the amount: −6 dB at 0 and −40 dB at 100, so 50 gives −6 − 17 = −23.
    const std::pair<float, const char*> thresholds[] = { { 50.0f, "THRESH -23.0 dB" }, { 0.0f, "THRESH -6.0 dB" }, { 100.0f, "THRESH -40.0 dB" } };
    for (auto [amount, text] : thresholds)
        EXPECT_EQ (thresholdText (amount), juce::String (text)) << amount;
    // −0.04 rounds to "0.0" with no minus sign, and a plus sign is added only when asked for and
    // the value is above zero.
    EXPECT_EQ (decibelText (-0.04f, false), "0.0");
    EXPECT_EQ (decibelText (-0.04f, true), "0.0");
    EXPECT_EQ (decibelText (0.0f, true), "0.0");
    EXPECT_EQ (decibelText (2.5f, true), "+2.5");
    EXPECT_EQ (decibelText (-12.26f, false), "-12.3");
}

TEST (SpectrumDisplayPainting, TheValueLabelStaysInsideAtAllFourEdges)
{
    const float w = 800.0f, h = 300.0f;
    struct Case { const char* edge; float x, y, px, py; };
    // In the middle the origin is the point moved 10 px right and 22 px up. At the edges it pins
    // at 4 px from the left and top, and for this size at 676 on the right and 282 at the bottom.
    const Case cases[] = {
        { "middle", 300.0f, 150.0f, 310.0f, 128.0f },
        { "left", -20.0f, 150.0f, 4.0f, 128.0f },
        { "top", 300.0f, 10.0f, 310.0f, 4.0f },
        { "right", 790.0f, 150.0f, 676.0f, 128.0f },
        { "bottom", 300.0f, 330.0f, 310.0f, 282.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edge);
        const auto o = labelOrigin (c.x, c.y, w, h);
        EXPECT_FLOAT_EQ (o.x, c.px);
        EXPECT_FLOAT_EQ (o.y, c.py);
    }
}

TEST (SpectrumDisplayPainting, DotAlpha)
{
    struct Case { bool bypassed, open, active; float alpha; };
    // Bypassed always gives 0.3; otherwise open or active gives 1.0, and neither gives 0.78.
    const Case cases[] = {
        { true, false, true, 0.3f },   // bypassed stays faint while hovered
        { true, true, false, 0.3f },
        { false, true, false, 1.0f },
        { false, false, true, 1.0f },
        { false, false, false, 0.78f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.bypassed) + juce::String ((int) c.open) + juce::String ((int) c.active));
        EXPECT_FLOAT_EQ (dotAlpha (c.bypassed, c.open, c.active), c.alpha);
    }
}
