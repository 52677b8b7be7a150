/*
 * Hosts the built plug-in through JUCE's VST3 and LV2 formats. load locates and instantiates the
 * binary. Parameters are matched to the plug-in's own IDs through each wrapper's exported form.
 * parseValue turns user text into normalised values using the host's text for the two ends of the
 * range. settle, render and measureImpulseDelay all push audio through process, which feeds
 * fixed-size blocks and discards a leading span of output.
 */
#include "tools/HostedPlugin.h"
#include "parameters/ParameterTable.h"

namespace velto::host
{
namespace
{
// Silence run before a render: long enough for every parameter ramp of the chain to arrive.
constexpr double settleSeconds = 0.2;
// Message-loop turns of 10 ms after the silence: restart requests reach the host within a few.
constexpr int settleMessageRounds = 5;
// Choices are discrete parameters with few steps; a discrete parameter with more is a number.
constexpr int maxChoiceSteps = 64;

// JUCE's VST3 wrapper exports a string ID as its hash with the top bit cleared.
juce::String vst3IDFor (const juce::String& id)
{
    // hashCode is signed, so it is cast to unsigned before the top bit is masked off.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

// JUCE's LV2 wrapper exports a string ID as a property URI under the plug-in's URI; its LV2 host
// names such a parameter "des:" + URI.
juce::String lv2IDFor (const juce::String& id) { return "des:" + lv2Uri() + ":" + id; }

bool matchesID (const juce::AudioProcessorParameter& p, const juce::String& id)
{
    // Only hosted parameters carry a host ID, so any other parameter never matches.
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&p);
    if (hosted == nullptr)
        return false;
    const auto hostID = hosted->getParameterID();
    // Accepts the plain ID, the VST3 hash, the prefixed LV2 name and the bare LV2 property URI.
    return hostID == id || hostID == vst3IDFor (id) || hostID == lv2IDFor (id) || hostID == lv2Uri() + ":" + id;
}

// A number as a whole text: optional sign, digits, optional fraction and exponent.
bool isNumber (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar ('+') || t.startsWithChar ('-'))
        t = t.substring (1);
    // A single sign has already been stripped. The rest must contain a digit and start with a
    // digit or a dot, so "-1.5e3" passes while "e5" and "dB" fail.
    return t.isNotEmpty() && t.containsOnly ("0123456789.eE+-") && t.containsAnyOf ("0123456789")
           && (juce::CharacterFunctions::isDigit (t[0]) || t[0] == '.');
}

// A text that starts with a number ("-24.0 dB", "20 Hz").
bool startsWithNumber (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar ('+') || t.startsWithChar ('-'))
        t = t.substring (1);
    // "-.5 dB" passes because its dot is followed by a digit.
    return juce::CharacterFunctions::isDigit (t[0]) || (t[0] == '.' && juce::CharacterFunctions::isDigit (t[1]));
}

bool isWholeNumber (const juce::String& text)
{
    const auto t = text.trim();
    // Takes no sign, so negative indices are refused.
    return t.isNotEmpty() && t.containsOnly ("0123456789");
}

juce::StringArray choiceLabels (const juce::AudioProcessorParameter& p)
{
    juce::StringArray labels;
    const int n = p.getNumSteps();
    // An empty list tells callers the parameter is not a choice.
    if (! p.isDiscrete() || n < 2 || n > maxChoiceSteps)
        return labels;
    for (int i = 0; i < n; ++i)
        labels.add (p.getText ((float) i / (float) (n - 1), 256));
    return labels;
}

int numChannelsOf (const juce::AudioProcessor& plugin)
{
    // The wider of the two channel counts, so one buffer serves as both input and output of
    // processBlock.
    return std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
}

// Runs `input` through the plug-in from its current state and returns `outputFrames` samples of
// output starting `drop` samples in.
juce::AudioBuffer<float> process (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                  int blockSize, int drop, int outputFrames, const Progress& progress)
{
    const int numCh = numChannelsOf (plugin);
    const int inCh = plugin.getTotalNumInputChannels();
    const int outCh = plugin.getTotalNumOutputChannels();
    const int needed = outputFrames + drop;

    juce::AudioBuffer<float> out (outCh, outputFrames);
    out.clear();
    juce::AudioBuffer<float> block (numCh, blockSize);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < needed; pos += blockSize)
    {
        const int n = std::min (blockSize, needed - pos);
        // Wraps the block's channels at length n, so the last short block passes exactly n samples
        // without a new allocation.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numCh, n);
        // Cleared every block, so input channels with no data, and everything past the end of the
        // input, are silence. render's extra frames come from this.
        view.clear();
        const int available = std::min (n, input.getNumSamples() - pos);
        if (available > 0 && input.getNumChannels() > 0)
            for (int ch = 0; ch < inCh; ++ch)
                view.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), pos, available);

        plugin.processBlock (view, midi);
        midi.clear();

        // Output sample i of this block is frame pos + i - drop of the result.
        const int from = std::max (0, drop - pos);
        // With block size 512, drop 100 and 1000 output frames, 1100 frames are needed. The first
        // block copies samples 100..511 to output 0, the second fills 412..923, and a final block
        // of 76 fills 924..999.
        const int to = std::min (n, needed - pos);
        if (to > from)
            for (int ch = 0; ch < outCh; ++ch)
                out.copyFrom (ch, pos + from - drop, view, ch, from, to - from);

        if (progress)
            progress ((double) (pos + n) / needed);
    }
    return out;
}
} // namespace

juce::String formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

std::optional<Format> parseFormat (const juce::String& text)
{
    if (text.equalsIgnoreCase ("vst3"))
        return Format::vst3;
    if (text.equalsIgnoreCase ("lv2"))
        return Format::lv2;
    return std::nullopt;
}

juce::File defaultArtefactsDir() { return juce::File (VELTO_ARTEFACTS_DIR); }
juce::String lv2Uri() { return VELTO_LV2_URI; }

std::unique_ptr<juce::AudioPluginInstance> load (Format format, const juce::File& location,
                                                 double sampleRate, int blockSize, juce::String& error)
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::String identifier;

    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        // An empty location means the built bundle. A folder not named .vst3 is taken to hold
        // Velto.vst3.
        auto bundle = location == juce::File() ? defaultArtefactsDir().getChildFile ("VST3/Velto.vst3") : location;
        if (bundle.isDirectory() && ! bundle.hasFileExtension ("vst3"))
            bundle = bundle.getChildFile ("Velto.vst3");
        if (! bundle.isDirectory())
        {
            error = "no VST3 bundle at " + bundle.getFullPathName();
            return nullptr;
        }
        identifier = bundle.getFullPathName();
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        auto folder = location == juce::File() ? defaultArtefactsDir().getChildFile ("LV2") : location;
        // An LV2 bundle is replaced by its parent, because plug-ins are searched for by folder and
        // then identified by URI rather than by path.
        if (folder.hasFileExtension ("lv2"))
            folder = folder.getParentDirectory();
        if (! folder.isDirectory())
        {
            error = "no LV2 folder at " + folder.getFullPathName();
            return nullptr;
        }
        // The search path must be set before findAllTypesForFile can resolve the URI.
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
        identifier = lv2Uri();
    }

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "no " + formatName (format) + " plug-in found for " + identifier;
        return nullptr;
    }

    // Only the first description found is instantiated.
    auto instance = pluginFormat->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    // A failure can leave the error empty, so a general message is filled in.
    if (instance == nullptr && error.isEmpty())
        error = "the " + formatName (format) + " plug-in could not be instantiated";
    // A host tells the processor its rate and block size before preparing it; JUCE's LV2 host
    // instance does not do it by itself.
    if (instance != nullptr)
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    return instance;
}

bool setChannels (juce::AudioProcessor& plugin, int numChannels)
{
    // The same canonical set, for example mono for 1 or stereo for 2, goes on one input bus and
    // one output bus.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin.setBusesLayout (layout);
}

const juce::StringArray& layoutParameterIDs()
{
    // Built once, on the first call, in the parameter table's order.
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& row : velto::parameterTable)
            list.add (row.id);
        return list;
    }();
    return ids;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& id)
{
    // Returns the first parameter that matches.
    for (auto* p : plugin.getParameters())
        if (matchesID (*p, id))
            return p;
    return nullptr;
}

juce::String layoutIDOf (const juce::AudioProcessorParameter& parameter)
{
    for (const auto& id : layoutParameterIDs())
        if (matchesID (parameter, id))
            return id;
    return {};
}

ParsedValue parseValue (const juce::AudioProcessorParameter& p, const juce::String& rawText)
{
    const auto text = rawText.trim();
    ParsedValue result;

    const auto labels = choiceLabels (p);
    if (! labels.isEmpty())
    {
        // Labels are tried before indices, so with the labels "12" and "24" the text "24" gives
        // 1.0 as a label. A text of "1" matches no label and falls through to index 1.
        const int n = labels.size();
        for (int i = 0; i < n; ++i)
            if (labels[i].equalsIgnoreCase (text))
                return { (float) i / (float) (n - 1), {} };
        if (isWholeNumber (text) && text.getIntValue() < n)
            return { (float) text.getIntValue() / (float) (n - 1), {} };
        result.error = "'" + text + "' is not one of " + labels.joinIntoString (" | ")
                       + " (or an index 0.." + juce::String (n - 1) + ")";
        return result;
    }

    // The range comes from the host's text for the two ends. When either end is not a number, the
    // range falls back to 0..1.
    const auto lowText = p.getText (0.0f, 256);
    const auto highText = p.getText (1.0f, 256);
    const bool numericRange = startsWithNumber (lowText) && startsWithNumber (highText);
    const double low = numericRange ? lowText.getDoubleValue() : 0.0;
    const double high = numericRange ? highText.getDoubleValue() : 1.0;

    // A switch shown as words or as 0..1 also takes on/off.
    if (high - low == 1.0 && low == 0.0)
    {
        // A numeric 0..1 switch takes on and off. A switch shown in words also takes its two end
        // words in any letter case.
        if (text.equalsIgnoreCase ("on") || (! numericRange && text.equalsIgnoreCase (highText)))
            return { 1.0f, {} };
        if (text.equalsIgnoreCase ("off") || (! numericRange && text.equalsIgnoreCase (lowText)))
            return { 0.0f, {} };
    }

    // Anything else must be a plain number.
    if (! isNumber (text))
    {
        result.error = "'" + text + "' is not a number";
        return result;
    }

    const double value = text.getDoubleValue();
    // The tolerance scales with the span. For -24..24 it is 4.8e-5, so a value just past an end is
    // still accepted.
    const double tolerance = 1.0e-6 * std::max (1.0, high - low);
    if (value < low - tolerance || value > high + tolerance)
    {
        result.error = juce::String (value) + " is out of range " + describeRange (p);
        return result;
    }
    // A numeric range is converted by the host from text in the parameter's own units. A worded
    // range is mapped linearly and clamped, which absorbs the tolerance.
    result.normalised = numericRange ? p.getValueForText (text)
                                     : (float) juce::jlimit (0.0, 1.0, (value - low) / (high - low));
    return result;
}

juce::String describeRange (const juce::AudioProcessorParameter& p)
{
    const auto labels = choiceLabels (p);
    if (! labels.isEmpty())
        return labels.joinIntoString (" | ");
    return p.getText (0.0f, 256) + " .. " + p.getText (1.0f, 256);
}

int findProgram (juce::AudioProcessor& plugin, const juce::String& nameOrIndex)
{
    const int n = plugin.getNumPrograms();
    // Names are checked before indices, so a program named "3" wins over index 3.
    for (int i = 0; i < n; ++i)
        if (plugin.getProgramName (i).equalsIgnoreCase (nameOrIndex.trim()))
            return i;
    if (isWholeNumber (nameOrIndex) && nameOrIndex.getIntValue() < n)
        return nameOrIndex.getIntValue();
    return -1;
}

void settle (juce::AudioProcessor& plugin, int blockSize)
{
    // At 48000 Hz this is 9600 frames. The rendered output is discarded.
    const int frames = juce::roundToInt (settleSeconds * plugin.getSampleRate());
    juce::AudioBuffer<float> silence (numChannelsOf (plugin), frames);
    silence.clear();
    process (plugin, silence, blockSize, 0, frames, {});
    // A VST3 plug-in tells the host a new latency through a message, as a host's message loop
    // would deliver it.
    for (int i = 0; i < settleMessageRounds; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Reset comes after the message rounds, so the next render starts without the silence's
    // history and sees any latency reported meanwhile.
    plugin.reset();
}

juce::AudioBuffer<float> render (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                 int blockSize, int extraFrames, const Progress& progress)
{
    // A negative reported latency counts as none. The output is the input length plus extraFrames,
    // with that many leading samples dropped.
    const int latency = std::max (0, plugin.getLatencySamples());
    return process (plugin, input, blockSize, latency, input.getNumSamples() + extraFrames, progress);
}

int measureImpulseDelay (juce::AudioProcessor& plugin, int blockSize)
{
    // The pulse sits a little way in, not on the first sample a host hands over.
    const int offset = 1000;
    const int latency = std::max (0, plugin.getLatencySamples());
    // Covers the offset, the latency and another 0.1 s, so a delayed peak still lands inside the
    // output.
    const int frames = offset + latency + juce::roundToInt (0.1 * plugin.getSampleRate());
    juce::AudioBuffer<float> pulse (plugin.getTotalNumInputChannels(), frames);
    pulse.clear();
    for (int ch = 0; ch < pulse.getNumChannels(); ++ch)
        pulse.setSample (ch, offset, 0.5f);
    const auto out = process (plugin, pulse, blockSize, 0, frames, {});

    int best = 0;
    float largest = 0.0f;
    // Only channel 0 is scanned, and the strict comparison keeps the first of equal peaks. An
    // all-silent output leaves best at 0 and returns -1000.
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > largest)
        {
            largest = std::abs (out.getSample (0, i));
            best = i;
        }
    return best - offset;
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}

double rmsOf (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    const auto count = (double) b.getNumChannels() * b.getNumSamples();
    // One RMS over every sample of every channel, summed in double. An empty buffer gives 0.
    return count > 0.0 ? std::sqrt (sum / count) : 0.0;
}

// The floor at 1e-10 turns zero or negative input into -200 dB instead of minus infinity.
double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-10)); }
} // namespace velto::host
