#include "editor/WaveformPreview.h"

#include <cmath>
#include "analysis/ReferenceLoader.h"

namespace
{
constexpr int longestSegment = 65536;   // samples read per segment, whatever its length
constexpr int previewChannels = 2;

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
}
} // namespace

namespace velto
{
std::vector<float> readWaveformPeaks (const juce::File& file, int numPeaks, const std::function<bool()>& abandoned)
{
    try
    {
        if (numPeaks < 1 || ! ReferenceLoader::isRegularFile (file))
            return {};
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};

        // The header is the file's word: the same bounds as the reference loader's.
        const double rate = reader->sampleRate;
        const int channels = (int) reader->numChannels;
        const juce::int64 length = reader->lengthInSamples;
        if (! (rate >= ReferenceLoader::lowestRate && rate <= ReferenceLoader::highestRate)
            || channels < 1 || channels > ReferenceLoader::mostChannels || length < 1)
            return {};
        if (isUncompressed (*reader)
            && (double) length * channels * (reader->bitsPerSample / 8) > (double) file.getSize())
            return {};

        juce::int64 step = length / numPeaks;
        if (step < 2)
            step = 1;
        const int chunk = (int) std::min<juce::int64> (step, longestSegment);
        juce::AudioBuffer<float> buffer (std::min (channels, previewChannels), chunk);
        std::vector<float> peaks ((size_t) numPeaks, 0.0f);
        for (int i = 0; i < numPeaks; ++i)
        {
            if (abandoned && abandoned())
                return {};
            const juce::int64 start = (juce::int64) i * step;
            const int m = (int) std::min<juce::int64> (length - start, chunk);
            if (m < 1)
                break;
            buffer.clear();
            if (! reader->read (&buffer, 0, m, start, true, channels > 1))
                continue;
            float peak = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int n = 0; n < m; ++n)
                {
                    const float v = std::abs (buffer.getSample (c, n));
                    if (std::isfinite (v))
                        peak = std::max (peak, v);
                }
            peaks[(size_t) i] = peak;
        }
        return peaks;
    }
    catch (...)
    {
        // Out of memory, or anything a decoder throws: no preview, and the host lives on.
        return {};
    }
}

class WaveformPreviewer::Job : public juce::ThreadPoolJob
{
public:
    Job (const Reader& r, const juce::File& f, Done d, std::shared_ptr<std::atomic<bool>> wanted)
        : juce::ThreadPoolJob ("Waveform preview"), reader (r), file (f), done (std::move (d)), live (std::move (wanted)) {}

    JobStatus runJob() override
    {
        auto peaks = reader (file, [this] { return shouldExit() || ! live->load(); });
        if (shouldExit() || ! live->load())
            return jobHasFinished;
        // The message runs later, perhaps after the owner is gone: the flag tells it whether the
        // owner still wants the result.
        try
        {
            juce::MessageManager::callAsync ([wanted = live, file = file, peaks = std::move (peaks), done = done]() mutable
            {
                if (wanted->load())
                    done (file, std::move (peaks));
            });
        }
        catch (...)
        {
            // Out of memory while posting: no preview.
        }
        return jobHasFinished;
    }

private:
    Reader reader;
    juce::File file;
    Done done;
    std::shared_ptr<std::atomic<bool>> live;
};

WaveformPreviewer::WaveformPreviewer (Reader r)
    : reader (r ? std::move (r) : Reader ([] (const juce::File& f, const std::function<bool()>& abandoned)
                                          { return readWaveformPeaks (f, 96, abandoned); }))
{
}

WaveformPreviewer::~WaveformPreviewer()
{
    cancel();
    pool.removeAllJobs (true, -1);
}

void WaveformPreviewer::request (const juce::File& file, Done done)
{
    cancel();
    wanted = std::make_shared<std::atomic<bool>> (true);
    pool.addJob (new Job (reader, file, std::move (done), wanted), true);
}

void WaveformPreviewer::cancel()
{
    // A result already posted is silenced; the running job stops at its next check.
    if (wanted != nullptr)
        wanted->store (false);
    pool.removeAllJobs (true, 0);
}

bool WaveformPreviewer::isBusy() const
{
    return pool.getNumJobs() > 0;
}
} // namespace velto
