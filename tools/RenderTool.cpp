// velto-render: hosts the built VST3 or LV2 plug-in through JUCE's plug-in hosting (exactly what a
// host sees), lists what it offers, and renders audio files through it.

#include <cstdio>
#include <iostream>
#include <unistd.h>
#include "tools/HostedPlugin.h"

namespace
{
using namespace velto::host;

// The plug-in runs at 44.1 to 192 kHz; files at other rates are resampled to this one.
constexpr double fallbackRate = 48000.0;
// A reported tail longer than this is cut: a host would not wait longer either.
constexpr double longestTailSeconds = 30.0;
// Files at least this long show a progress bar on a terminal.
constexpr double progressBarSeconds = 10.0;

// Printed to standard output for -h or --help, and to standard error after any failure whose exit
// code is 2, so a mistyped command line shows the options it could have used.
const char* usage = R"(usage:
  velto-render --list [options]            show the plug-in's programs, parameters, latency and tail
  velto-render IN OUT.wav [options]        render IN (WAV, AIFF or MP3) through the plug-in

options:
  --format vst3|lv2       plug-in format to host (default vst3)
  --plugin PATH           a .vst3 bundle, an .lv2 bundle or a folder holding one (default: this build's)
  --state FILE            start from a saved state: one saved by a host (an LV2 state.ttl or its
                          folder, a VST3 host's copy) or by --save-state
  --program NAME|INDEX    apply a factory program (after --state)
  --set ID=VALUE          set a parameter in its own units, e.g. --set hpf_freq=90 --set fx_verb_style=HALL
                          (repeatable; applied after --state and --program)
  --save-state FILE       save the plug-in's state after the settings, for --state or a host
  --block N               host block size in samples (default 512)
  --rate HZ               sample rate (default: the file's; 48000 when it is outside 44100..192000)
  --channels 1|2          plug-in layout (default: the file's channel count, stereo where the format
                          offers nothing else)
  --tail SECONDS          render this long after the input ends (default: the tail the plug-in reports)
  --bits 16|24|32         WAV sample format, 32 = float (default 24)
  --stats                 print peak and RMS of the input and of the output over the same span,
                          and the level of the tail after it
  --impulse               measure the delay of an impulse and compare it with the reported latency
  --quiet                 no progress bar
)";

// Carries every error out to main: exit code 0 means help was asked for and only the usage is
// printed, 2 marks a command-line mistake and adds the usage after the message, and 1, the
// default, is a failure while loading, configuring, reading or writing.
struct Failure
{
    juce::String message;
    int exitCode = 1;
};

struct Options
{
    bool list = false;
    Format format = Format::vst3;
    juce::File plugin;
    juce::File state, saveState;
    juce::String program;
    juce::StringArray sets;
    int block = 512;
    // 0 means not given: the file's rate is used, or fallbackRate when that is outside
    // 44100..192000.
    double rate = 0.0;
    // 0 means not given: the file's channel count is used, and the list mode uses 2.
    int channels = 0;
    // Negative means not given, so the tail the plug-in reports is used; 0 is a real request for
    // no tail.
    double tail = -1.0;
    int bits = 24;
    bool stats = false;
    bool impulse = false;
    bool quiet = false;
    // Positional arguments in order: none for --list, otherwise the input path and then the output
    // path.
    juce::StringArray files;
};

juce::File fileFromArgument (const juce::String& path)
{
    // Relative paths resolve against the working directory; an absolute path is taken as it
    // stands.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

Options parseArguments (const juce::StringArray& args)
{
    Options o;
    // Advances i past the consumed value, so the loop below skips it; an option given as the last
    // argument fails with exit code 2.
    auto needValue = [&args] (int& i) -> juce::String
    {
        if (i + 1 >= args.size())
            throw Failure { args[i] + " needs a value", 2 };
        return args[++i];
    };
    auto number = [] (const juce::String& option, const juce::String& text, double low, double high) -> double
    {
        const auto t = text.trim();
        // Only digits and dots pass, so "-5" or "1e3" are refused, and the range is checked on the
        // parsed value: "--block 0" fails because 0 is below 1.
        if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.getDoubleValue() < low || t.getDoubleValue() > high)
            throw Failure { option + " takes a number from " + juce::String (low) + " to " + juce::String (high)
                                + ", not '" + text + "'", 2 };
        return t.getDoubleValue();
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--list")
            o.list = true;
        else if (a == "--format")
        {
            // needValue has already moved i onto the value, so args[i] in the message is the
            // rejected text, not the option.
            const auto f = parseFormat (needValue (i));
            if (! f)
                throw Failure { "--format is vst3 or lv2, not '" + args[i] + "'", 2 };
            o.format = *f;
        }
        else if (a == "--plugin")
            o.plugin = fileFromArgument (needValue (i));
        else if (a == "--program")
            o.program = needValue (i);
        else if (a == "--state")
            o.state = fileFromArgument (needValue (i));
        else if (a == "--save-state")
            o.saveState = fileFromArgument (needValue (i));
        else if (a == "--set")
            o.sets.add (needValue (i));
        else if (a == "--block")
            o.block = (int) number (a, needValue (i), 1, 65536);
        else if (a == "--rate")
            o.rate = number (a, needValue (i), 44100, 192000);
        else if (a == "--channels")
            o.channels = (int) number (a, needValue (i), 1, 2);
        else if (a == "--tail")
            o.tail = number (a, needValue (i), 0, 600);
        else if (a == "--bits")
        {
            // The range check lets 17 to 31 through, so the exact values are checked next; the
            // cast truncates, so "24.7" becomes 24.
            o.bits = (int) number (a, needValue (i), 16, 32);
            if (o.bits != 16 && o.bits != 24 && o.bits != 32)
                throw Failure { "--bits is 16, 24 or 32", 2 };
        }
        else if (a == "--stats")
            o.stats = true;
        else if (a == "--impulse")
            o.impulse = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "-h" || a == "--help")
            throw Failure { {}, 0 };
        else if (a.startsWith ("-") && a.length() > 1)
            throw Failure { "unknown option " + a, 2 };
        else
            o.files.add (a);
    }

    // --list takes exactly zero files and a render exactly two; any other count is a usage error.
    if (o.list ? o.files.size() != 0 : o.files.size() != 2)
        throw Failure { o.list ? "--list takes no files" : "give an input file and an output file", 2 };
    return o;
}

// What the settings made of the plug-in: the program applied by name, and the hosted state that
// a fresh instance starts from.
struct Configured
{
    juce::String program;
    juce::MemoryBlock hostedState;
};

juce::String programList (juce::AudioPluginInstance& plugin, Format format)
{
    juce::StringArray names;
    // Produces entries such as 0 "name", 1 "name" joined by commas, used to show the choices after
    // an unknown --program.
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        names.add (juce::String (i) + " \"" + plugin.getProgramName (i) + "\"");
    return "the " + formatName (format) + " plug-in offers "
           + (names.isEmpty() ? juce::String ("no program list") : names.joinIntoString (", "));
}

// Applies --state, --program and every --set in that order, each only once the one before has
// arrived in the plug-in, and reads every set value back; any unknown name, bad value or value
// that did not take stops the run.
Configured applySettings (juce::AudioPluginInstance& plugin, const Options& o)
{
    Configured result;
    // A default-constructed File stands for an option that was not given, here and for saveState.
    if (o.state != juce::File())
    {
        juce::String error;
        const auto blob = readStateFile (o.state, error);
        // readStateFile reports failure by returning an empty block and filling error.
        if (blob.isEmpty())
            throw Failure { error };
        if (! restoreProcessorState (plugin, o.format, blob))
            throw Failure { "the " + formatName (o.format) + " plug-in's state could not be replaced" };
        settle (plugin, o.block);
    }

    if (o.program.isNotEmpty())
    {
        const int index = findProgram (plugin, o.program);
        if (index < 0)
            throw Failure { "unknown program '" + o.program + "'; " + programList (plugin, o.format) };
        if (! applyProgram (plugin, o.format, index, o.block))
            throw Failure { "the " + formatName (o.format) + " plug-in did not take program \""
                            + plugin.getProgramName (index) + "\"" };
        result.program = plugin.getProgramName (index);
        settle (plugin, o.block);
    }

    struct Set
    {
        juce::String id, value;
        juce::AudioProcessorParameter* parameter;
        float normalised;
    };
    std::vector<Set> sets;
    for (const auto& assignment : o.sets)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        // Checks after splitting: "gain" without "=" is refused, "a=b=c" gives ID "a" and value
        // "b=c", and "=3" or "a=" are refused for their empty side.
        if (! assignment.contains ("=") || id.isEmpty() || value.isEmpty())
            throw Failure { "--set takes ID=VALUE, not '" + assignment + "'", 2 };
        auto* parameter = findParameter (plugin, id);
        if (parameter == nullptr)
            throw Failure { "unknown parameter '" + id + "' (velto-render --list shows them)" };
        const auto parsed = parseValue (*parameter, value);
        if (parsed.error.isNotEmpty())
            throw Failure { id + ": " + parsed.error };
        // Each value goes in as the normalised 0..1 value that parseValue made from the text in
        // the parameter's own units.
        parameter->setValueNotifyingHost (parsed.normalised);
        // Kept so every assignment can be checked against what the plug-in reports once all of
        // them have been sent.
        sets.push_back ({ id, value, parameter, parsed.normalised });
    }
    // A single settle after all sets, so the read-back below sees every value at once rather than
    // one at a time.
    settle (plugin, o.block);

    // Read back from the plug-in itself: a value it did not take, or overwrote, stops the run.
    const auto reported = parameterValuesOf (processorStateOf (plugin, o.format));
    for (const auto& set : sets)
    {
        const auto value = reportedValue (*set.parameter, reported);
        // A tolerance of 1e-4 in normalised units: a sent 0.5 read back as 0.50005 passes. Two
        // --set for the same ID leave the later value in the plug-in, so the earlier one fails
        // here unless both give the same normalised value.
        if (! value || std::abs (*value - set.normalised) > 1.0e-4f)
            throw Failure { "--set " + set.id + "=" + set.value + " did not take: the " + formatName (o.format)
                            + " plug-in reports " + (value ? set.parameter->getText (*value, 64) : juce::String ("no value")) };
    }

    // JUCE's own state blob of the configured instance, which renderFile later hands to a fresh
    // instance.
    plugin.getStateInformation (result.hostedState);
    return result;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Options& o, double rate)
{
    juce::String error;
    // load returns null and fills error when the plug-in cannot be found or instantiated.
    auto plugin = load (o.format, o.plugin, rate, o.block, error);
    if (plugin == nullptr)
        throw Failure { error };
    return plugin;
}

void saveState (const juce::File& file, const juce::MemoryBlock& blob)
{
    // An empty block means the state could not be read, and an empty file would be useless to
    // --state.
    if (blob.isEmpty())
        throw Failure { "the plug-in's state could not be read" };
    // The parent folder is created first, so --save-state can name a folder that does not exist
    // yet.
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (blob.getData(), blob.getSize()))
        throw Failure { "cannot write " + file.getFullPathName() };
}

// Chooses the layout, prepares the plug-in and applies the settings, each after the one before
// has arrived.
Configured start (juce::AudioPluginInstance& plugin, const Options& o, double rate, int channels, bool channelsAsked)
{
    // The layout is set before prepareToPlay so the plug-in is prepared for the channel count it
    // will run with.
    if (! setChannels (plugin, channels))
    {
        // Falls back to stereo only when the count was not asked for and was not stereo already: a
        // mono file with no --channels on a stereo-only plug-in renders in stereo, while
        // --channels 1 on that plug-in fails.
        if (channelsAsked || channels == 2 || ! setChannels (plugin, 2))
            throw Failure { "the " + formatName (o.format) + " plug-in does not offer " + juce::String (channels)
                            + "-channel processing" };
    }
    plugin.prepareToPlay (rate, o.block);
    settle (plugin, o.block);
    auto configured = applySettings (plugin, o);
    if (o.saveState != juce::File())
        saveState (o.saveState, processorStateOf (plugin, o.format));
    return configured;
}

// For example, 480 samples at 48000 Hz give "10.00 ms".
juce::String milliseconds (int samples, double rate) { return juce::String (1000.0 * samples / rate, 2) + " ms"; }

int listPlugin (const Options& o)
{
    // With no file to take a rate from, the list mode uses --rate or fallbackRate.
    const double rate = o.rate > 0.0 ? o.rate : fallbackRate;
    auto plugin = loadPlugin (o, rate);
    const auto description = plugin->getPluginDescription();
    // Both layouts are probed before start, which then sets the one actually used: 2, or the
    // --channels value.
    const bool mono = setChannels (*plugin, 1);
    const bool stereo = setChannels (*plugin, 2);
    // Settings are applied as for a render, so latency, tail, programs and values are shown as
    // they would be for the same options.
    const auto configured = start (*plugin, o, rate, o.channels > 0 ? o.channels : 2, o.channels > 0);

    std::cout << description.name << " (" << formatName (o.format) << ") by " << description.manufacturerName
              << ", version " << description.version << "\n"
              << "  file:     " << description.fileOrIdentifier << "\n"
              << "  layouts:  " << (mono ? "mono, " : "") << (stereo ? "stereo" : "") << "\n"
              << "  latency:  " << plugin->getLatencySamples() << " samples at " << rate << " Hz ("
              << milliseconds (plugin->getLatencySamples(), rate) << ")\n"
              << "  tail:     " << juce::String (plugin->getTailLengthSeconds(), 2) << " s\n";

    // JUCE's VST3 host follows the plug-in's program; its LV2 host knows only what it applied.
    const auto current = o.format == Format::vst3 ? plugin->getProgramName (plugin->getCurrentProgram()) : configured.program;
    std::cout << "programs (" << plugin->getNumPrograms() << "):\n";
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::cout << "  " << juce::String (i).paddedLeft (' ', 3) << "  " << plugin->getProgramName (i)
                  << (plugin->getProgramName (i) == current ? "  (current)" : "") << "\n";

    // The values the plug-in reports, which the host's copy may not have caught up with.
    const auto reported = parameterValuesOf (processorStateOf (*plugin, o.format));
    const auto& params = plugin->getParameters();
    std::cout << "parameters (" << params.size() << "):\n";
    for (auto* p : params)
    {
        // Parameters without an ID from layoutIDOf are shown by the hosted parameter ID with a "#"
        // in front.
        auto id = layoutIDOf (*p);
        if (id.isEmpty())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                id = "#" + hosted->getParameterID();
        std::cout << "  " << juce::String (p->getParameterIndex()).paddedLeft (' ', 3) << "  "
                  << id.paddedRight (' ', 15) << "  " << p->getName (64).paddedRight (' ', 18) << "  "
                  << p->getText (reportedValue (*p, reported).value_or (p->getValue()), 64).paddedRight (' ', 10) << "  "
                  << describeRange (*p) << "\n";
    }
    plugin->releaseResources();
    return 0;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& in, double fromRate, double toRate)
{
    // Input samples per output sample: for 22050 Hz to 48000 Hz it is 0.459375, and 22050 input
    // samples give ceil(22050 / 0.459375) = 48000 output samples.
    const double ratio = fromRate / toRate;
    // The interpolator lags by its base latency in input samples; skip it on the output side.
    const int skip = juce::roundToInt (juce::WindowedSincInterpolator::getBaseLatency() / ratio);
    const int outFrames = (int) std::ceil (in.getNumSamples() / ratio);
    // Zeros after the input give the interpolator something to read while it produces the extra
    // skip samples at the end.
    const int padding = 2 * (int) juce::WindowedSincInterpolator::getBaseLatency() + 2;

    juce::AudioBuffer<float> source (in.getNumChannels(), in.getNumSamples() + padding);
    source.clear();
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
        source.copyFrom (ch, 0, in, ch, 0, in.getNumSamples());

    // The interpolator does not band-limit when it decimates: low-pass below the new Nyquist first.
    if (ratio > 1.0)
        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            for (const double q : { 0.50979558, 0.60134489, 0.89997622, 2.5629154 })   // 8th-order Butterworth
            {
                // A new filter for each section and channel, so no filter state carries from one
                // channel into the next; the four sections in a row make up the eighth order.
                juce::IIRFilter lowPass;
                lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (fromRate, 0.45 * toRate, q));
                lowPass.processSamples (source.getWritePointer (ch), source.getNumSamples());
            }

    juce::AudioBuffer<float> out (in.getNumChannels(), outFrames);
    // Holds outFrames plus the skip samples that are dropped from its start.
    std::vector<float> scratch ((size_t) (outFrames + skip));
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
    {
        // A fresh interpolator for each channel, so each one starts at the start of its own
        // channel.
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, source.getReadPointer (ch), scratch.data(), outFrames + skip,
                              source.getNumSamples(), 0);
        out.copyFrom (ch, 0, scratch.data() + skip, outFrames);
    }
    return out;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    if (! file.getParentDirectory().createDirectory())
        throw Failure { "cannot create the folder " + file.getParentDirectory().getFullPathName() };
    // The file is deleted first because JUCE's file output stream writes after any content already
    // there, which would leave the old file's bytes in front.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        throw Failure { "cannot write " + file.getFullPathName() };
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        throw Failure { "cannot write a " + juce::String (bits) + "-bit WAV file" };
    // Released only once the writer exists: if createWriterFor fails, the unique_ptr still holds
    // the stream and deletes it.
    stream.release();   // the writer owns it now
    // The writer, destroyed at the end of this function, finishes the file and closes the stream.
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw Failure { "writing " + file.getFullPathName() + " failed" };
}

struct ProgressBar
{
    // Set by renderFile; while false every call does nothing.
    bool shown = false;
    int lastPercent = -1;

    void operator() (double fraction)
    {
        // Redraws only when the whole percentage changes: a fraction of 0.537 gives 53, drawn as
        // 53 × 40 / 100 = 21 '#' and 19 spaces.
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (! shown || percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * 40 / 100;
        // Written to standard error with "\r", so each draw overwrites the last and standard
        // output stays free for the report.
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (40 - filled), ' ').c_str(), percent);
        // Ends the line at 100 % so the next output starts on its own line.
        if (percent == 100)
            std::fprintf (stderr, "\n");
        std::fflush (stderr);
    }
};

// Copies length samples of every channel starting at start; the caller keeps start + length within
// b.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, int start, int length)
{
    juce::AudioBuffer<float> part (b.getNumChannels(), length);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, b, ch, start, length);
    return part;
}

void printLevels (const char* what, const juce::AudioBuffer<float>& b)
{
    std::cout << what << "peak " << juce::String (toDb (peakOf (b)), 2) << " dBFS, RMS "
              << juce::String (toDb (rmsOf (b)), 2) << " dBFS\n";
}

int renderFile (const Options& o)
{
    const auto inFile = fileFromArgument (o.files[0]);
    const auto outFile = fileFromArgument (o.files[1]);
    if (! inFile.existsAsFile())
        throw Failure { "input file not found: " + inFile.getFullPathName() };
    if (! outFile.hasFileExtension ("wav"))
        throw Failure { "the output is written as WAV: name it .wav", 2 };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        throw Failure { "cannot read audio from " + inFile.getFullPathName() + " (WAV, AIFF or MP3)" };
    if (reader->numChannels > 2)
        throw Failure { "the plug-in takes mono or stereo; " + inFile.getFileName() + " has "
                        + juce::String (reader->numChannels) + " channels" };
    // Keeps sample counts well within the int that AudioBuffer uses for its length.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw Failure { inFile.getFileName() + " is too long" };

    juce::AudioBuffer<float> input ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The two trailing flags read both the left and right channels.
    reader->read (&input, 0, input.getNumSamples(), 0, true, true);
    const double fileRate = reader->sampleRate;

    // Without --rate, a 22050 Hz file runs at 48000 Hz and a 96000 Hz file at its own rate.
    const double rate = o.rate > 0.0 ? o.rate : (fileRate >= 44100.0 && fileRate <= 192000.0 ? fileRate : fallbackRate);
    // A half-sample tolerance, so a rate reported with a tiny fraction is not resampled for
    // nothing.
    if (std::abs (rate - fileRate) > 0.5)
        input = resample (input, fileRate, rate);

    // Without --channels, the file's own count is asked for, which start may turn into stereo.
    const int wanted = o.channels > 0 ? o.channels : input.getNumChannels();
    auto configuredPlugin = loadPlugin (o, rate);
    const auto configured = start (*configuredPlugin, o, rate, wanted, o.channels > 0);
    // Read from the plug-in after start, since the stereo fallback may have changed the count that
    // was asked for.
    const int channels = configuredPlugin->getTotalNumOutputChannels();
    const int latency = configuredPlugin->getLatencySamples();

    std::cout << "plug-in: " << configuredPlugin->getName() << " (" << formatName (o.format) << "), "
              << channels << (channels == 1 ? " channel" : " channels") << ", " << rate << " Hz, blocks of "
              << o.block << "\n";
    if (o.state != juce::File())
        std::cout << "state: " << o.state.getFullPathName() << "\n";
    if (configured.program.isNotEmpty())
        std::cout << "program: \"" << configured.program << "\"\n";
    if (std::abs (rate - fileRate) > 0.5)
        std::cout << "input resampled from " << fileRate << " Hz\n";
    if (channels != wanted)
        std::cout << "the " << formatName (o.format) << " plug-in offers no " << wanted << "-channel layout: rendered in "
                  << channels << " channels\n";
    std::cout << "latency: " << latency << " samples (" << milliseconds (latency, rate) << ") reported, removed from the output\n";

    if (o.impulse)
    {
        // Measured on the configured instance, which is discarded afterwards, so nothing the
        // impulse leaves behind reaches the render.
        const int delay = measureImpulseDelay (*configuredPlugin, o.block);
        std::cout << "impulse delay: " << delay << " samples (" << milliseconds (delay, rate) << ")"
                  << (delay == latency ? ", as reported\n" : ", NOT the reported latency\n");
    }

    // The render starts from the settings alone, the way a host opens a project: a fresh instance
    // given the configured one's state, with no history from the silence and the ramps behind it.
    const double reportedTail = std::min (configuredPlugin->getTailLengthSeconds(), longestTailSeconds);
    configuredPlugin->releaseResources();
    configuredPlugin.reset();
    juce::String error;
    // The fresh instance gets the channel count actually used, not the one asked for, plus the
    // state blob that applySettings captured.
    auto plugin = restoreInFreshInstance (o.format, o.plugin, rate, o.block, channels, configured.hostedState, error);
    if (plugin == nullptr)
        throw Failure { error };
    // The reported latency was printed as the amount removed from the output, so the instance that
    // renders must report the same.
    if (plugin->getLatencySamples() != latency)
        throw Failure { "the restored plug-in reports a latency of " + juce::String (plugin->getLatencySamples())
                        + " samples, not " + juce::String (latency) };

    // --tail overrides the reported tail: 2.5 s at 48000 Hz renders 120000 more samples.
    const double tail = o.tail >= 0.0 ? o.tail : reportedTail;
    std::cout << "tail: " << juce::String (tail, 2) << " s rendered after the input"
              << (o.tail >= 0.0 ? "" : o.format == Format::lv2 ? " (LV2 hosts are told no tail: --tail renders one)"
                                                                : " (as reported)") << "\n";

    ProgressBar bar;
    // Shown only when not quiet, when standard error is a terminal and the input (after any
    // resampling) lasts at least 10 s, at 48000 Hz 480000 samples.
    bar.shown = ! o.quiet && isatty (fileno (stderr)) && input.getNumSamples() >= progressBarSeconds * rate;
    // std::ref passes a reference to bar, so every progress call updates this object's shown and
    // lastPercent.
    const auto output = render (*plugin, input, o.block, juce::roundToInt (tail * rate), std::ref (bar));
    plugin->releaseResources();

    writeWav (outFile, output, rate, o.bits);
    std::cout << "wrote " << outFile.getFullPathName() << " (" << juce::String (output.getNumSamples() / rate, 2)
              << " s)\n";
    // 16 and 24 bits are integer formats that clip samples above full scale; the 32-bit choice
    // writes floats, which keep them.
    if (o.bits < 32 && peakOf (output) > 1.0f)
        std::cout << "the output peaks above 0 dBFS and is clipped in a " << o.bits
                  << "-bit file: --bits 32 writes floats\n";

    if (o.stats)
    {
        // Input and output over the same span (the output is aligned with the input); the tail
        // after it on its own.
        const int length = input.getNumSamples();
        // The first input-length samples of the output line up with the input, so both are
        // measured over the same span.
        const auto span = slice (output, 0, length);
        printLevels ("input:  ", input);
        printLevels ("output: ", span);
        std::cout << "change: peak " << juce::String (toDb (peakOf (span)) - toDb (peakOf (input)), 2)
                  << " dB, RMS " << juce::String (toDb (rmsOf (span)) - toDb (rmsOf (input)), 2) << " dB\n";
        // Without a tail, the output is no longer than the input and nothing more is printed.
        if (output.getNumSamples() > length)
            printLevels ("tail:   ", slice (output, length, output.getNumSamples() - length));
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    // argv[0] is skipped, and each argument is read as UTF-8 so non-ASCII paths survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // Hosted plug-ins expect a message thread: this one.
    juce::ScopedJuceInitialiser_GUI juceInit;
    try
    {
        const auto options = parseArguments (args);
        // One mode per run: the list when --list was given, otherwise a render of the two files.
        return options.list ? listPlugin (options) : renderFile (options);
    }
    catch (const Failure& failure)
    {
        // Help goes to standard output with exit code 0, since it is not an error.
        if (failure.exitCode == 0)
        {
            std::cout << usage;
            return 0;
        }
        std::cerr << "velto-render: " << failure.message << "\n";
        if (failure.exitCode == 2)
            std::cerr << usage;
        // 1 for failures while running, 2 for command-line mistakes.
        return failure.exitCode;
    }
}
