#!/usr/bin/env bash
# The Windows module imports only system DLLs: none of the runtime DLLs the MinGW toolchain ships,
# so the bundle runs without anything copied beside it. The same for a program (quarn-render.exe).
# Usage: windows-imports.sh BUNDLE|PROGRAM
set -euo pipefail

module=$([ -d "$1" ] && find "$1/Contents/x86_64-win" -name '*.vst3' | head -n 1 || echo "$1")
imported=$(x86_64-w64-mingw32-objdump -p "$module" | awk '/DLL Name:/ { print tolower($3) }' | sort)
toolchain=$(find /usr/x86_64-w64-mingw32 /usr/lib/gcc/x86_64-w64-mingw32 -iname '*.dll' -printf '%f\n' \
                | tr '[:upper:]' '[:lower:]' | sort -u)

echo "imported:" $imported
shipped=$(comm -12 <(echo "$imported") <(echo "$toolchain"))
[ -z "$shipped" ] || { echo "imports toolchain DLLs:" $shipped; exit 1; }
[ -n "$imported" ] || { echo "no imports found"; exit 1; }
echo "ok"
