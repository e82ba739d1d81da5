#!/usr/bin/env bash
# The preset bank's generator, run again on the same bundle and table, writes the same bytes as
# the build did.
# Usage: same-bytes.sh PRESET_BANK BUNDLE TABLE PRESETS_DIR
set -euo pipefail

generator=$1 bundle=$2 table=$3 presets=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$generator" "$bundle" "$table" "$work/presets"
diff -r "$presets" "$work/presets"
echo "ok: $(ls "$presets" | wc -l) presets, the same bytes"
