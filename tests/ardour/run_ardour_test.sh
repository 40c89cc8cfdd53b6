#!/usr/bin/env bash
# Renders a note through the built Korvane VST3 in a real host (headless Ardour 7) and checks the
# exported WAV's pitch and level.
# Usage: run_ardour_test.sh <Korvane.vst3 bundle> <output dir>
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bundle="$(realpath -m "${1:?bundle path}")"
out="$(realpath -m "${2:?output dir}")"

for tool in ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL: $tool is missing (tools/install-deps.sh --with-host installs it)"
        exit 1
    fi
done
[[ -d "$bundle" ]] || { echo "FAIL: no bundle at $bundle"; exit 1; }

# Ardour keeps its plug-in cache, scripts and export presets under HOME: give it a scratch one,
# and a plug-in path that holds only this bundle.
rm -rf "$out"
mkdir -p "$out/home/.config/ardour7/scripts" "$out/home/.config/ardour7/export" "$out/vst3" "$out/export"
ln -s "$bundle" "$out/vst3/Korvane.vst3"
cp "$here/korvane_test_note.lua" "$out/home/.config/ardour7/scripts/"
cp "$here/korvane_test.format" "$here/korvane_test.preset" "$out/home/.config/ardour7/export/"
export HOME="$out/home" VST3_PATH="$out/vst3"
export KORVANE_SESSION_DIR="$out/session" KORVANE_EXPORT_DIR="$out/export"

# Ardour does not scan VST3 plug-ins by itself; its scanner fills the cache it reads.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$out/vst3/Korvane.vst3" \
    > "$out/scan.log" 2>&1 || { cat "$out/scan.log"; echo "FAIL: the VST3 scan failed"; exit 1; }

# The session script leaves with os.exit; its status is not trusted, its marker and file are.
# Ardour 7.3 now and then aborts in its own code around a session's start or teardown, so a run
# that exported nothing is tried again, up to three times in all.
wav="$out/export/korvane.wav"
for attempt in 1 2 3; do
    rm -rf "$out/session" "$out/export"
    mkdir -p "$out/export"
    timeout 300 ardour7-lua "$here/render_note.lua" < /dev/null > "$out/ardour.log" 2>&1 || true
    if grep -q "KORVANE_EXPORT_OK" "$out/ardour.log" && [[ -s "$wav" ]]; then
        break
    fi
    echo "Ardour attempt $attempt exported nothing:"
    tail -n 20 "$out/ardour.log"
done
cat "$out/ardour.log"
if ! grep -q "KORVANE_EXPORT_OK" "$out/ardour.log" || [[ ! -s "$wav" ]]; then
    echo "FAIL: Ardour did not export the session"
    exit 1
fi

# The same note, velocity and times as korvane_test_note.lua; the window starts one second after
# the note, when the pitch sweep (24 semitones, 60 ms time constant) is below 2e-6 semitones.
python3 "$here/check_tone.py" "$wav" --note 57 --velocity 100 --note-on 0.1 --from 1.1 --to 1.8
