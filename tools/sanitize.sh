#!/usr/bin/env bash
# Builds Korvane with clang under the sanitizers and runs the suites there:
#   address  AddressSanitizer + UndefinedBehaviorSanitizer: engine, processor and hosted suites
#   thread   ThreadSanitizer: the tests that run the plug-in from more than one thread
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
        address) build="${KORVANE_SANITIZE_BUILD_ROOT:-$root}/build-asan"
                 # Every test the build has: engine, processor, hosted suites and the fuzz regressions.
                 select=() ;;
        thread)  build="${KORVANE_SANITIZE_BUILD_ROOT:-$root}/build-tsan"
                 # Tests that call the plug-in from a second thread: they carry "Thread" in their name.
                 select=(-R "Thread") ;;
        *) echo "unknown lane $lane (address or thread)" >&2; exit 2 ;;
    esac

    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_SANITIZE="$lane"
    cmake --build "$build" --parallel "$jobs"

    echo "== $lane sanitizer: running tests"
    (cd "$build" && xvfb-run -a -s "-screen 0 1920x1200x24" \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 "${select[@]}")
done
