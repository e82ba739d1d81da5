#!/usr/bin/env bash
# The module exports the entry points of its format (VST3, or LV2 for a bundle with a manifest.ttl)
# and nothing else of ours.
set -euo pipefail

if [ -d "$1/Contents/x86_64-win" ]; then
    module=$(find "$1/Contents/x86_64-win" -name '*.vst3' | head -n 1)
    exported=$(x86_64-w64-mingw32-objdump -p "$module" \
                   | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
                   | awk '/^\t\[/ { print $NF }' | sort | tr '\n' ' ')
    expected="ExitDll GetPluginFactory InitDll "
elif [ -f "$1/manifest.ttl" ]; then
    module=$(find "$1" -name '*.so' | head -n 1)
    exported=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort | tr '\n' ' ')
    expected="lv2_descriptor lv2ui_descriptor "
else
    module=$(find "$1/Contents" -name '*.so' | head -n 1)
    exported=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort | tr '\n' ' ')
    expected="GetPluginFactory ModuleEntry ModuleExit "
fi

echo "exported: $exported"
[ "$exported" = "$expected" ] || { echo "expected only: $expected"; exit 1; }
