// A minimal LV2 host that reads what a plug-in says on its notify (atom output) port: it
// instantiates the plug-in, runs one block, prints every patch:Set it receives, then, given a
// state folder, restores that state, runs another block and prints again.
//   lv2_notify_reader URI [STATE_DIR]      (plug-ins found through LV2_PATH)
// Output: "instantiated", "restored" as section lines, then "patch:Set <property> <value>".

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

namespace
{
// sampleRate goes to instantiate and, as a float, into the options. blockLength is the frame count
// of each run and the maxBlockLength option. atomCapacity is the byte size of every atom buffer
// and the sequenceSize option, 65536 bytes.
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 256;
constexpr uint32_t atomCapacity = 1 << 16;

// Host URID table handed to the plug-in through the map and unmap features, so host and plug-in
// agree on every id. Ids are indices into uris, and ids maps text back to them.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    // Index 0 is filled up front, so the first mapped URI gets 1 and 0 stays the LV2 value meaning
    // no URID.
    std::vector<std::string> uris { "" };

    static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (h);
        // A URI seen before returns its existing id, so mapping the same text twice is stable; a
        // new URI is appended and gets its index, so the third distinct URI gets 3.
        auto it = self.ids.find (uri);
        if (it != self.ids.end())
            return it->second;
        self.uris.emplace_back (uri);
        return self.ids[uri] = (LV2_URID) (self.uris.size() - 1);
    }

    static const char* unmap (LV2_URID_Unmap_Handle h, LV2_URID id)
    {
        auto& self = *static_cast<UridMap*> (h);
        // Ids past the end of the table give nullptr instead of reading out of range.
        return id < self.uris.size() ? self.uris[id].c_str() : nullptr;
    }
};

struct AtomBuffer
{
    // Stored as uint64_t so the sequence starts 8-byte aligned as atoms require; 65536 bytes make
    // 8192 elements.
    std::vector<uint64_t> storage = std::vector<uint64_t> (atomCapacity / sizeof (uint64_t));
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }

    void prepareForInput (LV2_URID sequenceType)
    {
        // An input sequence with no events: its size covers only the body header, whose unit and
        // pad are both zero.
        sequence()->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
        sequence()->body = { 0, 0 };
    }

    void prepareForOutput (LV2_URID chunkType)
    {
        // For an output the host offers a Chunk whose size is the free space after the atom
        // header; the plug-in overwrites this header with its own sequence, so it must be set
        // again before each run.
        sequence()->atom = { atomCapacity - (uint32_t) sizeof (LV2_Atom), chunkType };
    }
};

// Port values carried by a restored state arrive here and are dropped, so control ports keep the
// defaults set below.
void setPortValue (const char*, void*, const void*, uint32_t, uint32_t) {}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: lv2_notify_reader URI [STATE_DIR]\n");
        return 2;
    }

    UridMap urids;
    LV2_URID_Map map { &urids, &UridMap::map };
    LV2_URID_Unmap unmap { &urids, &UridMap::unmap };
    // Goes through the same table as the features, so the URIDs the host compares are the ones the
    // plug-in writes.
    const auto urid = [&] (const char* uri) { return UridMap::map (&urids, uri); };

    const int32_t minBlock = 1, maxBlock = (int32_t) blockLength, sequenceSize = (int32_t) atomCapacity;
    const float rate = (float) sampleRate;
    // The all-zero entry ends the array; each value points at a local of main, so it stays valid
    // while the instance exists.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urid (LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urid ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), urid (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    // boundedBlockLength carries no data; together with the options it tells the plug-in that
    // every block holds between 1 and 256 frames.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvWorld* world = lilv_world_new();
    // Bundles are found on the default search path, which LV2_PATH replaces when set.
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s in LV2_PATH\n", argv[1]);
        return 1;
    }
    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "could not instantiate %s\n", argv[1]);
        return 1;
    }

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controls (numPorts, 0.0f), defaults (numPorts, 0.0f);
    // Lilv writes NaN for ports without a default, which is why the control loop below checks for
    // it.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audio;
    // One buffer per port index, used only by atom ports, so atoms[i] always belongs to port i.
    std::vector<AtomBuffer> atoms (numPorts);
    std::vector<uint32_t> atomInputs, atomOutputs;
    audio.reserve (numPorts);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            // Every audio port, input or output, gets its own 256-frame buffer of zeros, so the
            // plug-in runs on silence.
            audio.emplace_back (blockLength, 0.0f);
            lilv_instance_connect_port (instance, i, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            (isInput ? atomInputs : atomOutputs).push_back (i);
            lilv_instance_connect_port (instance, i, atoms[i].sequence());
        }
        else
        {
            // Ports of any other class are connected to null.
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    const LV2_URID sequenceType = urid (LV2_ATOM__Sequence), chunkType = urid (LV2_ATOM__Chunk);
    const LV2_URID objectType = urid (LV2_ATOM__Object), floatType = urid (LV2_ATOM__Float);
    const LV2_URID patchSet = urid (LV2_PATCH__Set), patchProperty = urid (LV2_PATCH__property);
    const LV2_URID patchValue = urid (LV2_PATCH__value);

    const auto runAndPrint = [&] (const char* section)
    {
        // Buffers are set up again every block: inputs become empty sequences and outputs get back
        // their full capacity, since the previous run left the plug-in's sequence header there.
        for (auto i : atomInputs)
            atoms[i].prepareForInput (sequenceType);
        for (auto i : atomOutputs)
            atoms[i].prepareForOutput (chunkType);
        lilv_instance_run (instance, blockLength);

        std::printf ("%s\n", section);
        for (auto i : atomOutputs)
        {
            LV2_ATOM_SEQUENCE_FOREACH (atoms[i].sequence(), event)
            {
                // Only object events whose object type is patch:Set go on; everything else is
                // skipped.
                if (event->body.type != objectType)
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != patchSet)
                    continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                // The 0 key ends the query; a key that is missing leaves its pointer null from the
                // lines above, and values that are not floats are skipped.
                lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);
                if (property == nullptr || value == nullptr || value->type != floatType)
                    continue;
                const auto key = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
                std::printf ("patch:Set %s %g\n", UridMap::unmap (&urids, key),
                             (double) reinterpret_cast<const LV2_Atom_Float*> (value)->body);
            }
        }
        // Flushed so each section is out before a later early return.
        std::fflush (stdout);
    };

    // Activation comes before the first run; the restore below happens while the instance stays
    // active, between the two runs.
    lilv_instance_activate (instance);
    runAndPrint ("instantiated");

    if (argc == 3)
    {
        std::string path (argv[2]);
        // A slash is added when missing, so "presets" becomes "presets/state.ttl".
        if (path.back() != '/')
            path += '/';
        // The state file is read with the host map, so its URIs become the same URIDs the plug-in
        // uses.
        LilvState* state = lilv_state_new_from_file (world, &map, nullptr, (path + "state.ttl").c_str());
        if (state == nullptr)
        {
            std::fprintf (stderr, "no state in %s\n", argv[2]);
            return 1;
        }
        lilv_state_restore (state, instance, setPortValue, nullptr, 0, features);
        lilv_state_free (state);
        runAndPrint ("restored");
    }

    // The instance is deactivated before it is freed, and the nodes are freed before the world
    // that made them.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { audioClass, controlClass, atomClass, inputClass, uri })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
