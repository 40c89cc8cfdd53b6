# Sourced by the Ardour tests: checks the tools, and gives Ardour a scratch HOME, a plug-in path
# that holds only the bundle, and its VST3 cache for it.
# Expects: bundle (the Korvane.vst3 folder), out (a scratch output folder), here (tests/ardour).

for tool in ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL: $tool is missing (tools/install-deps.sh --with-host installs it)"
        exit 1
    fi
done
[[ -d "$bundle" ]] || { echo "FAIL: no bundle at $bundle"; exit 1; }

# Ardour keeps its plug-in cache, scripts and export presets under HOME.
rm -rf "$out"
mkdir -p "$out/home/.config/ardour7/scripts" "$out/home/.config/ardour7/export" "$out/vst3" "$out/export"
ln -s "$bundle" "$out/vst3/Korvane.vst3"
cp "$here/korvane_test_note.lua" "$out/home/.config/ardour7/scripts/"
cp "$here/korvane_test.format" "$here/korvane_test.preset" "$out/home/.config/ardour7/export/"
export HOME="$out/home" VST3_PATH="$out/vst3"
export KORVANE_SESSION_DIR="$out/session" KORVANE_EXPORT_DIR="$out/export"
export KORVANE_SESSION_HELPERS="$here/session_helpers.lua"

# Ardour does not scan VST3 plug-ins by itself; its scanner fills the cache it reads.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$out/vst3/Korvane.vst3" \
    > "$out/scan.log" 2>&1 || { cat "$out/scan.log"; echo "FAIL: the VST3 scan failed"; exit 1; }

# Runs one Lua session script until its log shows the marker; Ardour 7.3 now and then aborts in
# its own code around a session's start or teardown, so a run without the marker is tried again,
# up to three times in all. The script's exit status is not trusted, its marker is. Each attempt
# may take KORVANE_ARDOUR_TIMEOUT seconds (300 unless set).
# Usage: run_session_script <script> <log> <marker> [command to run before each attempt]
run_session_script() {
    local script="$1" log="$2" marker="$3" before="${4:-true}"
    for attempt in 1 2 3; do
        eval "$before"
        timeout "${KORVANE_ARDOUR_TIMEOUT:-300}" ardour7-lua "$script" < /dev/null > "$log" 2>&1 || true
        grep -q "$marker" "$log" && return 0
        grep -q "KORVANE_ERROR\|KORVANE_MISMATCH" "$log" && break
        echo "Ardour attempt $attempt did not finish $(basename "$script"):"
        tail -n 20 "$log"
    done
    cat "$log"
    return 1
}
