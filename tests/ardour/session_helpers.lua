-- Helpers of the Ardour session scripts, loaded by each with dofile from the path that
-- ardour_session_env.sh exports as KORVANE_SESSION_HELPERS.

-- Written straight to stdout and flushed: the scripts leave with os.exit right after.
function say (text)
	io.stdout:write (text .. "\n")
	io.stdout:flush ()
end

function check (ok, message)
	if not ok then
		say ("KORVANE_ERROR: " .. message)
		os.exit (1)
	end
end

-- Waits until the condition holds, for at most the given seconds.
function waitFor (condition, seconds)
	for _ = 1, seconds * 100 do
		if condition () then return true end
		ARDOUR.LuaAPI.usleep (10000)
	end
	return condition ()
end

-- A new session at the given rate on the dummy backend, with one MIDI track playing Korvane;
-- returns the track and its instrument.
function newKorvaneSession (sessionDir, rate)
	check (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
	check (create_session (sessionDir, "korvane", rate), "cannot create a session")

	local info = ARDOUR.LuaAPI.new_plugin_info ("Korvane", ARDOUR.PluginType.VST3)
	check (not info:isnil (), "Ardour does not know the Korvane VST3 plug-in")

	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Korvane",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	check (tracks:size () == 1, "cannot create the MIDI track")
	local track = tracks:front ()
	local instrument = track:the_instrument ()
	check (not instrument:isnil () and instrument:display_name () == "Korvane", "the track has no Korvane")
	return track, instrument
end

-- The plug-in's own parameters in its order, as Ardour numbers them (Ardour lists them first;
-- the wrapper's follow).
function korvaneControls (plugin)
	local controls = {}
	for n = 0, plugin:parameter_count () - 1 do
		local _, result = plugin:nth_parameter (n, true)
		if result[2] then controls[#controls + 1] = n end
	end
	check (#controls >= 132, "Korvane shows " .. #controls .. " parameters, not 132")
	return controls
end
