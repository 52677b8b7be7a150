#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace velto
{
// A reference file's waveform for the drop zone: the largest |sample| of each of `numPeaks` equal
// segments (a segment longer than 65536 samples counts by its first 65536). The file is outside
// input: only a regular file is opened, its header is held to what a real recording can be, at
// most two channels are read, and any failure gives an empty preview. `abandoned` is polled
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
