-- Ardour DSP script: emits one test note on the timeline for the headless Korvane render test.
ardour {
	["type"]    = "dsp",
	name        = "Korvane Test Note",
	category    = "Utility",
	license     = "MIT",
	author      = "Pellucor",
	description = [[Plays one note at a fixed place on the timeline while the transport rolls, so that a
headless session renders the same note on every run.]]
}

-- What the test expects to hear; run_ardour_test.sh checks the export against the same numbers.
local note = 57          -- 220 Hz
local velocity = 100
local onSeconds = 0.1
local offSeconds = 1.9

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
	if not Session:transport_rolling () then return end

	local rate = Session:nominal_sample_rate ()
	local from = Session:transport_sample ()
	local count = 1

	-- Sends an event when its timeline position falls inside this cycle (times are 1-based).
	local function send (seconds, data)
		local at = math.floor (seconds * rate)
		if at >= from and at < from + n_samples then
			midiout[count] = { time = at - from + 1, data = data }
			count = count + 1
		end
	end

	send (onSeconds, { 0x90, note, velocity })
	send (offSeconds, { 0x80, note, 0 })
end
