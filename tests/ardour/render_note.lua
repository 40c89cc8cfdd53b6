-- Headless Ardour session: a MIDI track with Korvane, fed by the test-note script, exported to WAV.
-- Reads KORVANE_SESSION_DIR and KORVANE_EXPORT_DIR from the environment; prints KORVANE_EXPORT_OK
-- once the export has been written.

dofile (assert (os.getenv ("KORVANE_SESSION_HELPERS"), "KORVANE_SESSION_HELPERS not set"))

local sessionDir = assert (os.getenv ("KORVANE_SESSION_DIR"), "KORVANE_SESSION_DIR not set")
local exportDir = assert (os.getenv ("KORVANE_EXPORT_DIR"), "KORVANE_EXPORT_DIR not set")
local rate = 48000
local seconds = 2

local track, instrument = newKorvaneSession (sessionDir, rate)

local noteSource = ARDOUR.LuaAPI.new_luaproc (Session, "Korvane Test Note")
check (not noteSource:isnil (), "the test-note script is not installed")
check (track:add_processor_by_index (noteSource, 0, nil, true) == 0, "cannot insert the test-note script")

-- Full sustain, so that the note holds a steady level that the checker can measure.
local plugin = instrument:to_insert ():plugin (0)
local sustain = -1
for n = 0, plugin:parameter_count () - 1 do
	local index, result = plugin:nth_parameter (n, true)
	if result[2] and plugin:parameter_label (index) == "Sustain" then sustain = n end
end
check (sustain >= 0, "Korvane shows no Sustain parameter")
check (ARDOUR.LuaAPI.set_processor_param (instrument, sustain, 1.0), "cannot set Sustain")
say ("KORVANE_PARAMETERS " .. plugin:parameter_count ())

Session:save_state ("")

local export = Session:simple_export ()
check (export:set_preset ("6b0f1d52-7a43-4c1e-9d0e-4b6f72616e66"), "the export preset is not installed")
export:set_name ("korvane")
export:set_folder (exportDir)
export:set_range (0, seconds * rate)
check (export:check_outputs (), "the session has nothing to export")
check (export:run_export (), "the export failed")
say ("KORVANE_EXPORT_OK")

-- Ardour 7.3 can abort in its own teardown after a good export; leave before it.
os.exit (0)
