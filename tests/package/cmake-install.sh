#!/usr/bin/env bash
# `cmake --install` puts the built bundle, whole and unchanged, in <prefix>/lib/vst3/Quarn.vst3 and
# nothing else anywhere, and an independent host's scanner finds the plug-in there.
# Usage: cmake-install.sh CMAKE BUILD_DIR BUNDLE
set -euo pipefail

cmake=$1 build=$2 bundle=$3
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix/usr/local" > /dev/null

installed=$(cd "$prefix" && find . -type f | sort)
expected=$(cd "$bundle/.." && find Quarn.vst3 -type f | sed 's|^|./usr/local/lib/vst3/|' | sort)
echo "installed:"
echo "$installed"
[ "$installed" = "$expected" ] || { echo "expected exactly:"; echo "$expected"; exit 1; }

diff -r "$bundle" "$prefix/usr/local/lib/vst3/Quarn.vst3"
"$here/../scanner/ardour-scan.sh" "$prefix/usr/local/lib/vst3/Quarn.vst3" > /dev/null
echo "ok"
