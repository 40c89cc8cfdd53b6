#!/usr/bin/env bash
# Builds Korvane with clang under the sanitizers and runs the suites there:
#   address  AddressSanitizer + UndefinedBehaviorSanitizer: engine, processor and hosted suites and
#            the fuzz regression cases; the same build holds the fuzz targets (tools/fuzz.sh)
#   thread   ThreadSanitizer: the processor and hosted suites, where the plug-in runs on more
#            than one thread (test threads, the host's and the plug-in's message threads); the
#            engine's suite is single-threaded
# Usage: tools/sanitize.sh [address] [thread]   (both when none is named)
# Builds into build-asan/ and build-tsan/ (or $KORVANE_SANITIZE_BUILD_ROOT/build-*). Any report
# fails the test it came from; tools/sanitizers/*.supp hold the suppressions (third-party only).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/sanitizers/environment.sh"
lanes=("$@")
[[ ${#lanes[@]} -eq 0 ]] && lanes=(address thread)
jobs="${KORVANE_JOBS:-$(nproc)}"

"$root/tools/install-deps.sh" --with-clang

for lane in "${lanes[@]}"; do
    case "$lane" in
        # The fuzzing build is the AddressSanitizer build with coverage added, so one build serves both.
        address) build="${KORVANE_SANITIZE_BUILD_ROOT:-$root}/build-asan"; options=(-DKORVANE_FUZZ=ON)
                 select=(); targets=() ;;
        # Only the suites this lane runs are built: on a small machine each build counts.
        thread)  build="${KORVANE_SANITIZE_BUILD_ROOT:-$root}/build-tsan"; options=(-DKORVANE_SANITIZE=thread)
                 select=(-L "clone|processor|host"); targets=(--target korvane_clone_tests korvane_processor_tests korvane_host_tests korvane_vst3host_tests) ;;
        *) echo "unknown lane $lane (address or thread)" >&2; exit 2 ;;
    esac

    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${options[@]}"
    cmake --build "$build" --parallel "$jobs" "${targets[@]}"

    echo "== $lane sanitizer: running tests"
    (cd "$build" && xvfb-run -a -s "-screen 0 1920x1200x24" \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 "${select[@]}")
done
