#!/usr/bin/env bash
# Sets up the machine, builds Korvane, installs the VST3 into ~/.vst3 and renders demos to out/.
#
# Usage: tools/demo.sh [--program N]... [--midi file.mid]
#   Without --program it renders the built-in demo pattern with the default sound and, when the
#   plug-in has factory programs, once more with the first program of each category.
#   --program N (repeatable) renders only the given programs; --midi plays a MIDI file instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
out="$root/out"

programs=()
render_args=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --program) programs+=("${2:?--program needs a number}"); shift 2 ;;
        --midi) render_args+=(--midi "$(realpath "${2:?--midi needs a file}")"); shift 2 ;;
        *) echo "usage: tools/demo.sh [--program N]... [--midi file.mid]" >&2; exit 2 ;;
    esac
done

"$root/tools/install-deps.sh"
"$root/tools/build.sh"

# Install the bundle where Linux hosts look for VST3 plug-ins, and render through that copy.
installed="$HOME/.vst3/Korvane.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -r "$build/plugin/Korvane_artefacts/Release/VST3/Korvane.vst3" "$installed"
echo "Installed $installed"

render="$build/tools/render/korvane_render"
mkdir -p "$out"

# Factory programs: the plug-in lists them as "  N: name" after a "Programs:" line.
program_list="$("$render" --plugin "$installed" --list | sed -n '/^Programs:/,$p' | tail -n +2)"
program_count="$(printf '%s\n' "$program_list" | grep -c ':' || true)"

if [[ ${#programs[@]} -eq 0 ]]; then
    "$render" --plugin "$installed" "${render_args[@]}" "$out/korvane-demo.wav"

    # Ten categories of equal size: the first program of each one.
    if [[ $program_count -ge 10 ]]; then
        step=$((program_count / 10))
        for ((p = 0; p < program_count; p += step)); do programs+=("$p"); done
    elif [[ $program_count -gt 1 ]]; then
        for ((p = 0; p < program_count; ++p)); do programs+=("$p"); done
    fi
fi

for p in "${programs[@]}"; do
    name="$(printf '%s\n' "$program_list" | sed -n "s/^ *$p: //p" | head -n 1)"
    slug="$(printf '%s' "${name:-program}" | tr -cs 'A-Za-z0-9' '-' | sed 's/^-*//; s/-*$//' | tr 'A-Z' 'a-z')"
    "$render" --plugin "$installed" --program "$p" "${render_args[@]}" \
        "$out/korvane-program-$(printf '%03d' "$p")-${slug:-program}.wav"
done

echo "Demos are in $out"
