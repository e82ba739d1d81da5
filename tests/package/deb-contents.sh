#!/usr/bin/env bash
# The Debian package: exactly the bundles as built (VST3 and LV2) and the factory presets, its
# copyright file, changelog and lintian overrides; control fields with the dependencies
# dpkg-shlibdeps finds in the packaged modules first (those it cannot see, the libraries the editor
# opens, are checked by deb-runtime-libraries.sh), and the Installed-Size that dpkg-gencontrol would
# count from the package's own file list; and no lintian error or warning.
# The package of the Debian architecture given (amd64, the default, or arm64), with the bundles of
# that machine's build.
# Usage: deb-contents.sh DIST BUNDLE PRESETS LV2_BUNDLE [ARCH]
set -euo pipefail

dist=$1 bundle=$2 presets=$3 lv2_bundle=$4 arch=${5:-amd64}
version=$("$(dirname "$0")/../../scripts/release-version.sh")
deb=$dist/quarn-vst3_${version}_$arch.deb
case "$arch" in
    amd64) folder=x86_64-linux ;;
    arm64) folder=aarch64-linux ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

# The path is the rest of the line from its sixth field on, since preset names hold spaces.
listed=$(dpkg-deb --contents "$deb" | awk '{ path = substr ($0, index ($0, " ./") + 1) } path !~ /\/$/ { print $2, path }' | sort)
expected=$( (cd "$bundle/.." && find Quarn.vst3 -type f | sed 's|^|./usr/lib/vst3/|'
             (cd "$presets" && find . -type f | sed 's|^\.|./usr/share/vst3/presets/Osterin/Quarn|')
             (cd "$lv2_bundle/.." && find Quarn.lv2 -type f | sed 's|^|./usr/lib/lv2/|')
             printf '%s\n' ./usr/share/doc/quarn-vst3/copyright ./usr/share/doc/quarn-vst3/changelog.gz \
                           ./usr/share/lintian/overrides/quarn-vst3) | sed 's|^|root/root |' | sort)
echo "files: $listed"
[ "$listed" = "$expected" ] || fail "expected exactly: $expected"

dpkg-deb --extract "$deb" "$work/root"
diff -r "$bundle" "$work/root/usr/lib/vst3/Quarn.vst3" || fail "the packaged bundle is not the built one"
diff -r "$presets" "$work/root/usr/share/vst3/presets/Osterin/Quarn" || fail "the packaged presets are not the built ones"
diff -r "$lv2_bundle" "$work/root/usr/lib/lv2/Quarn.lv2" || fail "the packaged LV2 bundle is not the built one"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quarn-vst3 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] && [ "$(field Section)" = sound ] || fail "no description or section"

mkdir -p "$work/shlibs/debian"
printf 'Source: quarn\n\nPackage: quarn-vst3\nArchitecture: %s\n' "$arch" > "$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-architecture -a "$arch" -c dpkg-shlibdeps -O -e"$work/root/usr/lib/vst3/Quarn.vst3/Contents/$folder/Quarn.so" \
               -e"$work/root/usr/lib/lv2/Quarn.lv2/libQuarn.so" | sed -n 's/^shlibs:Depends=//p')
echo "Depends: $(field Depends)"
[[ "$(field Depends)" == "$computed, "* ]] || fail "Depends does not begin with what dpkg-shlibdeps computes: $computed"
for package in libc6 libstdc++6 libgcc-s1 libfreetype6; do
    grep -q "\b$package\b" <<< "$computed" || fail "no dependency on $package"
done
! grep -qE "libpng|libjpeg|zlib" <<< "$computed" || fail "depends on an image or compression library"

# 1 KiB for each directory, each file's size rounded up to whole KiB: from the archive's listing,
# so nothing of the file system the package was made on comes into it.
counted=$(dpkg-deb --contents "$deb" | awk '{ total += $1 ~ /^d/ ? 1 : int (($3 + 1023) / 1024) } END { print total }')
echo "Installed-Size: $(field Installed-Size)"
[ "$(field Installed-Size)" = "$counted" ] || fail "the files come to $counted KiB"

# Errors and warnings fail; the informational tags left are listed in the output.
lintian --fail-on error,warning "$deb" 2>&1 | tee "$work/lintian"
! grep -qE "^[EW]:" "$work/lintian" || fail "lintian reports errors or warnings"
echo "ok"
