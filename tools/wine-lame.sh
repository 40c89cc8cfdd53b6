#!/bin/sh
# Runs the build machine's lame for a Windows program under Wine, as `start /unix wine-lame.sh
# <lame options> <input> <output>`: the file arguments arrive as Windows paths and are turned back
# into this machine's. Wine's `start /wait` does not wait for a Unix program, so the output file
# appears only when complete (written under another name, then renamed) for the caller to wait for.
PATH="/usr/local/bin:/usr/bin:/bin" # Wine hands over its own Windows PATH
for arg; do
    shift
    case "$arg" in
        [A-Za-z]:\\*) set -- "$@" "$(winepath -u "$arg" 2>/dev/null)" ;;
        *) set -- "$@" "$arg" ;;
    esac
done
output="$(eval echo "\${$#}")"
count=$#
index=0
for arg; do
    shift
    index=$((index + 1))
    if [ "$index" -eq "$count" ]; then set -- "$@" "$output.partial"; else set -- "$@" "$arg"; fi
done
lame "$@" && mv "$output.partial" "$output"
