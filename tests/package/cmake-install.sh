#!/usr/bin/env bash
# `cmake --install` puts the built bundle, whole and unchanged, in <prefix>/lib/vst3/Quarn.vst3 and
# the factory presets in <prefix>/share/vst3/presets/Osterin/Quarn, and nothing else anywhere, and
# an independent host's scanner finds the plug-in there.
# Usage: cmake-install.sh CMAKE BUILD_DIR BUNDLE PRESETS
set -euo pipefail

cmake=$1 build=$2 bundle=$3 presets=$4
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix/usr/local" > /dev/null

installed=$(cd "$prefix" && find . -type f | sort)
expected=$( (cd "$bundle/.." && find Quarn.vst3 -type f | sed 's|^|./usr/local/lib/vst3/|'
             cd "$presets" && find . -type f | sed 's|^\.|./usr/local/share/vst3/presets/Osterin/Quarn|') | sort)
echo "installed:"
echo "$installed"
[ "$installed" = "$expected" ] || { echo "expected exactly:"; echo "$expected"; exit 1; }

diff -r "$bundle" "$prefix/usr/local/lib/vst3/Quarn.vst3"
diff -r "$presets" "$prefix/usr/local/share/vst3/presets/Osterin/Quarn"
"$here/../scanner/ardour-scan.sh" "$prefix/usr/local/lib/vst3/Quarn.vst3" > /dev/null
echo "ok"
