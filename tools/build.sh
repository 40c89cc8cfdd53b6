#!/usr/bin/env bash
# Configures and builds Korvane in Release into build/ (or $KORVANE_BUILD_DIR), with
# $KORVANE_JOBS parallel jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" --parallel "${KORVANE_JOBS:-$(nproc)}"
