-- Step 2: reopen the session (now with the phrase on every track) and export it once.
--   ardour7-lua render.lua TEST_DIR SESSION_DIR SNAPSHOT EXPORT_DIR
dofile(arg[1] .. "/common.lua")
local session_dir, snapshot, export_dir = arg[2], arg[3], arg[4]

start_engine()
if not load_session(session_dir, snapshot) then fail("could not load the session") end

local rate = Session:nominal_sample_rate()
-- The session drops its export handler after an export, so one exporter runs one export: every
-- track's slot is in it.
local export = Session:simple_export()
-- 32-bit float WAV at the session rate (the preset the test installs in its HOME).
if not export:set_preset("5d3d1a1e-7b0e-4d9a-9c51-1f0e5e0c7a01") then fail("no float WAV export preset") end
export:set_folder(export_dir)
export:set_name("session")
export:set_range(0, math.floor(#TRACKS * SLOT_SECONDS * rate))
sleep(0.5)
if not export:run_export() then fail("the export failed") end
print("exported " .. export_dir .. "/session.wav")

export = nil
collectgarbage()
if Session:save_state("", false, false, false, false, false) ~= 0 then fail("could not save") end
close_session()
print("rendered")
