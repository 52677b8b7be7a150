/*
 * Supplies the platform reader behind ReferenceReader::open. On macOS a Core Audio format reader
 * is wrapped, and its per-channel blocks are interleaved through a scratch buffer. Elsewhere a
 * descriptor is opened without blocking, checked to be a regular file, handed to libsndfile, and
 * kept only for the accepted containers. Both readers copy the header fields at construction, and
 * read returns the frames read, 0 at the end, or -1 on failure. The libsndfile reader owns its
 * descriptor and handle and tracks its position so that sequential reads need no seek.
 */
#include "analysis/ReferenceReader.h"

#include <algorithm>

#include <sys/stat.h>
#if JUCE_MAC
 #include <juce_audio_formats/juce_audio_formats.h>
#else
 #include <fcntl.h>
 #include <sndfile.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_MAC

// The system's audio-file services (AudioToolbox) through the framework's Core Audio reader.
class SystemReader final : public ReferenceReader
{
public:
    explicit SystemReader (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r))
    {
        sampleRate = reader->sampleRate;
        numChannels = (int) reader->numChannels;
        lengthInFrames = reader->lengthInSamples;
    }

    int read (float* dest, juce::int64 start, int frames) override
    {
        if (start < 0 || frames < 0)
            return -1;
        // The request is clamped to the frames left, so a read at or past the end returns 0
        // without calling the framework reader.
        const int n = (int) std::min<juce::int64> (frames, std::max<juce::int64> (0, lengthInFrames - start));
        if (n == 0)
            return 0;
        // avoidReallocating is true, so repeated reads of the same or a smaller size reuse the
        // scratch memory.
        scratch.setSize (numChannels, n, false, false, true);
        if (! reader->read (&scratch, 0, n, start, true, true))
            return -1;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = scratch.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                dest[(size_t) i * (size_t) numChannels + (size_t) c] = x[i];
        }
        return n;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> scratch;
};

#else

// Only the containers a reference may come in; libsndfile reads many more, and each is code that
// a stranger's file could reach.
bool isAcceptedContainer (int format)
{
    // Only the container part of the format word is compared; the sample encoding is ignored here.
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_MPEG:
            return true;
        default:
            return false;
    }
}

// For example, 24-bit stereo gives 3 × 2 = 6 bytes. A compressed subtype gives 0, which turns off
// openReader's size test.
juce::int64 plainBytesPerFrame (int format, int channels)
{
    int bytes = 0;
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: bytes = 1; break;
        case SF_FORMAT_PCM_16: bytes = 2; break;
        case SF_FORMAT_PCM_24: bytes = 3; break;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: bytes = 4; break;
        case SF_FORMAT_DOUBLE: bytes = 8; break;
        default: return 0;   // compressed
    }
    return (juce::int64) bytes * channels;
}

class SndfileReader final : public ReferenceReader
{
public:
    // Takes ownership of both the descriptor and the handle. The destructor closes the handle
    // first, then the descriptor.
    SndfileReader (int fd, SNDFILE* h, const SF_INFO& info, juce::int64 size) : descriptor (fd), handle (h)
    {
        sampleRate = (double) info.samplerate;
        numChannels = info.channels;
        lengthInFrames = (juce::int64) info.frames;
        plainBytesPerFrame = ::plainBytesPerFrame (info.format, info.channels);
        fileSize = size;
    }

    ~SndfileReader() override
    {
        sf_close (handle);
        ::close (descriptor);
    }

    int read (float* dest, juce::int64 start, int frames) override
    {
        if (start < 0 || frames < 0)
            return -1;
        if (frames == 0 || start >= lengthInFrames)
            return 0;
        // A seek happens only when the request does not start where the last read ended.
        if (start != position)
        {
            if (sf_seek (handle, (sf_count_t) start, SEEK_SET) != (sf_count_t) start)
                return -1;
            position = start;
        }
        const auto got = sf_readf_float (handle, dest, (sf_count_t) frames);
        // Zero frames without an error means the end of the data; zero frames with an error is a
        // failure.
        if (got < 0 || (got == 0 && sf_error (handle) != SF_ERR_NO_ERROR))
            return -1;
        position += (juce::int64) got;
        return (int) got;
    }

private:
    int descriptor;
    SNDFILE* handle;
    juce::int64 position = 0;
};

#endif
} // namespace

std::unique_ptr<ReferenceReader> ReferenceReader::open (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return nullptr;

#if JUCE_MAC
    // Only a regular file: a pipe or a device would block the stream's open for good.
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    juce::CoreAudioFormat format;
    // createReaderFor takes the released stream and deletes it if opening fails, so the stream is
    // not leaked either way.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return nullptr;
    return std::make_unique<SystemReader> (std::move (reader));
#else
    // Opened without waiting (a pipe or a device would block an open for reading), then held to a
    // regular file through the same descriptor, so nothing can swap the file in between.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return nullptr;
    }

    SF_INFO format {};
    // close_desc is false, so sf_close leaves the descriptor open and every path here closes it
    // explicitly.
    SNDFILE* handle = sf_open_fd (fd, SFM_READ, &format, SF_FALSE);
    if (handle == nullptr)
    {
        ::close (fd);
        return nullptr;
    }
    // The container is known only after libsndfile has parsed the header, so a refused one is
    // closed again.
    if (! isAcceptedContainer (format.format))
    {
        sf_close (handle);
        ::close (fd);
        return nullptr;
    }
    try
    {
        // If construction throws, the reader never took ownership, so the handle and descriptor
        // are closed here before the exception is rethrown.
        return std::make_unique<SndfileReader> (fd, handle, format, (juce::int64) info.st_size);
    }
    catch (...)
    {
        sf_close (handle);
        ::close (fd);
        throw;
    }
#endif
}
