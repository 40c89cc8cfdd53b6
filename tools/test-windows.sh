#!/usr/bin/env bash
# The Windows lane: cross-builds (tools/build-windows.sh), then runs the Windows test suites under
# Wine, compares the Windows bundle's sound with the Linux bundle's, and photographs the editor in
# a hosted window. Runs after tools/test.sh, whose Linux build it compares against.
#
# Usage: tools/test-windows.sh
#   Output: build-windows/test-output/ (renders, logs, korvane-editor-windows.png).
source "$(dirname "$0")/windows-common.sh"
out="$build/test-output"

total=$SECONDS
"$root/tools/build-windows.sh"
mkdir -p "$out"

# Wine keeps its prefix in the build tree; no Gecko or Mono prompts, no debug chatter.
export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# One virtual display for every window the tests open (Wine draws through X).
xvfb_pid=""
stop_services() {
    wineserver -k 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_services EXIT
start_display() {
    local fd_file="$out/xvfb-display"
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$fd_file" 2> "$out/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s "$fd_file" ]] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$fd_file")"
    echo "Xvfb on $DISPLAY"
}

# Wine's own services must be running before ctest starts: started by a test they would inherit
# ctest's output pipe, and test discovery would wait for it to close.
start_wine() {
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wine cmd /c exit < /dev/null > "$out/wine-start.log" 2>&1
}

run_suites() {
    # The clone test encodes an MP3 with the build machine's lame, reached through Wine.
    export KORVANE_MP3_ENCODER="start /wait /unix $root/tools/wine-lame.sh"
    # A process per test suite, not per test: a Windows process takes about a second to start.
    python3 "$root/tools/run-grouped-tests.py" --build "$build" --jobs "$jobs" --labels 'engine|clone|processor|editor|host'
}

compare_sound() {
    python3 "$root/tools/compare-platforms.py" --jobs "$jobs" \
        --linux-render "$linux_build/tools/render/korvane_render" \
        --linux-bundle "$linux_build/plugin/Korvane_artefacts/Release/VST3/Korvane.vst3" \
        --windows-render "$build/tools/render/korvane_render.exe" \
        --windows-bundle "$build/plugin/Korvane_artefacts/Release/VST3/Korvane.vst3" \
        --out "$out/same-sound"
}

# One render of the demo pattern with every module on, on each platform: the real-time factor.
time_render() {
    local label="$1" start end
    shift
    start=$(date +%s.%N)
    "$@" > "$out/timing.log" 2>&1
    end=$(date +%s.%N)
    sed -n 's/.*(\([0-9]*\) samples at \([0-9.]*\) Hz.*/\1 \2/p' "$out/timing.log" | awk -v label="$label" -v t="$(echo "$start $end" | awk '{print $2 - $1}')" \
        '{ printf "%s: %.1f s of audio in %.2f s: %.1fx real time\n", label, $1 / $2, t, $1 / $2 / t }'
}
real_time_factor() {
    local settings=()
    for slot in $(seq 0 39); do settings+=(--set "mod${slot}_on=1"); done
    time_render linux "$linux_build/tools/render/korvane_render" "${settings[@]}" "$out/timing-linux.wav"
    time_render "windows (Wine)" wine "$build/tools/render/korvane_render.exe" "${settings[@]}" "$out/timing-windows.wav"
}

# The editor in a hosted window: its size, a host resize of the wrong shape, and a screenshot.
editor_window() {
    local log="$out/editor-window.log"
    wine "$build/tools/editor-window/korvane_editor_window.exe" "$build/plugin/Korvane_artefacts/Release/VST3/Korvane.vst3" 4 \
        < /dev/null > "$log" 2>&1 &
    local pid=$!
    for _ in $(seq 300); do grep -q '^ready' "$log" && break; sleep 0.1; done
    python3 "$root/tools/capture-display.py" "$DISPLAY" "$out/korvane-editor-windows.png" 700 750
    wait "$pid"
    tr -d '\r' < "$log" > "$log.txt" # Windows line ends
    log="$log.txt"
    cat "$log"
    grep -qx 'opened: 700 x 750' "$log" && grep -qx 'asked for 1000 x 900: 840 x 900' "$log" \
        && grep -qx 'ready: 700 x 750' "$log" || { echo "error: the hosted editor window has the wrong size" >&2; return 1; }
}

start_display
phase "Wine services" start_wine
# Every check runs and reports, even after one has failed; the lane fails at the end.
failed=()
check() {
    local status
    set +e # (not `phase ... ||`, which would stop the phase's own commands failing it)
    phase "$@"
    status=$?
    set -e
    [[ $status -eq 0 ]] || failed+=("$1")
}
check "Windows test suites under Wine" run_suites
check "same sound, Linux and Windows" compare_sound
check "real-time factor" real_time_factor
check "editor in a hosted window" editor_window
echo "=== Windows lane: $((SECONDS - total)) s"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "Windows lane failed: ${failed[*]}" >&2
    exit 1
fi
