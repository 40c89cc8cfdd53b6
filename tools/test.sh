#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test (unit, editor, hosted plug-in, Ardour).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
"$root/tools/install-deps.sh" --with-host
"$root/tools/build.sh"
cd "$build"
# Editor tests and the hosted editor need an X display; a virtual one serves.
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 900
