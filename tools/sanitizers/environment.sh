# Settings for the sanitizer and fuzzing builds and their runs; sourced by tools/sanitize.sh and tools/fuzz.sh.
supp="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
# A report ends the process with an error, so the test that caused it fails.
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:external_symbolizer_path=$symbolizer"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:external_symbolizer_path=$symbolizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:external_symbolizer_path=$symbolizer"

# These builds carry debug information, which ccache ties to the build folder by default: with
# paths taken relative to the checkout and the folder left out, a fresh checkout (as CI's is)
# reuses what an earlier one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$supp/../.." && pwd)}"
export CCACHE_NOHASHDIR=true
