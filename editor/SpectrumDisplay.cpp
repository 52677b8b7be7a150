/*
 * Draws the spectrum view: input and output spectra from two display taps; the response of the
 * HPF, EQ, presence, air and optional match stages, computed from parameter values; echo trails;
 * de-esser and leveler overlays; and six draggable band dots. A 30 Hz timer copies the newest
 * block from each tap and turns it into log-spaced bands that rise at once and fall smoothly. The
 * same tick recomputes the curves only when a watched parameter or the match targets' change
 * counter moves, stores the output frame in a trail ring, eases the overlay levels and repaints.
 * Mouse handlers drive the dots' parameters inside host gestures, and paint layers everything in a
 * fixed order.
 */
#include "editor/SpectrumDisplay.h"

#include <cfloat>
#include <cmath>
#include <complex>
#include "editor/StageModel.h"
#include "processing/StageTools.h"
#include "processor/VeltoAudioProcessor.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace
{
// Every per-tick rate below is applied once per timer tick at this rate.
constexpr int timerHz = 30;
constexpr float floorDb = -80.0f;
constexpr float bandFall = 0.28f;             // of the distance to a lower level, per tick
constexpr float signalThreshold = 1.0e-4f;    // below this the input counts as silent
// The input must stay at or under signalThreshold this long before the "no input" text starts to
// fade in.
constexpr juce::uint32 noSignalAfterMs = 2000;
constexpr float noSignalRate = 0.12f;
constexpr float duckRate = 0.25f;
// The held de-esser reduction is multiplied by this each tick, so 6 dB becomes 5.28 dB.
constexpr float deEssRelease = 0.88f;
constexpr float peakFallDb = 1.5f;            // per tick
// After the leveler amount moves, its overlay stays at full strength until 600 ms before this age
// and then fades. At age 2200 ms its target is (2500 − 2200) / 600 = 0.5.
constexpr juce::uint32 threshShownMs = 2500;
constexpr float threshFadeMs = 600.0f;
constexpr float threshRate = 0.2f;
constexpr float dotHitRadius = 12.0f;
constexpr float dotMargin = 6.0f;
constexpr float presenceFrequency = 5000.0f;  // the presence band is fixed
constexpr double shelfQ = 0.7071;             // as the air stage runs it
constexpr double mudQ = 1.0, nasalQ = 1.6, harshQ = 0.9, presenceQ = 1.1, matchQ = 1.8;

// The displayed range 20 Hz to 20 kHz spans a factor of 1000, so every log mapping divides by
// this.
const double lnThousand = std::log (1000.0);

// Two finite values closer than float resolution count as equal; anything else compares exactly.
bool sameValue (float a, float b) noexcept
{
    if (std::isfinite (a) && std::isfinite (b))
    {
        const float d = std::abs (a - b);
        // The tolerance is relative to the larger magnitude, with FLT_MIN covering values near
        // zero. Non-finite values fall through to an exact comparison.
        return d <= FLT_MIN || d <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
    }
    return a == b;
}

// 10 log10 of the section's power gain at angular frequency w.
double sectionDb (const velto::BiquadCoefficients& c, double w)
{
    // The transfer function is evaluated directly at z = e^{jw}, taking a0 as 1. std::norm is the
    // squared magnitude, so 10 log10 gives decibels.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    const auto num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const auto den = 1.0 + c.a1 * z1 + c.a2 * z2;
    return 10.0 * std::log10 (std::norm (num) / std::norm (den));
}

// One Butterworth high-pass section through the bilinear transform.
velto::BiquadCoefficients highPassSection (double k, double c)
{
    // k is the prewarped tan(π f / fs) and c the section's damping term. At w = 0 the numerator
    // sums to zero, so the section's level there is minus infinity.
    const double a0 = 1.0 + c * k + k * k;
    velto::BiquadCoefficients s;
    s.b0 = 1.0 / a0;
    s.b1 = -2.0 / a0;
    s.b2 = 1.0 / a0;
    s.a1 = 2.0 * (k * k - 1.0) / a0;
    s.a2 = (1.0 - c * k + k * k) / a0;
    return s;
}
} // namespace

namespace velto::spectrum
{
float xOfFrequency (float f, float w) noexcept
{
    // The negated test also sends NaN to 0. Otherwise, 20 Hz maps to 0 and 20 kHz to w; for
    // example, 632 Hz lands near w / 2.
    if (! (f >= 20.0f))
        return 0.0f;
    return w * (float) (std::log (std::min (f, 20000.0f) / 20.0f) / lnThousand);
}

int curveIndexOf (float f) noexcept
{
    if (! (f >= 20.0f))
        return 0;
    // The same log position scaled to curve indices; 20 kHz itself would give numCurvePoints and
    // is clamped to the last index.
    const auto k = (int) (std::log (std::min (f, 20000.0f) / 20.0f) * numCurvePoints / lnThousand);
    return juce::jlimit (0, numCurvePoints - 1, k);
}

float bandOfFrequency (float f) noexcept
{
    if (! (f >= 20.0f))
        return 0.0f;
    const auto b = (int) (std::log (std::min (f, 20000.0f) / 20.0f) * numBands / lnThousand);
    return (float) juce::jlimit (0, numBands - 1, b);
}

float yOfLevel (float db, float h) noexcept
{
    // −80 dB maps to the bottom and 0 dB to the top, with levels clamped in between, so −40 dB
    // sits at h / 2.
    return h - (juce::jlimit (floorDb, 0.0f, db) + 80.0f) * h / 80.0f;
}

float yOfEqGain (float db, float h) noexcept
{
    // 0 dB sits at 0.32 h, and each 12 dB moves 0.32 h, so +12 dB reaches the top and −12 dB sits
    // at 0.64 h. The mapping is not clamped.
    return 0.32f * h - db * (0.32f * h / 12.0f);
}

int trailFrames (float delayAmt, float verbAmt, float mix, float fxBypass) noexcept
{
    // d and v are the delay and reverb shares of full wet, both in percent. A bypass of 0.5 or
    // more, a NaN bypass, or both shares at or below 1% gives no trails.
    const float d = std::max (0.0f, (delayAmt / 100.0f) * (mix / 100.0f));
    const float v = std::max (0.0f, (verbAmt / 100.0f) * (mix / 100.0f));
    if (! (fxBypass < 0.5f) || ! (d > 0.01f || v > 0.01f))
        return 0;
    // Example: delay 50 and mix 100 give d = 0.5 and 11 × 0.707 ≈ 7.8, so 8 + 2 = 10 frames. The
    // most is 13, once d + v reaches 1.
    return juce::roundToInt (11.0f * std::sqrt (std::min (1.0f, d + v))) + 2;
}

juce::Colour saturationTint (float satSmoothed) noexcept
{
    const juce::Colour cool (0xFF5FA8D3), hot (0xFFFF4530);
    // Drive is mapped to 0..1; the two ends return the exact colours, and values between are
    // blended.
    const float s = juce::jlimit (0.0f, 1.0f, satSmoothed);
    if (s <= 0.0f)
        return cool;
    if (s >= 1.0f)
        return hot;
    return cool.interpolatedWith (hot, s);
}

juce::String decibelText (float db, bool plusSign)
{
    const auto text = (plusSign && db >= 0.0f ? "+" : "") + juce::String (db, 1);
    return velto::stripSignOfZero (text);
}

juce::String thresholdText (float levAmount)
{
    // The formula matches the threshold line in paint, so the two must change together. An amount
    // of 50 reads "THRESH -23.0 dB".
    return "THRESH " + decibelText (-0.34f * levAmount - 6.0f, false) + " dB";
}

juce::Point<float> labelOrigin (float dotX, float dotY, float w, float h) noexcept
{
    float px = dotX + 10.0f;
    // The label sits 10 pixels right of the dot and 22 above it. It is kept 4 pixels from the left
    // and top edges, and far enough in for its 124-by-18 box to fit on the right and bottom; the
    // left clamp wins on a narrow view.
    px = px < 4.0f ? 4.0f : std::min (px, w - 124.0f);
    float py = dotY - 22.0f;
    py = py < 4.0f ? 4.0f : std::min (py, h - 18.0f);
    return { px, py };
}

float dotAlpha (bool bypassed, bool open, bool active) noexcept
{
    // A bypassed dot is dimmed even when it is hovered or its section is open.
    if (bypassed)
        return 0.3f;
    return open || active ? 1.0f : 0.78f;
}
} // namespace velto::spectrum

using namespace velto::spectrum;

// The order must match the CurveParam enum, whose values index curveParams and curveCache.
const char* const SpectrumDisplay::curveParamIds[numCurveParams] = {
    "hpf_freq", "hpf_slope", "eq_mud_gain", "eq_mud_freq", "eq_nasal_gain", "eq_nasal_freq", "eq_harsh_gain",
    "eq_harsh_freq", "air_gain", "air_freq", "presence_gain", "eq_amount", "bypass_hpf", "bypass_eq", "bypass_air",
    "match_amount", "mode", "bypass_match",
};

namespace
{
enum CurveParam { hpfFreq, hpfSlope, mudGain, mudFreq, nasalGain, nasalFreq, harshGain, harshFreq, airGain, airFreq,
                  presenceGain, eqAmount, hpfBypass, eqBypass, airBypassed, matchAmount, mode, matchBypass };
}

SpectrumDisplay::SpectrumDisplay (VeltoAudioProcessor& processor)
    : SpectrumDisplay (processor.analyzer, processor.inputTap, processor.outputTap, processor.apvts)
{
}

SpectrumDisplay::SpectrumDisplay (VoxAnalyzer& a, const DisplayTap& in, const DisplayTap& out, juce::AudioProcessorValueTreeState& apvts)
    : analyzer (a),
      inputTap (in),
      outputTap (out),
      fftBuffer (2 * tapSamples, 0.0f),
      window (tapSamples)
{
    for (int i = 0; i < numCurveParams; ++i)
        curveParams[(size_t) i] = apvts.getRawParameterValue (curveParamIds[i]);
    // No parameter will equal this, so the first tick sees every value as changed and computes the
    // curves.
    curveCache.fill (1.0e9f);

    satDrive = apvts.getRawParameterValue ("sat_drive");
    satBypass = apvts.getRawParameterValue ("bypass_sat");
    airBypass = apvts.getRawParameterValue ("bypass_air");
    fxVerbAmt = apvts.getRawParameterValue ("fx_verb_amt");
    fxDelayAmt = apvts.getRawParameterValue ("fx_delay_amt");
    fxMix = apvts.getRawParameterValue ("fx_mix");
    fxBypass = apvts.getRawParameterValue ("bypass_fx");
    levAmount = apvts.getRawParameterValue ("lev_amount");
    dsFreq = apvts.getRawParameterValue ("ds_freq");
    dsBypass = apvts.getRawParameterValue ("bypass_ds");

    inputSpectrum.fill (floorDb);
    outputSpectrum.fill (floorDb);
    // A Hann window, so the block's edges do not smear energy across bands.
    for (int i = 0; i < tapSamples; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (tapSamples - 1));

    // A null frequency id gives the dot a fixed frequency; a null gain id means the dot has no
    // vertical drag or reset.
    auto dot = [&] (const char* label, const char* freqId, const char* gainId, float fixedFreq, int stage, const char* bypassId)
    {
        Dot d;
        d.label = label;
        d.freqParam = freqId != nullptr ? apvts.getParameter (freqId) : nullptr;
        d.gainParam = gainId != nullptr ? apvts.getParameter (gainId) : nullptr;
        d.fixedFreq = fixedFreq;
        d.colour = velto::stageColour (stage);
        d.bypassValue = apvts.getRawParameterValue (bypassId);
        d.stage = stage;
        dots.push_back (d);
    };
    // paint highlights curve focus + 1 for dot focus. This order therefore has to follow the order
    // of the parts in computeCurves: high-pass, mud, nasal, harsh, presence, air.
    dot ("HPF", "hpf_freq", nullptr, 0.0f, 0, "bypass_hpf");
    dot ("MUD", "eq_mud_freq", "eq_mud_gain", 0.0f, 2, "bypass_eq");
    dot ("NASAL", "eq_nasal_freq", "eq_nasal_gain", 0.0f, 2, "bypass_eq");
    dot ("HARSH", "eq_harsh_freq", "eq_harsh_gain", 0.0f, 2, "bypass_eq");
    dot ("PRES", nullptr, "presence_gain", presenceFrequency, 7, "bypass_air");
    dot ("AIR", "air_freq", "air_gain", 0.0f, 7, "bypass_air");

    // Starting the silence clock now keeps "no input" hidden for the first two seconds.
    lastSignalMs = clock();
    setInterceptsMouseClicks (true, false);
    startTimerHz (timerHz);
}

SpectrumDisplay::~SpectrumDisplay()
{
    stopTimer();
}

void SpectrumDisplay::copyNewest (const DisplayTap& tap, float* destination) noexcept
{
    // The values before the write index are read oldest first, wrapping around the ring, so
    // destination ends with the newest sample.
    const int newest = tap.writeIndex.load (std::memory_order_acquire);
    for (int i = 0; i < tapSamples; ++i)
        destination[i] = tap.samples[(size_t) velto::wrapIndex (newest - tapSamples + i, DisplayTap::size)].load (std::memory_order_relaxed);
}

void SpectrumDisplay::updateSpectrum (const float* samples, std::array<float, numBands>& bands)
{
    for (int i = 0; i < tapSamples; ++i)
        fftBuffer[(size_t) i] = samples[i] * window[(size_t) i];
    // The second half is zeroed before each transform, because the transform leaves its output in
    // the buffer.
    std::fill (fftBuffer.begin() + tapSamples, fftBuffer.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftBuffer.data());

    const double binHz = analyzer.sampleRate.load() / tapSamples;
    for (int i = 0; i < numBands; ++i)
    {
        const double lo = 20.0 * std::pow (1000.0, (double) i / numBands);
        const double hi = 20.0 * std::pow (1000.0, (double) (i + 1) / numBands);
        // The band edges are converted to bin positions; bands are log-spaced from 20 Hz by a
        // factor of 1000 over numBands.
        const double a = lo / binHz, b = hi / binHz;
        float m = 0.0f;
        // A band at least one bin wide takes its loudest bin, clamped to 1..2047 so the DC bin
        // never counts. A narrower low band interpolates linearly between the two bins around its
        // centre.
        if (b - a >= 1.0)
        {
            const int first = std::min (std::max (1, (int) a), 2047);
            const int last = std::min (2047, std::max (first, (int) b));
            for (int j = first; j <= last; ++j)
                m = std::max (m, fftBuffer[(size_t) j]);
        }
        else
        {
            const double c = juce::jlimit (1.0, 2046.0, (a + b) * 0.5);
            const int j = (int) c;
            const float frac = (float) (c - j);
            m = fftBuffer[(size_t) j] + (fftBuffer[(size_t) j + 1] - fftBuffer[(size_t) j]) * frac;
        }
        const float level = m * 4.0f / (float) tapSamples;
        const float fresh = level > 0.0f ? std::max (floorDb, 20.0f * std::log10 (level)) : floorDb;
        auto& band = bands[(size_t) i];
        // A band rises at once but falls 28% of the gap per tick: from −20 dB toward −60 dB it
        // shows −31.2 dB next.
        if (fresh > band)
            band = fresh;
        else
            band += (fresh - band) * bandFall;
    }
}

juce::Path SpectrumDisplay::makeCurvePath (const std::array<float, numBands>& bands, float w, float h, bool closed) const
{
    auto point = [&] (int i) { return juce::Point<float> (((float) i + 0.5f) * w / numBands, yOfLevel (bands[(size_t) i], h)); };
    juce::Path p;
    p.startNewSubPath (point (0));
    for (int i = 1; i < numBands; ++i)
    {
        const auto prev = point (i - 1), here = point (i);
        // Each band point serves as a control point, and the curve passes through the midpoints
        // between neighbours, which smooths the band steps.
        p.quadraticTo (prev, (prev + here) * 0.5f);
    }
    p.lineTo (point (numBands - 1));
    if (closed)
    {
        // The fill version closes two pixels below the bottom so its lower edge never shows.
        p.lineTo (w, h + 2.0f);
        p.lineTo (0.0f, h + 2.0f);
        p.closeSubPath();
    }
    return p;
}

float SpectrumDisplay::dotFrequency (int index) const
{
    const auto& d = dots[(size_t) index];
    if (d.freqParam != nullptr)
        return d.freqParam->convertFrom0to1 (d.freqParam->getValue());
    return d.fixedFreq;
}

juce::Point<float> SpectrumDisplay::dotPosition (int index) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float f = dotFrequency (index);
    // The dot follows the total response at its frequency rather than its own gain. It is clamped
    // dotMargin inside the view, and std::max keeps the range valid when h is under twice the
    // margin.
    const float y = yOfEqGain (curves[total][(size_t) curveIndexOf (f)], h);
    return { xOfFrequency (f, w), juce::jlimit (dotMargin, std::max (dotMargin, h - dotMargin), y) };
}

int SpectrumDisplay::dotAt (juce::Point<float> p) const
{
    // The first dot within the radius wins, so overlapping dots resolve to the lower index.
    for (int i = 0; i < (int) dots.size(); ++i)
        if (dotPosition (i).getDistanceFrom (p) < dotHitRadius)
            return i;
    return -1;
}

void SpectrumDisplay::timerCallback()
{
    copyNewest (inputTap, timeBuffer.data());
    float peak = 0.0f;
    for (float v : timeBuffer)
        peak = std::max (peak, std::abs (v));
    const juce::uint32 now = clock();
    if (peak > signalThreshold)
        lastSignalMs = now;
    // The unsigned subtraction stays right across clock wrap. noSignal eases 12% per tick toward 1
    // after two silent seconds, and toward 0 otherwise.
    noSignal += ((now - lastSignalMs > noSignalAfterMs ? 1.0f : 0.0f) - noSignal) * noSignalRate;

    updateSpectrum (timeBuffer.data(), inputSpectrum);
    // The input spectrum is done, so the same buffer is reused for the output tap.
    copyNewest (outputTap, timeBuffer.data());
    updateSpectrum (timeBuffer.data(), outputSpectrum);

    bool changed = false;
    for (int i = 0; i < numCurveParams; ++i)
    {
        const float v = live (curveParams[(size_t) i]);
        if (! sameValue (v, curveCache[(size_t) i]))
        {
            curveCache[(size_t) i] = v;
            changed = true;
        }
    }
    // Without a match stage the counter stays 0, so only parameter changes trigger a recompute.
    const int counter = matchStage != nullptr ? matchStage->targets.changeCount() : 0;
    if (counter != lastMatchCounter)
    {
        lastMatchCounter = counter;
        changed = true;
    }
    if (changed)
        computeCurves();

    // The ring keeps the latest output frames; paint reads frame k back as trailIndex − 1 − k.
    trailHistory[(size_t) trailIndex] = outputSpectrum;
    trailIndex = (trailIndex + 1) % trailLength;

    // Without a feed the duck level settles at 1, which leaves the trails unducked.
    duckSmoothed += ((duckFeed ? duckFeed() : 1.0f) - duckSmoothed) * duckRate;
    const float d = deEssFeed ? deEssFeed() : 0.0f;
    deEssHoldDb = d > deEssHoldDb ? d : deEssRelease * deEssHoldDb;

    const float peakDb = peak > 0.0f ? std::max (floorDb, 20.0f * std::log10 (peak)) : floorDb;
    // The input peak holds, then falls 1.5 dB per tick, which is 45 dB per second at 30 Hz.
    inPeakHoldDb = peakDb > inPeakHoldDb ? peakDb : inPeakHoldDb - peakFallDb;

    const float lev = live (levAmount);
    if (! sameValue (lev, lastLevAmount))
    {
        // A negative lastLevAmount means no reading yet, so the first reading only records the
        // amount and shows no overlay.
        if (lastLevAmount >= 0.0f)
            threshChangedMs = now;
        lastLevAmount = lev;
    }
    float target = 0.0f;
    // Zero means the amount has never moved since the first reading, so the overlay stays hidden.
    if (threshChangedMs != 0)
    {
        const juce::uint32 age = now - threshChangedMs;
        if (age < threshShownMs)
            target = std::min (1.0f, (float) (threshShownMs - age) / threshFadeMs);
    }
    threshAlpha += (target - threshAlpha) * threshRate;

    repaint();
}

void SpectrumDisplay::computeCurves()
{
    ++curveComputations;
    const auto& c = curveCache;
    const double fs = analyzer.sampleRate.load();
    // eq_amount is a percentage that scales all three EQ gains. An EQ bypass turns them to 0 dB,
    // so those sections stay flat.
    const double amt = c[eqBypass] < 0.5f ? c[eqAmount] * 0.01 : 0.0;

    // Butterworth: one section for 12 dB per octave, two for 24.
    const double k = std::tan (juce::MathConstants<double>::pi * std::min (0.45 * fs, (double) c[hpfFreq]) / fs);
    const bool steep = c[hpfSlope] > 0.5f;
    // Both sections are always built; a gentle slope uses only the first, with its own damping
    // value.
    const std::array<velto::BiquadCoefficients, 2> hp { highPassSection (k, steep ? 1.8477590650225735 : 1.4142135623730951),
                                                        highPassSection (k, 0.7653668647301796) };
    const int hpSections = steep ? 2 : 1;

    using BC = velto::BiquadCoefficients;
    const BC mudS = BC::peak (fs, c[mudFreq], mudQ, c[mudGain] * amt);
    const BC nasalS = BC::peak (fs, c[nasalFreq], nasalQ, c[nasalGain] * amt);
    const BC harshS = BC::peak (fs, c[harshFreq], harshQ, c[harshGain] * amt);
    BC airS;
    double p = 0.0;
    // The air bypass removes both the shelf and the presence peak, matching the PRES and AIR dots
    // that share it.
    if (c[airBypassed] < 0.5f)
    {
        airS = BC::highShelf (fs, c[airFreq], shelfQ, c[airGain]);
        p = c[presenceGain];
    }
    const BC presenceS = BC::peak (fs, presenceFrequency, presenceQ, p);

    std::array<BC, MatchEQModule::numBands> match {};
    // The match curve counts only with valid targets, a mode above 0.5 and no match bypass. Its
    // band gains are scaled by match_amount in percent.
    matchCurveActive = matchStage != nullptr && matchStage->targets.isValid() && c[mode] > 0.5f && c[matchBypass] < 0.5f;
    if (matchCurveActive)
        for (int j = 0; j < MatchEQModule::numBands; ++j)
            match[(size_t) j] = BC::peak (fs, matchStage->targets.frequencyOf (j), matchQ,
                                          matchStage->targets.gainDb[j].load() * c[matchAmount] * 0.01);

    for (int i = 0; i < numCurvePoints; ++i)
    {
        // Points are centred in equal log slices of 20 Hz to 20 kHz, so none falls exactly on 0
        // Hz.
        const float f = 20.0f * std::pow (1000.0f, ((float) i + 0.5f) / (float) numCurvePoints);
        const double w = juce::MathConstants<double>::twoPi * f / fs;
        double hpDb = 0.0;
        if (c[hpfBypass] < 0.5f)
            for (int j = 0; j < hpSections; ++j)
                hpDb += sectionDb (hp[(size_t) j], w);
        const double parts[] = { hpDb, sectionDb (mudS, w), sectionDb (nasalS, w), sectionDb (harshS, w),
                                 sectionDb (presenceS, w), sectionDb (airS, w) };
        double sum = 0.0;
        for (int j = 0; j < 6; ++j)
        {
            // Each part is stored on its own for the hover highlight. The total adds all parts
            // and, when active, the match bands.
            curves[(size_t) (highPass + j)][(size_t) i] = (float) parts[j];
            sum += parts[j];
        }
        if (matchCurveActive)
            for (const auto& s : match)
                sum += sectionDb (s, w);
        curves[total][(size_t) i] = (float) sum;
    }
}

// ---- mouse ------------------------------------------------------------------------------------

void SpectrumDisplay::mouseMove (const juce::MouseEvent& e)
{
    const int i = dotAt (e.position);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        // The cursor and repaint change only when the hovered dot changes, not on every move.
        setMouseCursor (i >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void SpectrumDisplay::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragIndex = dotAt (e.position);
    if (dragIndex < 0)
        return;
    auto& d = dots[(size_t) dragIndex];
    // Gestures open for each parameter the dot has, and the start gain and y are saved, because
    // vertical drags move relative to them.
    if (d.freqParam != nullptr)
        d.freqParam->beginChangeGesture();
    if (d.gainParam != nullptr)
    {
        d.gainParam->beginChangeGesture();
        dragStartGain = d.gainParam->convertFrom0to1 (d.gainParam->getValue());
    }
    dragStartY = e.position.y;
}

void SpectrumDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;
    auto& d = dots[(size_t) dragIndex];
    const float w = (float) getWidth(), h = (float) getHeight();
    if (d.freqParam != nullptr && w > 0.0f)
    {
        // Frequency follows the pointer's absolute x on the same log scale, so half the width
        // gives about 632 Hz; the result is clipped to the parameter's range.
        const float t = e.position.x / w;
        const float f = t < 0.0f ? 20.0f : 20.0f * std::pow (1000.0f, std::min (t, 1.0f));
        const auto range = d.freqParam->getNormalisableRange();
        d.freqParam->setValueNotifyingHost (d.freqParam->convertTo0to1 (range.getRange().clipValue (f)));
    }
    if (d.gainParam != nullptr && h > 0.0f)
    {
        // Gain moves by the pointer's height relative to the press, at the yOfEqGain scale. With h
        // = 300 that is 8 pixels per dB, so dragging up 40 pixels adds 5 dB.
        const float g = dragStartGain + (dragStartY - e.position.y) / (0.32f * h / 12.0f);
        const auto range = d.gainParam->getNormalisableRange();
        d.gainParam->setValueNotifyingHost (d.gainParam->convertTo0to1 (range.getRange().clipValue (g)));
    }
    repaint();
}

void SpectrumDisplay::mouseUp (const juce::MouseEvent&)
{
    if (dragIndex < 0)
        return;
    auto& d = dots[(size_t) dragIndex];
    if (d.freqParam != nullptr)
        d.freqParam->endChangeGesture();
    // Each gesture opened in mouseDown is closed here, and a later drag no longer moves a dot.
    if (d.gainParam != nullptr)
        d.gainParam->endChangeGesture();
    dragIndex = -1;
}

void SpectrumDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int i = dotAt (e.position);
    // Dots without a gain parameter, such as HPF, have nothing to reset.
    if (i < 0 || dots[(size_t) i].gainParam == nullptr)
        return;
    auto* g = dots[(size_t) i].gainParam;
    // The second press of the double-click already opened a gesture on this dot: reset inside it,
    // so that the host sees one gesture for the action.
    const bool insideDrag = dragIndex == i;
    if (! insideDrag)
        g->beginChangeGesture();
    g->setValueNotifyingHost (g->getDefaultValue());
    if (insideDrag)
        dragStartGain = g->convertFrom0to1 (g->getDefaultValue());
    else
        g->endChangeGesture();
}

// ---- painting ---------------------------------------------------------------------------------

namespace
{
const juce::Colour background (0xFF101317);
const juce::Colour dimText (0xFF6D7683);
const juce::Colour mainText (0xFFC9CED6);
const juce::Colour hairline (0xFF2E343C);

juce::Colour withAlpha (juce::uint32 rgb, float alpha)
{
    // The colour is first made opaque, then given the clamped alpha.
    return juce::Colour (rgb | 0xFF000000u).withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

void hLine (juce::Graphics& g, float a, float b, float y)
{
    // An empty or reversed span draws nothing.
    if (a < b)
        g.fillRect (a, y, b - a, 1.0f);
}

void vLine (juce::Graphics& g, float x, float a, float b)
{
    if (a < b)
        g.fillRect (x, a, 1.0f, b - a);
}

void strokeDashed (juce::Graphics& g, const juce::Path& path, float thickness)
{
    const float dashes[] = { 4.0f, 4.0f };
    juce::Path dashed;
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, path, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

void SpectrumDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The cached values are the ones the curves were last built from; the remaining parameters are
    // read live.
    const auto& c = curveCache;
    const juce::Colour eqColour = velto::stageColour (2);
    const juce::Colour dsColour = velto::stageColour (6);

    // 1-2. Background and grid.
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (juce::Colour (0x8C2E343C));
    for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        vLine (g, std::trunc (xOfFrequency (f, w)), 2.0f, h - 2.0f);
    for (float level : { -60.0f, -40.0f, -20.0f })
        hLine (g, 2.0f, w - 2.0f, std::trunc (yOfLevel (level, h)));

    // 3. Frequency labels.
    g.setFont (oruvan::ui::monoFont (9.0f));
    g.setColour (dimText);
    for (auto [f, text] : { std::pair<float, const char*> { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } })
        g.drawText (text, juce::Rectangle<float> (xOfFrequency (f, w) - 15.0f, h - 15.0f, 30.0f, 12.0f), juce::Justification::centred, true);

    // 4. FX echo trails: older output frames drift right (delay) and up (reverb).
    if (const int frames = trailFrames (live (fxDelayAmt), live (fxVerbAmt), live (fxMix), live (fxBypass)); frames > 0)
    {
        const float d = std::max (0.0f, (live (fxDelayAmt) / 100.0f) * (live (fxMix) / 100.0f));
        const float v = std::max (0.0f, (live (fxVerbAmt) / 100.0f) * (live (fxMix) / 100.0f));
        const float strength = std::sqrt (std::min (1.0f, d + v));
        // Strength 0.707 gives 0.7 × 0.707 + 0.18 = 0.675, which is capped at 0.6.
        const float base = std::min (0.6f, 0.7f * strength + 0.18f);
        const float duck = 0.55f * duckSmoothed + 0.45f;
        const float xStep = 22.0f * std::sqrt (std::min (1.0f, d));
        const float yStep = 16.0f * std::sqrt (std::min (1.0f, v)) + 6.0f;
        const float thickness = 1.5f * std::sqrt (std::min (1.0f, v)) + 1.2f;
        // The oldest frames are drawn first, so newer ones lie on top. Alpha falls with age, and
        // frames below 0.01 are skipped.
        for (int k = frames; k >= 1; --k)
        {
            const float a = (1.0f - (float) k / trailLength) * base * duck;
            if (a < 0.01f)
                continue;
            const auto& frame = trailHistory[(size_t) velto::wrapIndex (trailIndex - 1 - k, trailLength)];
            juce::Path p;
            for (int j = 0; j < numBands; ++j)
            {
                // Frame k moves k steps right for delay and 0.4 × k steps up for reverb.
                const juce::Point<float> pt (((float) j + 0.5f) * w / numBands + (float) k * xStep,
                                             yOfLevel (frame[(size_t) j], h) - 0.4f * (float) k * yStep);
                if (j == 0)
                    p.startNewSubPath (pt);
                else
                    p.lineTo (pt);
            }
            g.setColour (withAlpha (0x5fa8d3, 0.6f * a).interpolatedWith (withAlpha (0x5a6472, a), 0.5f));
            g.strokePath (p, juce::PathStrokeType (thickness));
        }
    }

    // 5-7. Input spectrum, tinted by the saturation drive.
    const float satTarget = live (satBypass) < 0.5f ? live (satDrive) * 0.01f : 0.0f;
    // The drive eases 15% toward its target on each paint call, so this smoothing follows the
    // repaint rate.
    satSmoothed += (satTarget - satSmoothed) * 0.15f;
    const juce::Colour tint = saturationTint (satSmoothed);
    g.setGradientFill (juce::ColourGradient (tint.withAlpha ((juce::uint8) 15), 0.0f, 0.0f,
                                             tint.withAlpha (juce::jlimit (0.0f, 1.0f, 0.18f + 0.1f * satSmoothed)), 0.0f, h, false));
    g.fillPath (makeCurvePath (inputSpectrum, w, h, true));
    // Each channel moves toward 255: 100 becomes 255 − 155 / 1.3 ≈ 135.
    const auto bright = [] (juce::uint8 ch) { return (juce::uint8) (255.0f - (255.0f - (float) ch) / 1.3f); };
    g.setColour (juce::Colour (bright (tint.getRed()), bright (tint.getGreen()), bright (tint.getBlue())).withAlpha (0.4f));
    g.strokePath (makeCurvePath (inputSpectrum, w, h, false), juce::PathStrokeType (1.0f));

    // 8. Output spectrum.
    g.setColour (juce::Colour (0x9EC9CED6));
    g.strokePath (makeCurvePath (outputSpectrum, w, h, false), juce::PathStrokeType (1.3f));

    // 9. What the de-esser takes away, above its frequency.
    if (live (dsBypass) < 0.5f && deEssHoldDb > 0.1f)
    {
        // The depth uses the yOfLevel scale of 80 dB per height, so 6 dB at h = 240 is 18 pixels.
        const float depth = deEssHoldDb * h / 80.0f;
        const int b = (int) bandOfFrequency (live (dsFreq));
        auto xj = [&] (int j) { return ((float) j + 0.5f) * w / numBands; };
        auto yj = [&] (int j) { return yOfLevel (outputSpectrum[(size_t) j], h); };
        auto uj = [&] (int j)
        {
            // The dip grows by smoothstep over the six bands above the de-esser's band, so three
            // bands up it is half the depth.
            const float t = juce::jlimit (0.0f, 1.0f, (float) (j - b) / 6.0f);
            return yj (j) - depth * t * t * (3.0f - 2.0f * t);
        };
        juce::Path area, edge;
        area.startNewSubPath (xj (b), yj (b));
        edge.startNewSubPath (xj (b), yj (b));
        for (int j = b; j < numBands; ++j)
        {
            area.lineTo (xj (j), uj (j));
            edge.lineTo (xj (j), uj (j));
        }
        // The area returns along the output curve, so it covers only what lies between the curve
        // and the dip.
        for (int j = numBands - 1; j >= b; --j)
            area.lineTo (xj (j), yj (j));
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (dsColour.withAlpha ((juce::uint8) 0x57), 0.0f, yj (b) - depth,
                                                 dsColour.withAlpha ((juce::uint8) 0x1a), 0.0f, yj (b), false));
        g.fillPath (area);
        g.setColour (dsColour.withAlpha ((juce::uint8) 0xcc));
        g.strokePath (edge, juce::PathStrokeType (1.2f));
        g.setColour (dsColour.withAlpha ((juce::uint8) 0xf2));
        g.setFont (oruvan::ui::monoFont (9.0f));
        g.drawText ("DE-ESS -" + juce::String (deEssHoldDb, 1) + " dB",
                    juce::Rectangle<float> (std::trunc (xOfFrequency (live (dsFreq), w)) + 4.0f, 20.0f, 120.0f, 11.0f),
                    juce::Justification::centredLeft, true);
    }

    // 10. Air glow above the shelf frequency.
    if (c[airGain] > 0.1f && live (airBypass) < 0.5f)
    {
        const float xa = xOfFrequency (c[airFreq], w);
        // Alpha is 0.02 per dB of cached air gain, so 10 dB gives 0.2, fading to nothing at 0.85
        // h.
        g.setGradientFill (juce::ColourGradient (withAlpha (0xc9ced6, 0.02f * c[airGain]), xa, 0.0f,
                                                 withAlpha (0xc9ced6, 0.0f), xa, 0.85f * h, false));
        g.fillRect (juce::Rectangle<float> (xa, 0.0f, w - xa, h));
    }

    // 11. Leveler threshold and input peak, for a while after the leveler amount moves.
    if (threshAlpha > 0.02f)
    {
        const float threshold = -0.34f * live (levAmount) - 6.0f;
        // The same level mapping as yOfLevel, but without its clamp.
        const float yT = h - (threshold + 80.0f) * h / 80.0f;
        g.setColour (withAlpha (0xf0a63c, 0.55f * threshAlpha));
        juce::Path line;
        line.startNewSubPath (4.0f, yT);
        line.lineTo (w - 4.0f, yT);
        strokeDashed (g, line, 1.0f);
        g.setFont (oruvan::ui::monoFont (9.0f));
        g.drawText (thresholdText (live (levAmount)), juce::Rectangle<float> (8.0f, std::trunc (yT) - 13.0f, 130.0f, 11.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (withAlpha (0xc9ced6, 0.5f * threshAlpha));
        const float yIn = std::trunc (yOfLevel (inPeakHoldDb, h));
        hLine (g, 4.0f, w - 4.0f, yIn);
        g.drawText ("IN " + decibelText (inPeakHoldDb, false) + " dB",
                    juce::Rectangle<float> (std::trunc (w) - 110.0f, yIn - 13.0f, 100.0f, 11.0f),
                    juce::Justification::centredRight, true);
    }

    // 12. The reference's spectral balance, loudest band at -12 dB.
    bool referenceDrawn = false;
    if (referenceFeed && c[mode] > 0.5f)
    {
        const auto profile = referenceFeed();
        if (profile.valid)
        {
            // The profile is shifted so its loudest band sits at −12 dB: a band at −30 dB with a
            // loudest band of −10 dB draws at −32 dB.
            float top = -200.0f;
            for (float b : profile.bandsDb)
                top = std::max (top, b);
            auto point = [&] (int j)
            {
                return juce::Point<float> (((float) j + 0.5f) * w / VoxProfile::numBands,
                                           yOfLevel (profile.bandsDb[j] - top - 12.0f, h));
            };
            juce::Path p;
            p.startNewSubPath (point (0));
            for (int j = 1; j < VoxProfile::numBands; ++j)
                p.quadraticTo (point (j - 1), (point (j - 1) + point (j)) * 0.5f);
            p.lineTo (point (VoxProfile::numBands - 1));
            g.setColour (juce::Colour (0xBFD4DAE2));
            strokeDashed (g, p, 1.4f);
            referenceDrawn = true;
        }
    }

    // 13. Equaliser scale.
    g.setColour (eqColour.withAlpha ((juce::uint8) 0x24));
    // The EQ zero line, at the 0.32 h where yOfEqGain puts 0 dB.
    hLine (g, 26.0f, w - 2.0f, std::trunc (0.32f * h));
    g.setFont (oruvan::ui::monoFont (9.0f));
    const std::pair<float, const char*> scale[] = { { 6.0f, "+6" }, { 0.0f, "0" }, { -6.0f, "\xe2\x88\x92" "6" }, { -12.0f, "\xe2\x88\x92" "12" } };
    for (auto [level, text] : scale)
    {
        g.setColour (eqColour.withAlpha ((juce::uint8) (level == 0.0f ? 0x99 : 0x59)));
        g.drawText (juce::String::fromUTF8 (text), juce::Rectangle<float> (4.0f, yOfEqGain (level, h) - 6.0f, 22.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }

    // 14. Response curves.
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip stays one pixel inside, so wide strokes leave the frame uncovered.
        g.reduceClipRegion (1, 1, std::max (0, (int) w - 2), std::max (0, (int) h - 2));
        auto curvePath = [&] (int curve)
        {
            juce::Path p;
            for (int m = 0; m < numCurvePoints; ++m)
            {
                const juce::Point<float> pt (((float) m + 0.5f) * w / numCurvePoints,
                                             yOfEqGain (juce::jlimit (-40.0f, 24.0f, curves[(size_t) curve][(size_t) m]), h));
                if (m == 0)
                    p.startNewSubPath (pt);
                else
                    p.lineTo (pt);
            }
            return p;
        };
        auto closedAlongZero = [&] (juce::Path p)
        {
            p.lineTo (w, 0.32f * h);
            p.lineTo (0.0f, 0.32f * h);
            p.closeSubPath();
            return p;
        };
        // A drag takes precedence over a hover, and only the six dot indices have their own curve.
        const int focus = dragIndex >= 0 && dragIndex < 6 ? dragIndex : (hoverIndex >= 0 && hoverIndex < 6 ? hoverIndex : -1);
        if (focus >= 0)
        {
            const auto colour = dots[(size_t) focus].colour;
            const auto p = curvePath (focus + 1);
            g.setColour (colour.withAlpha ((juce::uint8) 0x8c));
            g.strokePath (p, juce::PathStrokeType (1.0f));
            g.setColour (colour.withAlpha ((juce::uint8) 0x29));
            g.fillPath (closedAlongZero (p));
        }
        const auto totalPath = curvePath (total);
        g.setColour (eqColour.withAlpha ((juce::uint8) 0x12));
        g.fillPath (closedAlongZero (totalPath));
        // Two wide faint strokes under a thin solid one give the total curve a glow.
        const std::pair<float, juce::uint8> strokes[] = { { 6.0f, 0x1a }, { 3.2f, 0x33 }, { 1.6f, 0xff } };
        for (auto [thickness, alpha] : strokes)
        {
            g.setColour (eqColour.withAlpha (alpha));
            g.strokePath (totalPath, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // 15. Band dots, with the value label of the active one.
    for (int i = 0; i < (int) dots.size(); ++i)
    {
        const auto& d = dots[(size_t) i];
        const bool active = i == hoverIndex || i == dragIndex;
        const bool bypassed = live (d.bypassValue) > 0.5f;
        const float r = active ? 5.5f : 4.5f;
        const bool open = isOpenSection && isOpenSection (d.stage);
        const auto pos = dotPosition (i);
        if (active)
        {
            g.setColour (d.colour.withAlpha ((juce::uint8) 0x73));
            g.drawEllipse (pos.x - 10.0f, pos.y - 10.0f, 20.0f, 20.0f, 1.2f);
        }
        g.setColour (background);
        // A background ring 1.6 pixels wide sets the dot apart from the curve beneath it.
        g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 1.6f), 2.0f * (r + 1.6f)).withCentre (pos));
        g.setColour (d.colour.withAlpha (dotAlpha (bypassed, open, active)));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (pos));

        if (active)
        {
            juce::String text = d.label;
            if (d.freqParam != nullptr)
            {
                const float f = dotFrequency (i);
                // Frequencies from 1000 Hz are shown in kHz with one decimal, and lower ones in
                // truncated Hz: 2500 reads "2.5 kHz" and 632.4 reads "632 Hz".
                text << "  " << (f >= 1000.0f ? juce::String (f / 1000.0f, 1) + " kHz" : juce::String ((int) f) + " Hz");
            }
            if (d.gainParam != nullptr)
                text << "  " << decibelText (d.gainParam->convertFrom0to1 (d.gainParam->getValue()), true) << " dB";
            const auto origin = labelOrigin (pos.x, pos.y, w, h);
            g.setColour (juce::Colour (0xD9101317));
            g.fillRoundedRectangle (origin.x - 3.0f, origin.y - 2.0f, 126.0f, 16.0f, 3.0f);
            g.setColour (mainText);
            g.setFont (oruvan::ui::sansFont (10.0f));
            g.drawText (text, juce::Rectangle<float> (std::trunc (origin.x), std::trunc (origin.y), 120.0f, 12.0f),
                        juce::Justification::centredLeft, true);
        }
    }

    // 16. Legend.
    {
        g.setFont (oruvan::ui::sansFont (8.5f));
        float x = 10.0f;
        auto entry = [&] (const char* label, juce::Colour colour)
        {
            g.setColour (colour);
            g.fillEllipse (x, 10.0f, 6.0f, 6.0f);
            const float width = oruvan::ui::trackedWidth (g.getCurrentFont(), label, 1.2f);
            g.setColour (dimText);
            oruvan::ui::drawTracked (g, label, { x + 10.0f, 6.0f, width + 4.0f, 14.0f }, juce::Justification::centredLeft, 1.2f);
            // Each entry moves x past its dot, its text width and a 16-pixel gap.
            x += 10.0f + width + 16.0f;
        };
        entry ("IN", juce::Colour (0xE6808792));
        entry ("OUT", juce::Colour (0xE6C9CED6));
        entry ("EQ", juce::Colour (0xE6F0A63C));
        if (live (dsBypass) < 0.5f)
            entry ("DE-ESS", dsColour.withAlpha ((juce::uint8) 0xe6));
        // REF appears only when the reference curve was actually drawn in this paint.
        if (referenceDrawn)
            entry ("REF", juce::Colour (0xE6D4DAE2));
    }

    // 17. No input.
    if (noSignal > 0.02f)
    {
        g.setColour (withAlpha (0x6d7683, 0.9f * noSignal));
        g.setFont (oruvan::ui::sansFont (9.0f));
        oruvan::ui::drawTracked (g, "NO INPUT SIGNAL", { 0.0f, 0.0f, w, h }, juce::Justification::centred, 1.6f);
    }

    // 18. Frame.
    g.setColour (hairline);
    // The frame is drawn last, on half-pixel coordinates, so its one-pixel line lands on whole
    // pixels above everything else.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 4.0f, 1.0f);
}
