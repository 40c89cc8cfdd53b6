#!/usr/bin/env bash
# Renders a note through the built Korvane VST3 in a real host (headless Ardour 7) and checks the
# exported WAV's pitch and level.
# Usage: run_ardour_test.sh <Korvane.vst3 bundle> <output dir>
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bundle="$(realpath -m "${1:?bundle path}")"
out="$(realpath -m "${2:?output dir}")"
source "$here/ardour_session_env.sh"

wav="$out/export/korvane.wav"
run_session_script "$here/render_note.lua" "$out/ardour.log" KORVANE_EXPORT_OK \
    'rm -rf "$out/session" "$out/export"; mkdir -p "$out/export"' || true
cat "$out/ardour.log"
if ! grep -q "KORVANE_EXPORT_OK" "$out/ardour.log" || [[ ! -s "$wav" ]]; then
    echo "FAIL: Ardour did not export the session"
    exit 1
fi

# The same note, velocity and times as korvane_test_note.lua; the window starts one second after
# the note, when the pitch sweep (24 semitones, 60 ms time constant) is below 2e-6 semitones.
python3 "$here/check_tone.py" "$wav" --note 57 --velocity 100 --note-on 0.1 --from 1.1 --to 1.8
