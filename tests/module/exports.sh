#!/usr/bin/env bash
# The module exports the VST3 entry points and nothing else of ours.
set -euo pipefail

module=$(find "$1/Contents" -name '*.so' | head -n 1)
exported=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit "

echo "exported: $exported"
[ "$exported" = "$expected" ] || { echo "expected only: $expected"; exit 1; }
