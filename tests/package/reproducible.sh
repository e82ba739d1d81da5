#!/usr/bin/env bash
# Making the release again from the same commit and builds gives the same bytes.
# Usage: reproducible.sh SOURCE_DIR DIST
set -euo pipefail

source_dir=$1 dist=$2
again=$(mktemp -d) log=$(mktemp)
trap 'rm -rf "$again" "$log"' EXIT

"$source_dir/scripts/package.sh" "$again" > "$log" 2>&1 || { cat "$log"; exit 1; }

for file in "$dist"/*; do
    cmp "$file" "$again/$(basename "$file")" || { echo "differs: $(basename "$file")"; exit 1; }
done
[ "$(ls "$again")" = "$(ls "$dist")" ] || { echo "other files: $(ls "$again")"; exit 1; }
echo "ok: $(ls "$dist" | tr '\n' ' ')"
