#!/usr/bin/env bash
# A session saved in a real host (headless Ardour 7) after choosing a factory program and changing
# parameters reopens with the changes. Ardour keeps the program it chose ("last-preset-uri") and
# chooses it again on reopening, before it restores the plug-in's saved state.
# Usage: run_ardour_program_test.sh <Korvane.vst3 bundle> <output dir>
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bundle="$(realpath -m "${1:?bundle path}")"
out="$(realpath -m "${2:?output dir}")"
source "$here/ardour_session_env.sh"
export KORVANE_VALUES_FILE="$out/saved-values.txt"

if ! run_session_script "$here/program_session_save.lua" "$out/save.log" KORVANE_SAVED \
        'rm -rf "$out/session" "$KORVANE_VALUES_FILE"'; then
    echo "FAIL: Ardour did not save the session"
    exit 1
fi
cat "$out/save.log"

session="$out/session/korvane.ardour"
if ! grep -q 'last-preset-uri="VST3-P:' "$session"; then
    echo "FAIL: the saved session does not name the chosen program (last-preset-uri)"
    exit 1
fi

if ! run_session_script "$here/program_session_reopen.lua" "$out/reopen.log" KORVANE_ROUND_TRIP_OK; then
    echo "FAIL: the reopened session lost parameter values"
    exit 1
fi
cat "$out/reopen.log"
