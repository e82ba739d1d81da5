#!/usr/bin/env bash
# Draws docs/sounds.png, the README's picture of the factory presets: the demo phrase rendered
# through each preset the build wrote (build/presets), in the table's order, as one strip of
# spectrograms. Run after scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tools need no display, and must not use another program's.
export DISPLAY=:-1

render=build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render
picture=build/generators/sounds-picture/quarn-sounds-picture_artefacts/Release/quarn-sounds-picture
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows=()
index=0

while IFS=$'\t' read -r name category character _; do
    index=$((index + 1))
    "$render" demo/demo.mid -o "$work/$index.wav" --bits 32 --preset "build/presets/$name.vstpreset" > /dev/null
    rows+=("$name|$category" "$work/$index.wav")
done < <(tail -n +2 presets/factory.tsv)

"$picture" docs/sounds.png 22 "${rows[@]}"
echo "Wrote docs/sounds.png"
