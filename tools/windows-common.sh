# Sourced by tools/build-windows.sh and tools/test-windows.sh: the folders of the Windows lane and
# its timed phases.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_build="${KORVANE_BUILD_DIR:-$root/build}"
jobs="${KORVANE_JOBS:-$(nproc)}"

# phase <name> <command...>: runs one step in a subshell that stops at its first failing command,
# prints how long it took and returns its status.
phase() {
    local name="$1" start=$SECONDS status
    shift
    echo "=== $name"
    set +e
    (set -e; "$@")
    status=$?
    set -e
    echo "=== $name: $((SECONDS - start)) s"
    return "$status"
}
