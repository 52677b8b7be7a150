-- Shared by the steps of the Ardour session test: the tracks, what each one holds, and helpers.
-- Each step runs in its own ardour7-lua process; the session is saved and closed between them.

VELTO = "Velto"
OUT_GAIN_DB = -6.0
PRESET = "Podcast / Spoken"
-- Values the factory program sets, and defaults of parameters nothing here touches: what an LV2
-- host's controls must read once the plug-in has reported its parameters.
PRESET_VALUES = { out_gain = -0.7, hpf_freq = 95.0 }
LV2_UNTOUCHED = { hpf_freq = 20.0, gate_thresh = -60.0, ds_freq = 6500.0 }

-- Each track plays the phrase alone in its own slot of the timeline, so one export of the whole
-- session holds every track's output, each next to nothing else.
SLOT_SECONDS = 5.0
LEAD_SECONDS = 0.5   -- where the phrase starts in its slot

-- name, channels, plug-in format (nil: dry), strict I/O, what the plug-in is given, and what the
-- export must show against the dry track of the same width: a level change in dB, or "changed"
-- (a factory program: the sound must differ). With strict I/O off Ardour runs the VST3 1 in /
-- 2 out on a mono track, and the track then skips the mono pan law (-3 dB), so it plays 3 dB up.
TRACKS = {
    { name = "dry_mono",        channels = 1 },
    { name = "dry_stereo",      channels = 2 },
    { name = "vst3_mono",       channels = 1, format = "VST3", strict = true,  out_gain = OUT_GAIN_DB, expect = OUT_GAIN_DB },
    { name = "vst3_mono_loose", channels = 1, format = "VST3", strict = false, out_gain = OUT_GAIN_DB, expect = OUT_GAIN_DB + 3.0 },
    { name = "vst3_stereo",     channels = 2, format = "VST3", strict = true,  out_gain = OUT_GAIN_DB, expect = OUT_GAIN_DB },
    { name = "vst3_preset",     channels = 1, format = "VST3", strict = true,  preset = PRESET,        expect = "changed" },
    { name = "lv2_mono",        channels = 1, format = "LV2",  strict = true,  out_gain = OUT_GAIN_DB, expect = OUT_GAIN_DB },
    { name = "lv2_stereo",      channels = 2, format = "LV2",  strict = true,  out_gain = OUT_GAIN_DB, expect = OUT_GAIN_DB },
    { name = "lv2_preset",      channels = 2, format = "LV2",  strict = true,  preset = PRESET,        expect = "changed" },
}

function slot_start(index)
    return (index - 1) * SLOT_SECONDS
end

function fail(message)
    print("FAIL: " .. message)
    error(message, 0)
end

function start_engine()
    -- Debian's Ardour hides the Dummy backend; without a sound card it is the only one that runs.
    ARDOUR.config():set_hide_dummy_backend(false)
    if not AudioEngine:set_backend("None (Dummy)", "", "") then fail("no Dummy backend") end
end

function plugin_type(format)
    return format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
end

function route_named(name)
    local route = Session:route_by_name(name)
    if route:isnil() then fail("no track " .. name) end
    return route
end

-- The Velto insert of a track (the first plug-in), or nil.
function velto_insert(route)
    local proc = route:nth_plugin(0)
    if proc:isnil() then return nil end
    return proc:to_insert()
end

-- The VST3 exposes parameters as normalised control ports, labelled with their names.
function vst3_param_index(insert, label)
    local plug = insert:plugin(0)
    for j = 0, plug:parameter_count() - 1 do
        if plug:parameter_label(j) == label then return j end
    end
    fail("VST3 has no parameter " .. label)
end

-- The LV2 exposes parameters as properties; Ardour makes one control per property, in plain units.
function lv2_property_control(insert, id)
    local automatable = insert:to_automatable()
    for param in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(param, false)
        if not control:isnil() and control:name() == "property-urn:oruvan:velto:" .. id then
            return control
        end
    end
    fail("LV2 has no property " .. id)
end

local OUT_GAIN_LOW, OUT_GAIN_HIGH = -24.0, 24.0

-- Output gain in dB as Ardour's control reads it.
function read_out_gain(track, insert)
    if track.format == "VST3" then
        local normalised = ARDOUR.LuaAPI.get_plugin_insert_param(insert, vst3_param_index(insert, "Output Gain"), false)
        return OUT_GAIN_LOW + normalised * (OUT_GAIN_HIGH - OUT_GAIN_LOW)
    end
    return lv2_property_control(insert, "out_gain"):get_value()
end

function set_out_gain(track, insert, db)
    if track.format == "VST3" then
        local normalised = (db - OUT_GAIN_LOW) / (OUT_GAIN_HIGH - OUT_GAIN_LOW)
        ARDOUR.LuaAPI.set_plugin_insert_param(insert, vst3_param_index(insert, "Output Gain"), normalised)
    else
        lv2_property_control(insert, "out_gain"):set_value(db, PBD.GroupControlDisposition.NoGroup)
    end
end

local function near(a, b) return math.abs(a - b) <= 0.01 + 1e-4 * math.abs(b) end

-- Checks what Ardour's controls read for every track with Velto: the output gain it was given or
-- its program's. Returns the problems found. An LV2 property control in Ardour 7.3 reads only the
-- value Ardour itself last sent (0 before that, and again after reopening: it does not save it);
-- the plug-in's reports reach only Ardour's plug-in window. So for the LV2 the values are shown,
-- and judged only where Ardour set them in this same session; the export judges what it plays.
function check_controls(when)
    local problems = 0
    local function show(track, what, got, want, judged)
        local ok = near(got, want)
        local note = ok and "" or (judged and "  <-- wrong" or "  (Ardour's own value, not the plug-in's)")
        print(string.format("%s %s: %s reads %.3f (plug-in %.3f)%s", when, track.name, what, got, want, note))
        if judged and not ok then problems = problems + 1 end
    end
    for _, track in ipairs(TRACKS) do
        if track.format then
            local insert = velto_insert(route_named(track.name))
            if insert == nil then
                print(string.format("%s %s: Velto is missing", when, track.name))
                problems = problems + 1
            else
                local gain = track.out_gain or PRESET_VALUES.out_gain
                local set_here = when == "new" and track.out_gain ~= nil
                show(track, "out_gain", read_out_gain(track, insert), gain, track.format == "VST3" or set_here)
                if track.format == "LV2" then
                    local values = track.preset and { hpf_freq = PRESET_VALUES.hpf_freq } or LV2_UNTOUCHED
                    for id, value in pairs(values) do
                        show(track, id, lv2_property_control(insert, id):get_value(), value, false)
                    end
                end
            end
            insert = nil
        end
    end
    collectgarbage()
    return problems
end
