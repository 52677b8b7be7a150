// velto-lv2time: times one LV2 effect through lilv on the benchmark's speech-like signal, stereo,
// at the rate and host block the comparison uses, and prints its best-of-N cost in nanoseconds per
// stereo frame. The plug-in is a black box: only its ports are used.
//
//   velto-lv2time [--seconds S] [--passes N] [--block B] [--rate R] [--gain dB] URI [symbol=value ...]
//
// Control ports start at their defaults; symbol=value pairs override them. Every audio input
// (sidechains too) gets the signal, left and right alternately.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#if defined(__SSE__)
 #include <xmmintrin.h>
#endif
#include "bench/SpeechSignal.h"

namespace
{
std::vector<std::string> uris;

// Each URI's id is its index in `uris` plus one, so 0 is never handed out. The lookup is linear:
// the first URI mapped gets 1, the second 2, and mapping the first again returns 1 without adding
// an entry. The handle is ignored, which lets the code below call this with nullptr.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

// Returns nullptr for 0 and for any id that was never handed out.
const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// Being noreturn lets callers such as the argument-reading lambda end on this call without
// returning a value.
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "velto-lv2time: %s\n", message.c_str());
    std::exit (1);
}

// Each atom port gets a 64 KiB buffer. Output atom ports are told this capacity minus the atom
// header before every run.
constexpr size_t atomCapacity = 1 << 16;

// A worker that runs requested work right after the block that asked for it, on the same thread:
// good enough for timing, where only the audio work is measured.
std::vector<std::vector<uint8_t>> pendingWork, pendingResponses;

// The bytes are copied because the plug-in's data need not outlive this call. Queued work runs in
// runWorker after the block that asked for it.
LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle, uint32_t size, const void* data)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    pendingWork.emplace_back (bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// Replies from work() are queued in the same way and delivered after all queued work has run.
LV2_Worker_Status respond (LV2_Worker_Respond_Handle, uint32_t size, const void* data)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    pendingResponses.emplace_back (bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// Order per block: every queued work item, then every response, then end_run. The queues are moved
// out and cleared so that entries added during delivery wait for the next block.
void runWorker (LilvInstance* instance, const LV2_Worker_Interface* worker)
{
    if (worker == nullptr)
        return;
    auto work = std::move (pendingWork);
    pendingWork.clear();
    for (auto& w : work)
        worker->work (lilv_instance_get_handle (instance), respond, nullptr, (uint32_t) w.size(), w.data());
    auto responses = std::move (pendingResponses);
    pendingResponses.clear();
    for (auto& r : responses)
        if (worker->work_response != nullptr)
            worker->work_response (lilv_instance_get_handle (instance), (uint32_t) r.size(), r.data());
    if (worker->end_run != nullptr)
        worker->end_run (lilv_instance_get_handle (instance));
}
} // namespace

int main (int argc, char** argv)
{
    // Defaults: 4 seconds per timed pass, 3 passes, 512-frame blocks at 48 kHz, and no gain on the
    // signal.
    double seconds = 4.0, rate = 48000.0, gainDb = 0.0;
    int passes = 3, block = 512;
    bool levels = false;   // print the output level against the input's, to see the effect at work
    std::string uri;
    std::map<std::string, float> overrides;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Consumes the following argument as a number. atof gives 0 for text that is not a number,
        // and --passes and --block then clamp to 1.
        auto next = [&]
        {
            if (i + 1 >= argc)
                fail ("missing value after " + a);
            return std::atof (argv[++i]);
        };
        if (a == "--seconds")
            seconds = next();
        else if (a == "--passes")
            passes = std::max (1, (int) next());
        else if (a == "--block")
            block = std::max (1, (int) next());
        else if (a == "--rate")
            rate = next();
        else if (a == "--gain")
            gainDb = next();
        else if (a == "--levels")
            levels = true;
        else if (uri.empty())
            uri = a;
        else if (const auto eq = a.find ('='); eq != std::string::npos)
            overrides[a.substr (0, eq)] = (float) std::atof (a.c_str() + eq + 1);
        else
            fail ("unexpected argument " + a);
    }
    if (uri.empty())
        fail ("usage: velto-lv2time [--seconds S] [--passes N] [--block B] [--rate R] [--gain dB] URI [symbol=value ...]");

    // Loads every installed LV2 bundle so that the plug-in can be found by its URI.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        fail ("plug-in not installed: " + uri);

    LV2_URID_Map map { nullptr, mapUri };
    LV2_URID_Unmap unmap { nullptr, unmapUri };
    // The options point at these two locals, so they must outlive the instance. The minimum,
    // maximum and nominal block lengths all equal --block, so the plug-in sees one fixed block
    // size.
    const int32_t blockLength = block;
    const float rateFloat = (float) rate;
    const LV2_URID intType = mapUri (nullptr, LV2_ATOM__Int), floatType = mapUri (nullptr, LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), floatType, &rateFloat },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // boundedBlockLength carries no data. It only states that the options above give the block
    // bounds.
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, (void*) options }, boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Worker_Schedule schedule { nullptr, scheduleWork };
    LV2_Feature workerFeature { LV2_WORKER__schedule, &schedule };
    // The feature list ends with nullptr, as LV2 requires.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &workerFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features);
    if (instance == nullptr)
        fail ("could not instantiate " + uri);
    // This is null when the plug-in has no worker interface; runWorker then does nothing.
    const auto* worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* cvClass = lilv_new_uri (world, LILV_URI_CV_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<float> mins (portCount), maxs (portCount), defaults (portCount);
    // Fills a NaN wherever a port declares no minimum, maximum or default.
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());

    // One control slot per port index, so each control port is connected to a fixed address,
    // &controls[i].
    std::vector<float> controls (portCount, 0.0f);
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::vector<uint8_t>> atoms;
    // CV inputs read from this silent block.
    std::vector<float> zeros ((size_t) block, 0.0f);
    std::vector<std::pair<LV2_Atom*, bool>> atomPorts;   // buffer, is input
    const LV2_URID sequenceType = mapUri (nullptr, LV2_ATOM__Sequence), chunkType = mapUri (nullptr, LV2_ATOM__Chunk);
    audioIn.reserve (portCount);
    audioOut.reserve (portCount);
    atoms.reserve (portCount);

    for (uint32_t i = 0; i < portCount; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) block, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // A control's start value is its default, else its minimum, else 0.
            float value = std::isnan (defaults[i]) ? (std::isnan (mins[i]) ? 0.0f : mins[i]) : defaults[i];
            if (const auto it = overrides.find (symbol); it != overrides.end())
            {
                // Overriding an output control is an error. Matched overrides are erased, so any
                // left after the loop name symbols that the plug-in does not have.
                if (! isInput)
                    fail ("not an input control: " + symbol);
                value = it->second;
                overrides.erase (it);
            }
            controls[i] = value;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, cvClass))
        {
            // A CV output gets a buffer of its own. A CV input is connected to the shared zeros.
            audioOut.emplace_back ((size_t) block, 0.0f);
            lilv_instance_connect_port (instance, i, isInput ? zeros.data() : audioOut.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back (atomCapacity, 0);
            // The buffer's header is rewritten before every run in runBlock.
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms.back().data());
            atomPorts.emplace_back (atom, isInput);
            lilv_instance_connect_port (instance, i, atom);
        }
        else
            lilv_instance_connect_port (instance, i, nullptr);
    }
    if (! overrides.empty())
        fail ("no such input control: " + overrides.begin()->first);
    if (audioIn.empty() || audioOut.empty())
        fail ("no audio ports on " + uri);

    // An 8-second signal that loops while the plug-in runs.
    const auto signal = velto::bench::makeSpeechSignal (rate, 8.0);
    // Converts dB to a linear factor: --gain -6 gives about 0.501.
    const float gain = std::pow (10.0f, (float) gainDb / 20.0f);
    size_t position = 0;

    auto runBlock = [&]
    {
        for (size_t f = 0; f < (size_t) block; ++f)
        {
            const float l = gain * signal.left[position], r = gain * signal.right[position];
            for (size_t c = 0; c < audioIn.size(); ++c)
                audioIn[c][f] = c % 2 == 0 ? l : r;
            // Wraps to the start of the signal. Passes continue from wherever the previous block
            // stopped.
            if (++position == signal.left.size())
                position = 0;
        }
        for (auto& [atom, isInput] : atomPorts)
        {
            if (isInput)
            {
                // Each input sequence is empty: its size covers only the zeroed sequence body, so
                // it holds no events.
                atom->size = sizeof (LV2_Atom_Sequence_Body);
                atom->type = sequenceType;
                std::memset (atom + 1, 0, sizeof (LV2_Atom_Sequence_Body));
            }
            else
            {
                // Each output is declared a chunk whose size is the space available, so the
                // plug-in knows how much it may write.
                atom->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
                atom->type = chunkType;
            }
        }
        lilv_instance_run (instance, (uint32_t) block);
        // Any work the block scheduled is served before the next block, outside no timer of its
        // own but inside the timed loop.
        runWorker (instance, worker);
    };

    // Hosts run their audio threads with subnormals flushed to zero; so does this one, or an
    // effect whose tails decay into subnormal numbers would be timed slower than it runs in use.
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);   // flush-to-zero and denormals-are-zero
#endif
    // The instance is activated before it is run.
    lilv_instance_activate (instance);
    // About one second of untimed blocks: at 48 kHz with 512-frame blocks, 93.75 rounds to 94.
    const int warmBlocks = (int) std::lround (rate / block);   // a second for envelopes to settle
    for (int b = 0; b < warmBlocks; ++b)
        runBlock();

    // Runs a further second and sums energies over outputs 0 and 1. Each output is paired with
    // input c modulo the input count, so a single input serves both. 1e-30 keeps log10 finite on
    // silence, giving -300 dB. `difference` is the energy of output minus input.
    if (levels)
    {
        double in = 0.0, out = 0.0, difference = 0.0;
        for (int b = 0; b < warmBlocks; ++b)
        {
            runBlock();
            for (size_t f = 0; f < (size_t) block; ++f)
                for (size_t c = 0; c < 2 && c < audioOut.size(); ++c)
                {
                    in += (double) audioIn[c % audioIn.size()][f] * audioIn[c % audioIn.size()][f];
                    out += (double) audioOut[c][f] * audioOut[c][f];
                    const double d = audioOut[c][f] - audioIn[c % audioIn.size()][f];
                    difference += d * d;
                }
        }
        std::fprintf (stderr, "%s: in %.1f dB, out %.1f dB, out - in %.1f dB\n", uri.c_str(), 10.0 * std::log10 (in + 1e-30),
                      10.0 * std::log10 (out + 1e-30), 10.0 * std::log10 (difference + 1e-30));
    }

    // For example, 4 s at 48 kHz in 512-frame blocks gives 375 blocks per pass. A best pass of
    // 0.012 s then prints 0.012 / (375 × 512) × 1e9 = 62.5 ns per frame.
    const int blocksPerPass = std::max (1, (int) std::lround (seconds * rate / block));
    // The fastest pass is kept, as the one least disturbed by other load.
    double best = 1.0e300;
    for (int pass = 0; pass < passes; ++pass)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocksPerPass; ++b)
            runBlock();
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        best = std::min (best, elapsed);
    }
    // The host's own share (copying the signal in) is timed too, as it is on our side.
    std::printf ("%.1f\n", best / ((double) blocksPerPass * block) * 1.0e9);

    // The instance is deactivated and freed, and the nodes released, before the world that owns
    // the plug-in data is freed.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { uriNode, audioClass, controlClass, cvClass, atomClass, inputClass })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
