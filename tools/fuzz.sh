#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time over its committed seed corpus, several at once.
# Usage: tools/fuzz.sh [target...]   (all seven when none is named: state preset clone_wav
#        clone_aiff clone_flac clone_ogg clone_mp3)
#   KORVANE_FUZZ_SECONDS  time per target (default 60)
#   KORVANE_FUZZ_JOBS     targets run at once (default: the number of cores)
#   KORVANE_FUZZ_TIMEOUT  seconds one input may take (default 6: the clone budget lets a picked
#                         file cost up to about 400 ms in a Release build, and this build runs
#                         about seven times slower; more on a machine busy with other work, where
#                         a slow moment is not a hang)
#   --seeds               only rebuild the seed corpora in tests/fuzz/corpus (needs lame)
# Builds into build-asan/ (the AddressSanitizer build, shared with tools/sanitize.sh). An input
# that crashes, hangs past the timeout, allocates over 64 MB or fails a target's checks is copied to
# tests/fuzz/regressions/<target>/, where the ordinary ctest replays it; commit it with the fix.
# clone_ogg mutates its inputs page-aware (tests/fuzz/OggPageMutator.cpp): packets, headers
# included, and page fields change and the page checksums are made right, so inputs reach the
# Vorbis decoder instead of stopping at a checksum.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/sanitizers/environment.sh"
build="${KORVANE_SANITIZE_BUILD_ROOT:-$root}/build-asan"
seconds="${KORVANE_FUZZ_SECONDS:-60}"
jobs="${KORVANE_FUZZ_JOBS:-$(nproc)}"
all_targets=(state preset clone_wav clone_aiff clone_flac clone_ogg clone_mp3)

"$root/tools/install-deps.sh" --with-clang

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "${KORVANE_JOBS:-$(nproc)}" --target korvane_fuzz_all

if [[ "${1:-}" == "--seeds" ]]; then
    exec "$build/tests/fuzz/korvane_fuzz_seeds" "$root/tests/fuzz/corpus"
fi

targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=("${all_targets[@]}")
work="$build/fuzz-work"
rm -rf "$work"

run_target() {
    local target="$1" dir="$work/$1" options=()
    mkdir -p "$dir/corpus" "$dir/artifacts"
    [[ "$target" == state || "$target" == preset ]] && options+=(-dict="$root/tests/fuzz/xml.dict")
    # New inputs go to the scratch corpus (first folder); the committed seeds stay as they are.
    # Per-input leak checks run every input twice: leaks are left to the sanitizer test lane.
    local rc=0
    "$build/tests/fuzz/korvane_fuzz_$target" "${options[@]}" \
        -max_total_time="$seconds" -timeout="${KORVANE_FUZZ_TIMEOUT:-6}" -malloc_limit_mb=64 -rss_limit_mb=3072 \
        -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        "$dir/corpus" "$root/tests/fuzz/corpus/$target" >"$dir/log" 2>&1 || rc=$?
    echo "$rc" >"$dir/rc"
}

# A bounded number of targets at once; each fuzzer uses one core.
pids=()
for target in "${targets[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
    run_target "$target" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

failed=0
for target in "${targets[@]}"; do
    dir="$work/$target"
    runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || echo "?")
    rate=$(grep -a -o 'stat::average_exec_per_sec: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || echo "?")
    found=("$dir"/artifacts/*)
    if [[ -e "${found[0]}" ]]; then
        failed=1
        mkdir -p "$root/tests/fuzz/regressions/$target"
        cp "${found[@]}" "$root/tests/fuzz/regressions/$target/"
        echo "fuzz $target: FAILED after $runs inputs; kept in tests/fuzz/regressions/$target/: $(cd "$dir/artifacts" && echo *)"
        grep -a -m1 -B2 -A25 -E "ERROR|check failed|SUMMARY|deadly signal|timeout" "$dir/log" | head -60 || true
    elif [[ "$(cat "$dir/rc")" != 0 ]]; then
        failed=1
        echo "fuzz $target: FAILED (exit code $(cat "$dir/rc")) without an input to keep"
        tail -40 "$dir/log"
    else
        echo "fuzz $target: ok, $runs inputs in ${seconds} s ($rate per second)"
    fi
done
exit $failed
