/*
 * Turns an untrusted reference file into mono samples at the analysis rate, then into a
 * VoxProfile. openReader holds the reported header to fixed bounds. decode chooses the whole file
 * or a centred excerpt, reads it in bounded chunks while averaging and limiting channels, and then
 * either trims it or low-passes and Lagrange-resamples it. analyse passes the result to
 * VoxAnalyzer under its buffer lock, and readFrames uses the same reader and bounds for waveform
 * views. The abandonment callback is polled between chunks while reading, filtering and
 * resampling, and any early stop leaves ok false.
 */
#include "analysis/ReferenceLoader.h"

#include <cmath>
#include <limits>
#include "analysis/VoxAnalyzer.h"
#include "processing/dsp/SampleSafety.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
constexpr int readChunk = 1 << 15;       // frames per read: bounded memory whatever the channel count
constexpr int workChunk = 1 << 16;       // samples between checks for abandonment
// The cutoff stays below the analysis Nyquist (half the rate) so that decimation folds back
// little: at a 48 kHz analysis rate it is 21.6 kHz.
constexpr double cutoffShare = 0.45;     // of the analysis rate, before decimation
// Four sections of an 8th-order Butterworth low-pass.
constexpr double butterworthQ[] = { 0.5098, 0.6013, 0.9, 2.5629 };
// The interpolator takes at most one sample past the last whole one it needs.
constexpr int interpolatorPadding = 8;

// Four cascaded bilinear-transform biquads, with n = 1 / tan(pi·cutoff / fileRate), each run in
// transposed direct form over the whole buffer before the next. Abandonment is polled every
// workChunk samples; it sets gaveUp and returns with x only partly filtered.
void lowPassInPlace (std::vector<float>& x, size_t count, double fileRate, double cutoff, const ReferenceLoader::Abandoned& abandoned, bool& gaveUp)
{
    for (double q : butterworthQ)
    {
        const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * cutoff / fileRate);
        const double c = 1.0 / (1.0 + n / q + n * n);
        const double b0 = c, b1 = 2.0 * c, b2 = c;
        const double a1 = 2.0 * c * (1.0 - n * n), a2 = c * (1.0 - n / q + n * n);
        // The state is reset for each section because each one filters the previous section's
        // output from its first sample.
        double z1 = 0.0, z2 = 0.0;
        for (size_t start = 0; start < count; start += workChunk)
        {
            if (abandoned && abandoned())
            {
                gaveUp = true;
                return;
            }
            const size_t end = std::min (count, start + (size_t) workChunk);
            for (size_t i = start; i < end; ++i)
            {
                const double in = x[i];
                const double y = b0 * in + z1;
                z1 = b1 * in - a1 * y + z2;
                z2 = b2 * in - a2 * y;
                x[i] = (float) y;
            }
        }
    }
}
} // namespace

bool ReferenceLoader::isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    // stat follows symbolic links, so a link to a regular file passes and a link to a device does
    // not.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

std::unique_ptr<ReferenceReader> ReferenceLoader::openReader (const juce::File& file, const ReferenceReaderFactory& open)
{
    // An empty factory falls back to the platform reader.
    auto reader = open ? open (file) : ReferenceReader::open (file);
    if (reader == nullptr)
        return nullptr;
    // The header is the file's word: hold it to what a real recording can be.
    const double rate = reader->sampleRate;
    const int channels = reader->numChannels;
    const juce::int64 length = reader->lengthInFrames;
    // Written as a negated range so that a NaN rate also fails, since every comparison with NaN is
    // false.
    if (! (rate >= lowestRate && rate <= highestRate) || channels < 1 || channels > mostChannels || length < 1)
        return nullptr;
    // Plain sample data cannot be longer than the file that holds it.
    if (reader->plainBytesPerFrame > 0 && (double) length * (double) reader->plainBytesPerFrame > (double) reader->fileSize)
        return nullptr;
    return reader;
}

ReferenceLoader::Decoded ReferenceLoader::decode (const juce::File& file, double analysisRate, const Abandoned& abandoned,
                                                  const ReferenceReaderFactory& open)
{
    Decoded result;
    auto gaveUp = [&] { return abandoned && abandoned(); };
    // A zero, negative, NaN or infinite rate would make the resampling ratio meaningless.
    if (! (analysisRate > 0.0 && std::isfinite (analysisRate)))
        return result;
    auto reader = openReader (file, open);
    if (reader == nullptr || gaveUp())
        return result;
    const double rate = reader->sampleRate;
    const int channels = reader->numChannels;
    const juce::int64 length = reader->lengthInFrames;

    juce::int64 start = 0, count = length;
    // Longer files give their middle excerptSeconds. For example, a 90 s file at 48 kHz has
    // 4,320,000 frames, so count is 1,440,000 and start is 1,440,000.
    if ((juce::int64) std::floor (wholeUpToSeconds * rate) < length)
    {
        count = (juce::int64) std::floor (excerptSeconds * rate);
        start = (length - count) / 2;
    }

    // The extra zeroed samples give the interpolator its look-ahead past the last real sample.
    std::vector<float> mono ((size_t) count + interpolatorPadding, 0.0f);
    std::vector<float> chunk ((size_t) std::min<juce::int64> (count, readChunk) * (size_t) channels);
    // Each sample is limited before scaling, so a NaN or huge value in one channel cannot poison
    // the mono sum.
    const float share = 1.0f / (float) channels;
    for (juce::int64 done = 0; done < count;)
    {
        if (gaveUp())
            return result;
        const int m = (int) std::min<juce::int64> (count - done, readChunk);
        const int got = reader->read (chunk.data(), start + done, m);
        // A reader that claims more frames than were asked would have written past chunk, so the
        // load fails.
        if (got < 0 || got > m)
            return result;
        if (got == 0)
        {
            // The data ends before its header said (a cut file): analyse what is there, with
            // no silence made up for the rest.
            count = done;
            break;
        }
        float* out = mono.data() + done;
        for (int i = 0; i < got; ++i)
        {
            const float* frame = chunk.data() + (size_t) i * (size_t) channels;
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
            {
                const float v = frame[c];
                sum += velto::limitSample (v) * share;
            }
            out[i] = sum;
        }
        done += got;
    }
    // A file whose very first read returns nothing has no samples to analyse.
    if (count < 1)
        return result;
    // The file is closed before the long filter and resampling passes.
    reader.reset();

    const double ratio = rate / analysisRate;
    // The output length is count over the ratio, rounded down. For example, 1,440,000 frames going
    // from 48 kHz to 44.1 kHz give 1,323,000 samples.
    const auto n = (size_t) std::floor ((double) count / ratio);
    // Equal rates need no resampling, and cutting the vector to n also drops the padding.
    if (std::abs (ratio - 1.0) <= std::numeric_limits<double>::epsilon())
    {
        mono.resize (n);
        result.samples = std::move (mono);
        result.ok = true;
        return result;
    }

    // Only downsampling needs the anti-alias low-pass.
    if (ratio > 1.0)
    {
        bool abandonedFilter = false;
        lowPassInPlace (mono, (size_t) count, rate, cutoffShare * analysisRate, abandoned, abandonedFilter);
        if (abandonedFilter)
            return result;
    }

    result.samples.assign (n, 0.0f);
    juce::LagrangeInterpolator interpolator;
    interpolator.reset();
    size_t used = 0;
    // Output is produced in workChunk pieces so that abandonment can be checked. process returns
    // the input samples it consumed, and `used` advances the input pointer by that amount so
    // consecutive pieces join without a gap.
    for (size_t produced = 0; produced < n;)
    {
        if (gaveUp())
            return result;
        const int m = (int) std::min (n - produced, (size_t) workChunk);
        used += (size_t) interpolator.process (ratio, mono.data() + used, result.samples.data() + produced, m);
        produced += (size_t) m;
    }
    result.ok = true;
    return result;
}

ReferenceLoader::Frames ReferenceLoader::readFrames (const juce::File& file, juce::int64 start, int maxFrames, const ReferenceReaderFactory& open)
{
    Frames result;
    try
    {
        auto reader = openReader (file, open);
        if (reader == nullptr || start < 0 || maxFrames < 0)
            return result;
        const int channels = reader->numChannels;
        // Capped by the request, by mostFramesPerRead and by the frames left after start, so a
        // start past the end gives an empty result that is still ok.
        const int wanted = (int) std::min<juce::int64> ({ (juce::int64) maxFrames, (juce::int64) mostFramesPerRead,
                                                          std::max<juce::int64> (0, reader->lengthInFrames - start) });
        // Only the first two channels are kept, but chunk holds every channel interleaved, so the
        // indexing below steps by the full channel count.
        const int kept = std::min (2, channels);
        result.samples.setSize (kept, wanted);
        std::vector<float> chunk ((size_t) std::min (wanted, readChunk) * (size_t) channels);
        int done = 0;
        while (done < wanted)
        {
            const int m = std::min (wanted - done, readChunk);
            const int got = reader->read (chunk.data(), start + done, m);
            if (got < 0 || got > m)
                return result;
            if (got == 0)
                break;
            for (int c = 0; c < kept; ++c)
            {
                float* out = result.samples.getWritePointer (c, done);
                for (int i = 0; i < got; ++i)
                {
                    const float v = chunk[(size_t) i * (size_t) channels + (size_t) c];
                    out[i] = velto::limitSample (v);
                }
            }
            done += got;
        }
        // Shrinks to the frames actually read and keeps their content, so a short read at the end
        // still returns ok.
        result.samples.setSize (kept, done, true);
        result.sampleRate = reader->sampleRate;
        result.lengthInFrames = reader->lengthInFrames;
        result.ok = true;
    }
    catch (...)
    {
        result = Frames();
    }
    return result;
}

VoxProfile ReferenceLoader::analyse (const juce::File& file, VoxAnalyzer& analyzer, const Abandoned& abandoned, const ReferenceReaderFactory& open)
{
    try
    {
        // The rate is read once, so decode and analyzeBuffer use the same value.
        const double rate = analyzer.sampleRate.load();
        const auto decoded = decode (file, rate, abandoned, open);
        if (! decoded.ok || (abandoned && abandoned()))
            return {};
        // The analyser's run and prepare take this same lock and share its scratch, so analyses
        // never overlap.
        const juce::ScopedLock sl (analyzer.bufferLock);
        return analyzer.analyzeBuffer (decoded.samples.data(), (int) decoded.samples.size(), rate, abandoned);
    }
    catch (...)
    {
        // Out of memory, or anything a decoder throws: the reference fails, the host lives on.
        return {};
    }
}
