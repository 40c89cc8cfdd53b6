-- Headless Ardour session, second half of the program round trip: reopens the session that
-- program_session_save.lua saved after choosing a program and changing parameters, lets it run,
-- and compares every parameter value Ardour sees with the values written at saving. Prints
-- KORVANE_ROUND_TRIP_OK when all 132 came back.

dofile (assert (os.getenv ("KORVANE_SESSION_HELPERS"), "KORVANE_SESSION_HELPERS not set"))

local sessionDir = assert (os.getenv ("KORVANE_SESSION_DIR"), "KORVANE_SESSION_DIR not set")
local valuesFile = assert (os.getenv ("KORVANE_VALUES_FILE"), "KORVANE_VALUES_FILE not set")

check (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
check (load_session (sessionDir, "korvane"), "cannot open the session")

local route = Session:route_by_name ("Korvane")
check (not route:isnil (), "the session has no Korvane track")
local instrument = route:the_instrument ()
check (not instrument:isnil (), "the track has no instrument")
local plugin = instrument:to_insert ():plugin (0)

local controls = korvaneControls (plugin)

-- Blocks run for half a second of session time: whatever the plug-in held from before the
-- restore would reach Ardour by then.
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local rate = Session:nominal_sample_rate ()
check (waitFor (function () return Session:transport_sample () > rate / 2 end, 60), "the session does not play")

local saved = {}
for line in io.lines (valuesFile) do
	local position, v = line:match ("^(%d+) (%S+)$")
	saved[tonumber (position)] = tonumber (v)
end

-- Ardour saved the values it set; the plug-in keeps each on its parameter's grid, which moves a
-- value on a skewed range by up to a few 1e-4. A program's value would differ far more.
local wrong = 0
for position = 0, 131 do
	local now = ARDOUR.LuaAPI.get_processor_param (instrument, controls[position + 1])
	if saved[position] == nil or math.abs (now - saved[position]) > 1e-3 then
		say (string.format ("KORVANE_MISMATCH parameter %d: saved %s, reopened %.6f", position, tostring (saved[position]), now))
		wrong = wrong + 1
	end
end
check (wrong == 0, wrong .. " of 132 parameters did not come back")
say ("KORVANE_ROUND_TRIP_OK")

os.exit (0)
