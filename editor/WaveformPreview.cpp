#include "editor/WaveformPreview.h"

#include <cmath>
#include "analysis/ReferenceLoader.h"

namespace
{
constexpr int longestSegment = 65536;   // samples read per segment, whatever its length
constexpr int previewChannels = 2;
} // namespace

namespace velto
{
std::vector<float> readWaveformPeaks (const juce::File& file, int numPeaks, const std::function<bool()>& abandoned)
{
    try
    {
        // The reference loader's reader, with its bounds on what a header may claim.
        auto reader = numPeaks > 0 ? ReferenceLoader::openReader (file) : nullptr;
        if (reader == nullptr)
            return {};
        const int channels = reader->numChannels;
        const juce::int64 length = reader->lengthInFrames;

        juce::int64 step = length / numPeaks;
        if (step < 2)
            step = 1;
        const int chunk = (int) std::min<juce::int64> (step, longestSegment);
        std::vector<float> interleaved ((size_t) chunk * (size_t) channels);
        std::vector<float> peaks ((size_t) numPeaks, 0.0f);
        for (int i = 0; i < numPeaks; ++i)
        {
            if (abandoned && abandoned())
                return {};
            const juce::int64 start = (juce::int64) i * step;
            const int m = (int) std::min<juce::int64> (length - start, chunk);
            if (m < 1)
                break;
            const int got = reader->read (interleaved.data(), start, m);
            if (got < 0 || got > m)
                return {};
            float peak = 0.0f;
            for (int n = 0; n < got; ++n)
                for (int c = 0; c < std::min (channels, previewChannels); ++c)
                {
                    const float v = std::abs (interleaved[(size_t) n * (size_t) channels + (size_t) c]);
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
