#!/usr/bin/env bash
# The Debian package: exactly the bundles as built (VST3 and LV2), its copyright file, changelog and
# lintian overrides; control fields with the dependencies dpkg-shlibdeps finds in the packaged
# modules; and no lintian error or warning.
# Usage: deb-contents.sh DIST BUNDLE VERSION LV2_BUNDLE
set -euo pipefail

dist=$1 bundle=$2 version=$3 lv2_bundle=$4
deb=$dist/quarn-vst3_${version}_amd64.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

listed=$(dpkg-deb --contents "$deb" | awk '$6 !~ /\/$/ { print $2, $6 }' | sort)
expected=$( (cd "$bundle/.." && find Quarn.vst3 -type f | sed 's|^|./usr/lib/vst3/|'
             cd "$lv2_bundle/.." && find Quarn.lv2 -type f | sed 's|^|./usr/lib/lv2/|'
             printf '%s\n' ./usr/share/doc/quarn-vst3/copyright ./usr/share/doc/quarn-vst3/changelog.gz \
                           ./usr/share/lintian/overrides/quarn-vst3) | sed 's|^|root/root |' | sort)
echo "files: $listed"
[ "$listed" = "$expected" ] || fail "expected exactly: $expected"

dpkg-deb --extract "$deb" "$work/root"
diff -r "$bundle" "$work/root/usr/lib/vst3/Quarn.vst3" || fail "the packaged bundle is not the built one"
diff -r "$lv2_bundle" "$work/root/usr/lib/lv2/Quarn.lv2" || fail "the packaged LV2 bundle is not the built one"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quarn-vst3 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] && [ "$(field Section)" = sound ] || fail "no description or section"

mkdir -p "$work/shlibs/debian"
printf 'Source: quarn\n\nPackage: quarn-vst3\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$work/root/usr/lib/vst3/Quarn.vst3/Contents/x86_64-linux/Quarn.so" \
               -e"$work/root/usr/lib/lv2/Quarn.lv2/libQuarn.so" | sed -n 's/^shlibs:Depends=//p')
echo "Depends: $(field Depends)"
[ "$(field Depends)" = "$computed" ] || fail "dpkg-shlibdeps computes: $computed"
for package in libc6 libstdc++6 libgcc-s1 libfreetype6; do
    grep -q "\b$package\b" <<< "$computed" || fail "no dependency on $package"
done
! grep -qE "libpng|libjpeg|zlib" <<< "$computed" || fail "depends on an image or compression library"

# Errors and warnings fail; the informational tags left are listed in the output.
lintian --fail-on error,warning "$deb" 2>&1 | tee "$work/lintian"
! grep -qE "^[EW]:" "$work/lintian" || fail "lintian reports errors or warnings"
echo "ok"
