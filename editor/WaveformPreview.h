#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <juce_events/juce_events.h>

namespace velto
{
// A reference file's waveform for the drop zone: the largest |sample| of each of `numPeaks` equal
// segments (a segment longer than 65536 samples counts by its first 65536), over the first two
// channels. The file is outside input: it is read through the reference loader's reader, which
// opens only a regular file and holds its header to what a real recording can be; memory stays
// bounded whatever the header says, and any failure gives an empty preview. `abandoned` is polled
// between segments.
std::vector<float> readWaveformPeaks (const juce::File& file, int numPeaks, const std::function<bool()>& abandoned = {});

// Builds previews one at a time on a worker thread it owns. A new request or the destructor
// cancels the running one; the destructor also waits for it, so no preview outlives its owner.
class WaveformPreviewer
{
public:
    using Reader = std::function<std::vector<float> (const juce::File&, const std::function<bool()>& abandoned)>;
    using Done = std::function<void (const juce::File&, std::vector<float>)>;

    explicit WaveformPreviewer (Reader reader = {});
    ~WaveformPreviewer();

    // Message thread. `done` runs on the message thread with the file and its peaks, unless the
    // preview was cancelled first (by a newer request, cancel() or destruction).
    void request (const juce::File& file, Done done);
    void cancel();
    // True while a preview is queued or running.
    bool isBusy() const;

private:
    class Job;
    Reader reader;
    std::shared_ptr<std::atomic<bool>> wanted;   // the latest request's; false once cancelled
    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_NON_COPYABLE (WaveformPreviewer)
};
} // namespace velto
