#!/usr/bin/env bash
# The Windows module's only resource is a manifest requesting "asInvoker"; it has no version resource.
set -euo pipefail

module=$(find "$1/Contents/x86_64-win" -name '*.vst3' | head -n 1)
resources=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$module")
echo "$resources"

types=$(grep -o '^/\* Type: [0-9A-Za-z_]*' <<< "$resources" | awk '{ print $3 }' | tr '\n' ' ')
[ "$types" = "24 " ] || { echo "resource types: $types; expected only 24 (RT_MANIFEST)"; exit 1; }

grep -qF 'requestedExecutionLevel level=""asInvoker""' <<< "$resources" \
    || { echo "the manifest does not request asInvoker"; exit 1; }
echo "ok"
