-- Headless Ardour session, first half of the program round trip: a MIDI track with Korvane, the
-- factory program "Trap 03" chosen through Ardour's preset list, then 19 parameters changed (at
-- once when KORVANE_EDIT_AT_ONCE is set), and the session saved. Writes every parameter value as Ardour sees it to KORVANE_VALUES_FILE and
-- prints KORVANE_SAVED once the session is saved.

dofile (assert (os.getenv ("KORVANE_SESSION_HELPERS"), "KORVANE_SESSION_HELPERS not set"))

local sessionDir = assert (os.getenv ("KORVANE_SESSION_DIR"), "KORVANE_SESSION_DIR not set")
local valuesFile = assert (os.getenv ("KORVANE_VALUES_FILE"), "KORVANE_VALUES_FILE not set")
local rate = 48000

local _, instrument = newKorvaneSession (sessionDir, rate)
local plugin = instrument:to_insert ():plugin (0)

local controls = korvaneControls (plugin)
check (plugin:parameter_label (plugin:nth_parameter (controls[1], true)) == "Tune", "the first parameter is not Tune")

-- Position (from 0) of a parameter in the plug-in's order: the nine main ones, 40 slots of three
-- (switch, knob a, knob b), then tone, click and level.
local function value (position) return ARDOUR.LuaAPI.get_processor_param (instrument, controls[position + 1]) end
local function set (position, v)
	check (ARDOUR.LuaAPI.set_processor_param (instrument, controls[position + 1], v), "cannot set parameter " .. position)
end

local preset = plugin:preset_by_label ("Trap 03")
check (preset and preset.valid, "Ardour lists no program Trap 03")
check (plugin:load_preset (preset), "Ardour cannot choose Trap 03")

-- Trap 03 sets tune -2 (normalised (24 - 2) / 48) and switches on slots 8 and 10; fine stays 0.
local function holdsProgram ()
	return math.abs (value (0) - 22 / 48) < 1e-4 and value (9 + 3 * 8) > 0.5 and value (9 + 3 * 10) > 0.5
		and math.abs (value (1) - 0.5) < 1e-4
end

-- With KORVANE_EDIT_AT_ONCE the changes follow the choice with no pause: the program must have
-- reached Ardour when load_preset returns. Otherwise Ardour is given time to hear it first.
local atOnce = os.getenv ("KORVANE_EDIT_AT_ONCE") ~= nil
if atOnce then
	check (holdsProgram (), "the program's values had not reached Ardour when it chose the program")
else
	check (waitFor (holdsProgram, 20), "the program's values did not reach Ardour")
end

-- 19 changes, as normalised values (linear ones on their parameter's grid).
local edits = {
	{ 0, 0.75 },      -- tune 12 st
	{ 1, 0.25 },      -- fine -50 ct
	{ 2, 0.3 },       -- glide
	{ 3, 0.625 },     -- pitch amount 30 st
	{ 4, 0.4 },       -- pitch time
	{ 5, 0.6 },       -- attack
	{ 6, 0.8 },       -- decay
	{ 7, 0.35 },      -- sustain 35 %
	{ 8, 0.45 },      -- release
	{ 129, 0.3 },     -- tone
	{ 130, 0.555 },   -- click 55.5 %
	{ 131, 0.6 },     -- level -6 dB
	{ 9 + 3 * 3, 1 }, -- slot 3 on
	{ 10 + 3 * 3, 0.222 },
	{ 9 + 3 * 7, 1 }, -- slot 7 on
	{ 10 + 3 * 7, 0.125 },
	{ 10 + 3 * 8, 0.61 },
	{ 11 + 3 * 10, 0.42 },
	{ 11 + 3 * 39, 0.777 },
}
for _, e in ipairs (edits) do set (e[1], e[2]) end

-- Every change reads back as set (the skewed ranges snap to their grid; allow for it), and the
-- program's switches that no change touches stay on.
local function holdsChanges ()
	for _, e in ipairs (edits) do
		if math.abs (value (e[1]) - e[2]) > 2e-3 then return false end
	end
	return value (9 + 3 * 8) > 0.5 and value (9 + 3 * 10) > 0.5
end
check (waitFor (holdsChanges, 20), "the changes did not take")

-- Half a second of running engine: anything of the program still on its way would undo a change.
if atOnce then
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	check (waitFor (function () return Session:transport_sample () > rate / 2 end, 60), "the session does not play")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (holdsChanges (), "a change was undone after the program")
end

Session:save_state ("")

local out = assert (io.open (valuesFile, "w"))
for position = 0, 131 do out:write (string.format ("%d %.9g\n", position, value (position))) end
out:close ()
say ("KORVANE_SAVED")

-- Ardour 7.3 can abort in its own teardown; leave before it.
os.exit (0)
