#!/usr/bin/env bash
# `cmake --install` puts the built bundle, whole and unchanged, in <prefix>/lib/vst3/Quarn.vst3,
# the factory presets in <prefix>/share/vst3/presets/Osterin/Quarn and the LV2 bundle, if built, in
# <prefix>/lib/lv2/Quarn.lv2, and nothing else anywhere; an independent host finds each plug-in
# there.
# Usage: cmake-install.sh CMAKE BUILD_DIR BUNDLE PRESETS [LV2_BUNDLE]
set -euo pipefail

cmake=$1 build=$2 bundle=$3 presets=$4 lv2Bundle=${5:-}
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix/usr/local" > /dev/null

installed=$(cd "$prefix" && find . -type f | sort)
expected=$( (cd "$bundle/.." && find Quarn.vst3 -type f | sed 's|^|./usr/local/lib/vst3/|'
             cd "$presets" && find . -type f | sed 's|^\.|./usr/local/share/vst3/presets/Osterin/Quarn|'
             [ -z "$lv2Bundle" ] || { cd "$lv2Bundle/.." && find Quarn.lv2 -type f | sed 's|^|./usr/local/lib/lv2/|'; }) | sort)
echo "installed:"
echo "$installed"
[ "$installed" = "$expected" ] || { echo "expected exactly:"; echo "$expected"; exit 1; }

diff -r "$bundle" "$prefix/usr/local/lib/vst3/Quarn.vst3"
diff -r "$presets" "$prefix/usr/local/share/vst3/presets/Osterin/Quarn"
"$here/../scanner/ardour-scan.sh" "$prefix/usr/local/lib/vst3/Quarn.vst3" > /dev/null

if [ -n "$lv2Bundle" ]; then
    diff -r "$lv2Bundle" "$prefix/usr/local/lib/lv2/Quarn.lv2"
    "$here/../lv2/ardour-lv2.sh" "$prefix/usr/local/lib/lv2/Quarn.lv2" > /dev/null
fi
echo "ok"
