-- Step 3: open the saved session once more and check that every setting came back, as Ardour's
-- controls read it.
--   ardour7-lua reopen.lua TEST_DIR SESSION_DIR SNAPSHOT
dofile(arg[1] .. "/common.lua")
local session_dir, snapshot = arg[2], arg[3]

start_engine()
if not load_session(session_dir, snapshot) then fail("could not load the session") end
-- A few cycles for the LV2 to report its restored parameters.
sleep(1)
local problems = check_controls("reopened")
collectgarbage()
close_session()
if problems > 0 then fail(problems .. " controls read wrong values after reopening") end
print("reopened")
