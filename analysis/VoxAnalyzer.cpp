/*
 * Measures a voice from audio into a VoxProfile. The audio thread pushes mono samples into a ring
 * of atomics. captureLatest copies the newest captureSeconds under bufferLock, and requestAnalysis
 * wakes a worker whose run analyses that capture. The worker stores the result under resultLock
 * and posts an async update that hands it to onProfile. analyzeBuffer, also used for reference
 * files, computes frame RMS, a percentile-based activity gate, an averaged power spectrum of
 * active frames, YIN pitch over active windows, band levels and range ratios. Both shown callers
 * hold bufferLock because the scratch is shared.
 */
#include "analysis/VoxAnalyzer.h"
#include "processing/dsp/SampleSafety.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int fewestFrames = 8;            // so a result needs at least 18432 samples
constexpr int fewestActiveFrames = 4;
constexpr float floorDb = -90.0f;
constexpr float denseSpreadDb = 12.0f;     // median within 12 dB of the 5th percentile: a full mix
// In a dense mix the gate sits just under the median, so roughly the louder half of the frames
// count as active.
constexpr float denseGateBelowMedianDb = 0.01f;
// In a sparse take, frames more than 10 dB above the 5th-percentile level count as active.
constexpr float sparseGateAboveFloorDb = 10.0f;
constexpr float spectralFloor = 1e-12f;
constexpr float pitchThreshold = 0.15f;    // YIN absolute threshold on the normalised difference
constexpr float pitchConfidence = 0.85f;
constexpr int fewestPitches = 5;
constexpr float curvatureGuard = 1e-12f;
constexpr float lowestPitchHz = 60.0f;     // longest lag, and the pitch window's length
constexpr float highestPitchHz = 1000.0f;  // shortest lag
constexpr float sampleLimit = velto::largestSample;   // what the processor lets through

float levelDb (float v) noexcept
{
    // Zero, negative and NaN values fall to floorDb because v > 0 is false for them; for example,
    // 0.001 gives -60 dB.
    return v > 0.0f ? std::max (floorDb, 20.0f * std::log10 (v)) : floorDb;
}

// Nearest-rank percentile of a sorted list, no interpolation.
float percentile (const std::vector<float>& sorted, float q) noexcept
{
    // The list must not be empty, since size() - 1 would wrap. The index truncates: q = 0.05 of
    // 100 values gives 4.95, so index 4.
    const auto last = (float) (sorted.size() - 1);
    return sorted[(size_t) std::min (last, q * last)];
}

} // namespace

VoxAnalyzer::VoxAnalyzer() : juce::Thread ("VoxAnalysis")
{
    // A reference file can be analysed before the host first prepares: the scratch that does not
    // depend on the rate exists from the start.
    window.resize ((size_t) frameLength);
    // Hann window, zero at both ends.
    for (int i = 0; i < frameLength; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (frameLength - 1));
    // Room for twice frameLength floats, because the frequency-only transform works in place and
    // the upper half is zero padding.
    fftBuffer.resize ((size_t) frameLength * 2, 0.0f);
    bandPower.resize ((size_t) hopLength, 0.0f);
}

VoxAnalyzer::~VoxAnalyzer()
{
    // The analysis checks for this request between frames and pitch windows, so the wait is
    // short; the thread is never killed while it holds the scratch.
    stopThread (-1);
    // Drops a queued update so that handleAsyncUpdate cannot run on a destroyed object.
    cancelPendingUpdate();
}

void VoxAnalyzer::prepare (double newSampleRate)
{
    // Rejects zero, negative and NaN rates.
    if (! (newSampleRate > 0.0))
        return;

    const juce::ScopedLock sl (bufferLock);
    sampleRate.store (newSampleRate);

    // The ring is rebuilt only when its length changes, so preparing again at the same rate keeps
    // the audio already captured.
    const int length = (int) (newSampleRate * ringSeconds);
    if (length != ringSize)
    {
        ring.reset();
        ring.reset (new std::atomic<float>[(size_t) length]);
        for (int i = 0; i < length; ++i)
            ring[(size_t) i].store (0.0f, std::memory_order_relaxed);
        capture.clear();
        capture.reserve ((size_t) length);
        ringSize = length;
        // The old write position may lie beyond the new ring, so it restarts at 0.
        writePos.store (0);
    }

    prepareScratch (newSampleRate);
}

void VoxAnalyzer::prepareScratch (double rate)
{
    analysisRate = rate;
    // At 48 kHz: ceil(2.5 × 48000 / 60) = 2000, so the window rounds up to 2048. minLag is 48, and
    // maxLag is min(1024, 800) = 800.
    yinWindow = juce::nextPowerOfTwo ((int) std::ceil (2.5 * rate / lowestPitchHz));
    minLag = std::max (2, (int) std::floor (rate / highestPitchHz));
    maxLag = std::min (yinWindow / 2, (int) std::floor (rate / lowestPitchHz));
    // Indices up to maxLag are used, plus one slot to spare.
    yinDiff.assign ((size_t) maxLag + 2, 0.0f);
    yinNorm.assign ((size_t) maxLag + 2, 1.0f);
}

void VoxAnalyzer::pushSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int size = ringSize;
    const int n = buffer.getNumSamples();
    // Nothing happens before prepare has built a ring.
    if (size == 0 || buffer.getNumChannels() == 0 || n <= 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : nullptr;
    int w = writePos.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        // Stereo is averaged; any further channels are ignored.
        const float mono = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        ring[(size_t) w].store (mono, std::memory_order_relaxed);
        if (++w >= size)
            w = 0;
    }
    // The release store publishes the samples before the new position; it pairs with the acquire
    // load in captureLatest.
    writePos.store (w, std::memory_order_release);
}

void VoxAnalyzer::captureLatest()
{
    const juce::ScopedLock sl (bufferLock);
    const double wanted = std::floor (captureSeconds * sampleRate.load());
    const int n = wanted > 0.0 ? (int) std::min ((double) ringSize, wanted) : 0;
    capture.resize ((size_t) n);
    if (n == 0)
        return;

    const int w = writePos.load (std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        capture[(size_t) i] = ring[(size_t) ((w + ringSize - n + i) % ringSize)].load (std::memory_order_relaxed);
}

void VoxAnalyzer::requestAnalysis()
{
    // The flag is set before notify, so a request that arrives during an analysis is picked up on
    // the next pass of run.
    analysisRequested.store (true);
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
    notify();
}

VoxProfile VoxAnalyzer::getLatest() const
{
    const juce::ScopedLock sl (resultLock);
    return latest;
}

void VoxAnalyzer::run()
{
    while (! threadShouldExit())
    {
        if (analysisRequested.exchange (false))
        {
            VoxProfile profile;
            {
                const juce::ScopedLock sl (bufferLock);
                profile = analyzeBuffer (capture.data(), (int) capture.size(), sampleRate.load());
            }
            // A result finished during shutdown is not published.
            if (threadShouldExit())
                return;
            {
                const juce::ScopedLock sl (resultLock);
                latest = profile;
            }
            completedAnalyses.fetch_add (1);
            triggerAsyncUpdate();
        }
        wait (-1);
    }
}

void VoxAnalyzer::handleAsyncUpdate()
{
    if (! onProfile)
        return;
    const auto profile = getLatest();
    onProfile (profile);
}

VoxProfile VoxAnalyzer::analyzeBuffer (const float* x, int n, double sr, const std::function<bool()>& abandoned)
{
    auto shouldStop = [&] { return threadShouldExit() || (abandoned && abandoned()); };
    VoxProfile profile;
    // Fewer samples than one frame, or a non-positive or NaN rate, gives the invalid profile.
    if (x == nullptr || n < frameLength || ! (sr > 0.0))
        return profile;

    // 1. Frames.
    const int numFrames = (n - frameLength) / hopLength + 1;
    if (numFrames < fewestFrames)
        return profile;

    // Reference files may hold non-finite or wild samples: analyse what the processor would pass.
    if (std::any_of (x, x + n, [] (float v) { return ! (std::abs (v) <= sampleLimit); }))
    {
        // The caller's buffer stays untouched; only the private copy is limited.
        sanitised.assign (x, x + n);
        for (auto& v : sanitised)
            v = velto::limitSample (v);
        x = sanitised.data();
    }

    // 2. Frame levels.
    frameRms.resize ((size_t) numFrames);
    for (int f = 0; f < numFrames; ++f)
    {
        const float* frame = x + (size_t) f * hopLength;
        double sum = 0.0;
        for (int i = 0; i < frameLength; ++i)
            sum += (double) frame[i] * (double) frame[i];
        // The sum is kept in double so long frames of small samples keep their precision.
        frameRms[(size_t) f] = (float) std::sqrt (sum / frameLength);
    }

    // 3.-5. Level statistics, density and the activity gate.
    auto sortedLevels = frameRms;
    std::sort (sortedLevels.begin(), sortedLevels.end());
    const float noiseDb = levelDb (percentile (sortedLevels, 0.05f));
    const float medianDb = levelDb (percentile (sortedLevels, 0.5f));
    // For example, a 5th percentile of -60 dB and a median of -20 dB give a spread of 40 dB: a
    // sparse take with a gate at -50 dB. A 5th percentile of -25 dB and a median of -18 dB give a
    // spread of 7 dB: a full mix with a gate at -18.01 dB.
    profile.likelyFullMix = (medianDb - noiseDb) < denseSpreadDb;
    const float gate = profile.likelyFullMix ? medianDb - denseGateBelowMedianDb : noiseDb + sparseGateAboveFloorDb;

    // 6. Average power spectrum of the active frames.
    std::fill (bandPower.begin(), bandPower.end(), 0.0f);
    float peak = 0.0f;
    double sumSquares = 0.0;
    int active = 0;
    for (int f = 0; f < numFrames; ++f)
    {
        if (shouldStop())
            return {};
        // Written as a negated comparison, so a NaN level is never counted as active.
        if (! (levelDb (frameRms[(size_t) f]) > gate))
            continue;

        const float* frame = x + (size_t) f * hopLength;
        for (int i = 0; i < frameLength; ++i)
        {
            fftBuffer[(size_t) i] = frame[i] * window[(size_t) i];
            // The peak comes only from active frames, so it matches the active RMS in the crest
            // factor.
            peak = std::max (peak, std::abs (frame[i]));
        }
        // Zero padding for the in-place transform; without it, the previous frame's data would
        // remain.
        std::fill (fftBuffer.begin() + frameLength, fftBuffer.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (fftBuffer.data());
        for (int k = 0; k < hopLength; ++k)
            bandPower[(size_t) k] += fftBuffer[(size_t) k] * fftBuffer[(size_t) k];

        sumSquares += (double) frameRms[(size_t) f] * (double) frameRms[(size_t) f];
        ++active;
    }

    // 7.-8.
    if (active < fewestActiveFrames)
        return profile;
    // Turns the summed spectra into a mean over the active frames.
    for (auto& p : bandPower)
        p /= (float) active;

    // 9. Pitch (YIN) over non-overlapping windows of the active passages.
    pitches.clear();
    const int W = yinWindow;
    // Pitch is skipped when a window is longer than the buffer or the lag range is empty.
    if (W > 0 && W <= n && maxLag > minLag)
    {
        // The sum runs over the first half only, so w[j + tau] with j < W/2 and tau ≤ maxLag ≤ W/2
        // stays inside the window.
        const int H = std::max (W / 2, 1);
        float* d = yinDiff.data();
        float* norm = yinNorm.data();
        // Windows do not overlap; a trailing piece shorter than W is ignored.
        for (int pos = 0; pos + W <= n; pos += W)
        {
            if (shouldStop())
                return {};

            const float* w = x + pos;
            double sum = 0.0;
            for (int j = 0; j < W; ++j)
                sum += (double) w[j] * (double) w[j];
            if (! (levelDb ((float) std::sqrt (sum / W)) > gate))
                continue;

            // Difference function. Each d[tau] still sums over j in order (single precision);
            // running the lags in the inner loop lets the compiler vectorise across them.
            std::fill (d, d + maxLag + 1, 0.0f);
            for (int j = 0; j < H; ++j)
            {
                const float xj = w[j];
                const float* ahead = w + j;
                for (int tau = 1; tau <= maxLag; ++tau)
                {
                    const float diff = xj - ahead[tau];
                    d[tau] += diff * diff;
                }
            }

            // Cumulative-mean normalisation.
            float running = 0.0f;
            norm[0] = 1.0f;
            for (int tau = 1; tau <= maxLag; ++tau)
            {
                running += d[tau];
                // Each lag's difference is divided by the mean difference up to that lag. A silent
                // window keeps running at 0 and gets 1 everywhere, so it yields no pitch.
                norm[tau] = running > 0.0f ? d[tau] * (float) tau / running : 1.0f;
            }

            // First lag under the threshold, then down to its local minimum.
            int tau = -1;
            for (int t = minLag; t <= maxLag; ++t)
                if (norm[t] < pitchThreshold)
                {
                    tau = t;
                    break;
                }
            if (tau < 0)
                continue;
            // Walks on to the bottom of the dip, so the first crossing is not taken for the best
            // lag.
            while (tau < maxLag && norm[tau + 1] < norm[tau])
                ++tau;

            float refined = (float) tau;
            if (tau > minLag && tau < maxLag)
            {
                // A parabola is fitted through three points. For example, with a = 0.1, b = 0.05
                // and c = 0.08, den is 0.08 and the offset is 0.5 × 0.02 / 0.08 = 0.125.
                const float a = norm[tau - 1], b = norm[tau], c = norm[tau + 1];
                const float den = a - 2.0f * b + c;
                if (std::abs (den) > curvatureGuard)
                    refined = (float) tau + 0.5f * (a - c) / den;
            }

            // For example, a refined lag of 100 at 48 kHz gives 480 Hz.
            const float frequency = (float) analysisRate / refined;
            // The estimate is kept only when the normalised difference at the chosen lag is below
            // 0.15.
            if (frequency > 0.0f && 1.0f - norm[tau] > pitchConfidence)
                pitches.push_back (frequency);
        }
    }

    // 10. Pitch statistics.
    if ((int) pitches.size() >= fewestPitches)
    {
        auto sorted = pitches;
        std::sort (sorted.begin(), sorted.end());
        // The median of the window pitches is stored.
        profile.pitchMeanHz = percentile (sorted, 0.5f);
        const float p10 = percentile (sorted, 0.1f);
        if (p10 > 0.0f)
            profile.pitchRangeSemitones = 12.0f * std::log2 (percentile (sorted, 0.9f) / p10);
    }

    // 11. Band levels; a bin on a band edge counts in both neighbours.
    const float binHz = (float) sr / (float) frameLength;
    const int lastBin = hopLength - 1;
    for (int i = 0; i < VoxProfile::numBands; ++i)
    {
        const int lo = (int) (VoxProfile::bandEdgeHz (i) / binHz);
        const int hi = (int) (VoxProfile::bandEdgeHz (i + 1) / binHz);
        // Clamping keeps bin 0 (DC) out and makes b ≥ a, so each band averages at least one bin.
        const int a = juce::jlimit (1, lastBin, lo);
        const int b = juce::jlimit (a, lastBin, hi);
        double sum = 0.0;
        for (int k = a; k <= b; ++k)
            sum += bandPower[(size_t) k];
        // Mean power per bin in dB; the floor keeps a silent band at -120 dB instead of minus
        // infinity.
        profile.bandsDb[i] = 10.0f * std::log10 ((float) (sum / (b - a + 1)) + spectralFloor);
    }

    // 12. Power ratios over frequency ranges (upper end exclusive).
    auto binRange = [&] (float f1, float f2)
    {
        const int a = juce::jlimit (1, lastBin, (int) (f1 / binHz));
        const int h = (int) (f2 / binHz);
        // When the range falls inside one bin or starts at the last bin, exactly one bin, a, is
        // taken.
        const int b = a >= h ? a + 1 : std::min (h, hopLength);
        return std::make_pair (a, b);
    };
    auto rangePower = [&] (float f1, float f2)
    {
        const auto [a, b] = binRange (f1, f2);
        double sum = 0.0;
        for (int k = a; k < b; ++k)
            sum += bandPower[(size_t) k];
        return (float) sum;
    };
    // The floor prevents a division by zero on an empty spectrum.
    const float total = rangePower (20.0f, 20000.0f) + spectralFloor;
    profile.sibilanceRatio = rangePower (4000.0f, 10000.0f) / total;
    profile.lowMudRatio = rangePower (200.0f, 400.0f) / total;
    profile.harshRatio = rangePower (2000.0f, 4000.0f) / total;

    // 13. Sibilance centre.
    {
        const auto [a, b] = binRange (4000.0f, 10000.0f);
        double weighted = 0.0, sum = 0.0;
        for (int k = a; k < b; ++k)
        {
            // A power-weighted centroid, where bin k stands for k × binHz.
            weighted += (double) bandPower[(size_t) k] * (double) ((float) k * binHz);
            sum += bandPower[(size_t) k];
        }
        // With no power in the range, the field keeps its default.
        if (sum > 0.0)
            profile.sibilanceCenterHz = (float) (weighted / sum);
    }

    // 14.-17.
    profile.noiseFloorDb = noiseDb;
    // RMS of the active frames only, from the mean of their squared frame levels.
    profile.rmsDb = levelDb ((float) std::sqrt (sumSquares / active));
    // Crest factor is the peak level minus the RMS level, both in dB.
    profile.crestFactorDb = levelDb (peak) - profile.rmsDb;
    profile.valid = true;
    return profile;
}
