#!/usr/bin/env bash
# A preset saved to a real host's own preset list (headless Ardour 7.3) loads back without
# hanging the host, with its values.
# Usage: run_ardour_preset_test.sh <Korvane.vst3 bundle> <output dir>
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bundle="$(realpath -m "${1:?bundle path}")"
out="$(realpath -m "${2:?output dir}")"
source "$here/ardour_session_env.sh"

# A hang shows as a log that stops after KORVANE_LOADING_PRESET; a run takes seconds otherwise.
export KORVANE_ARDOUR_TIMEOUT=120
if ! run_session_script "$here/preset_load.lua" "$out/preset.log" KORVANE_PRESET_OK \
        'rm -rf "$out/session" "$out/home/.vst3"'; then
    echo "FAIL: Ardour did not load the preset back from its list"
    exit 1
fi
cat "$out/preset.log"
