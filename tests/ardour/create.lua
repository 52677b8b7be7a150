-- Step 1: a new 48 kHz session with the tracks of common.lua, Velto inserted and set up where asked.
-- Writes LAYOUT: the slot length, then one line per track (name, channels, start of its phrase in seconds, dry
-- reference, expectation) for the steps that place the phrase and check the export.
--   ardour7-lua create.lua TEST_DIR SESSION_DIR SNAPSHOT LAYOUT
dofile(arg[1] .. "/common.lua")
local session_dir, snapshot, layout_path = arg[2], arg[3], arg[4]

start_engine()
if not create_session(session_dir, snapshot, 48000) then fail("could not create the session") end

for _, track in ipairs(TRACKS) do
    -- Outputs as the master bus has them, as Ardour makes a new track: a mono track pans into two.
    local list = Session:new_audio_track(track.channels, 2, nil, 1, track.name,
                                         ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    local route = list:front()
    if route:name() ~= track.name then fail("track named " .. route:name() .. ", not " .. track.name) end
    route:set_strict_io(track.strict ~= false)
    if track.format then
        local proc = ARDOUR.LuaAPI.new_plugin(Session, VELTO, plugin_type(track.format), "")
        if proc:isnil() then fail(track.format .. " " .. VELTO .. " not found") end
        if route:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("could not insert into " .. track.name) end
        local insert = proc:to_insert()
        if track.preset then
            local plug = insert:plugin(0)
            local record = plug:preset_by_label(track.preset)
            if record == nil then fail(track.format .. " has no preset " .. track.preset) end
            if not plug:load_preset(record) then fail("could not load " .. track.preset) end
        end
        if track.out_gain then set_out_gain(track, insert, track.out_gain) end
        print(string.format("%s: %s, %d in / %d out", track.name, track.format,
                            insert:input_streams():n_audio(), insert:output_streams():n_audio()))
        insert, proc = nil, nil
    end
    route, list = nil, nil
end

-- Let a few cycles run: the plug-ins take their settings, and the LV2 reports its parameters.
sleep(1)
local problems = check_controls("new")
if Session:save_state("", false, false, false, false, false) ~= 0 then fail("could not save") end
collectgarbage()
close_session()
local layout = io.open(layout_path, "w")
layout:write(string.format("slot %.3f\n", SLOT_SECONDS))
for index, track in ipairs(TRACKS) do
    local dry = track.channels == 1 and "dry_mono" or "dry_stereo"
    layout:write(string.format("%s %d %.3f %s %s\n", track.name, track.channels,
                               slot_start(index) + LEAD_SECONDS, dry, tostring(track.expect or 0)))
end
layout:close()
if problems > 0 then fail(problems .. " controls read wrong values in the new session") end
print("created")
