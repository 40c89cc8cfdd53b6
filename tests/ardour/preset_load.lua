-- Headless Ardour session: a preset saved to Ardour's own preset list and loaded back from it.
-- Ardour 7.3 loads such a preset by restoring the plug-in's state while holding a lock that its
-- restartComponent handler takes too, so a plug-in that calls restartComponent inside
-- setComponentState hangs it. Prints KORVANE_PRESET_OK when the preset's values are back.

dofile (assert (os.getenv ("KORVANE_SESSION_HELPERS"), "KORVANE_SESSION_HELPERS not set"))

local sessionDir = assert (os.getenv ("KORVANE_SESSION_DIR"), "KORVANE_SESSION_DIR not set")

local _, instrument = newKorvaneSession (sessionDir, 48000)
local plugin = instrument:to_insert ():plugin (0)
local controls = korvaneControls (plugin)

local function value (position) return ARDOUR.LuaAPI.get_processor_param (instrument, controls[position + 1]) end
local function set (position, v)
	check (ARDOUR.LuaAPI.set_processor_param (instrument, controls[position + 1], v), "cannot set parameter " .. position)
end

-- Positions from 0: tune, decay, slot 5's switch and knob a, tone (normalised values).
local saved = { { 0, 0.75 }, { 6, 0.8 }, { 9 + 3 * 5, 1 }, { 10 + 3 * 5, 0.4 }, { 129, 0.3 } }
for _, e in ipairs (saved) do set (e[1], e[2]) end

local function holds (values)
	for _, e in ipairs (values) do
		if math.abs (value (e[1]) - e[2]) > 2e-3 then return false end
	end
	return true
end

-- Ardour hands a change to the plug-in with its next processed block: blocks run before each
-- step that reads the plug-in's state.
local rate = Session:nominal_sample_rate ()
local function runBlocks ()
	local from = Session:transport_sample ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	check (waitFor (function () return Session:transport_sample () > from + rate / 4 end, 60), "the session does not play")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (waitFor (function () return not Session:transport_rolling () end, 60), "the session does not stop")
end

check (waitFor (function () return holds (saved) end, 20), "the values to save did not take")
runBlocks ()

local record = plugin:save_preset ("Korvane Test Preset")
check (record and record.valid, "Ardour cannot save a preset")

-- Other values, then the preset again from Ardour's list.
local other = { { 0, 0.25 }, { 6, 0.1 }, { 9 + 3 * 5, 0 }, { 10 + 3 * 5, 0.9 }, { 129, 0.9 } }
for _, e in ipairs (other) do set (e[1], e[2]) end
check (waitFor (function () return holds (other) end, 20), "the other values did not take")
runBlocks ()

local preset = plugin:preset_by_label ("Korvane Test Preset")
check (preset and preset.valid, "Ardour does not list the saved preset")
say ("KORVANE_LOADING_PRESET")
check (plugin:load_preset (preset), "Ardour cannot load the saved preset")
say ("KORVANE_PRESET_LOADED")

if not waitFor (function () return holds (saved) end, 20) then
	for _, e in ipairs (saved) do
		say (string.format ("KORVANE_MISMATCH parameter %d: saved %.4f, loaded %.4f", e[1], e[2], value (e[1])))
	end
	check (false, "the preset's values did not come back")
end
say ("KORVANE_PRESET_OK")

os.exit (0)
