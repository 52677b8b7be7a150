/*
 * Runs espeak-ng as a child process into a temporary WAV, reads it back through the framework's
 * basic formats, resamples channel 0 to the requested rate, and tiles it to the wanted length. Any
 * failure along the way gives an empty vector.
 */
#include "tests/support/Speech.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velto::test
{
std::vector<float> spokenPhrase (const juce::String& text, int pitch, double sampleRate, double minSeconds)
{
    juce::TemporaryFile wav (".wav");
    juce::ChildProcess espeak;
    const juce::StringArray command { "espeak-ng", "-p", juce::String (pitch), "-w", wav.getFile().getFullPathName(), text };
    // The speaker gets up to 30 seconds, and a non-zero exit code counts as failure.
    if (! espeak.start (command, 0) || ! espeak.waitForProcessToFinish (30000) || espeak.getExitCode() != 0)
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav.getFile()));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> source (1, (int) reader->lengthInSamples);
    reader->read (&source, 0, source.getNumSamples(), 0, true, false);

    // espeak-ng speaks at 22050 Hz: resample to the rate under test.
    const double ratio = reader->sampleRate / sampleRate;
    // The ratio is source samples per output sample. For example, 22050 Hz to 44100 Hz gives 0.5,
    // so 11025 samples become 22050.
    const int length = (int) std::floor (source.getNumSamples() / ratio);
    std::vector<float> once ((size_t) length);
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, source.getReadPointer (0), once.data(), length);

    // Without this, the tiling loop below would never end on an empty phrase.
    if (once.empty())
        return {};

    std::vector<float> phrase;
    const auto wanted = (size_t) std::ceil (minSeconds * sampleRate);
    // Whole copies are appended, so the result may run past minSeconds and always ends at the end
    // of a phrase.
    while (phrase.size() < wanted)
        phrase.insert (phrase.end(), once.begin(), once.end());
    return phrase;
}
} // namespace velto::test
