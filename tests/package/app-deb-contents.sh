#!/usr/bin/env bash
# The standalone app's Debian package: exactly /usr/bin/quarn (the built program, stripped), its
# manual page, desktop entry, hicolor icon, AppStream metainfo, copyright file, changelog and
# lintian overrides; the desktop entry valid for desktop-file-validate and the metainfo for
# appstreamcli (offline), naming each other, the program and the icon as installed; Depends on
# what dpkg-shlibdeps finds in the packaged program and the X11 libraries the framework opens;
# Installed-Size as dpkg-gencontrol counts it; a manual page man formats without a warning; no
# lintian error or warning. The package of the Debian architecture given (amd64, the default, or
# arm64), with that machine's program.
# Usage: app-deb-contents.sh DIST APP [ARCH]
set -euo pipefail

dist=$1 app=$2 arch=${3:-amd64}
version=$("$(dirname "$0")/../../scripts/release-version.sh")
deb=$dist/quarn_${version}_$arch.deb
id=example.osterin.Quarn
case "$arch" in
    amd64) strip=strip ;;
    arm64) strip=aarch64-linux-gnu-strip ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

listed=$(dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ { print $2, $NF }' | sort)
expected=$(printf 'root/root %s\n' ./usr/bin/quarn ./usr/share/man/man1/quarn.1.gz \
               ./usr/share/applications/$id.desktop ./usr/share/icons/hicolor/scalable/apps/$id.svg \
               ./usr/share/metainfo/$id.metainfo.xml \
               ./usr/share/doc/quarn/copyright ./usr/share/doc/quarn/changelog.gz \
               ./usr/share/lintian/overrides/quarn | sort)
echo "files: $listed"
[ "$listed" = "$expected" ] || fail "expected exactly: $expected"

root=$work/root
dpkg-deb --extract "$deb" "$root"
[ -x "$root/usr/bin/quarn" ] || fail "/usr/bin/quarn is not executable"
$strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$work/stripped" "$app"
cmp "$work/stripped" "$root/usr/bin/quarn" || fail "the packaged program is not the built one, stripped"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quarn ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = "$arch" ] \
    || fail "Package, Version or Architecture: $(field Package) $(field Version) $(field Architecture)"

mkdir -p "$work/shlibs/debian"
printf 'Source: quarn\n\nPackage: quarn\nArchitecture: %s\n' "$arch" > "$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-architecture -a "$arch" -c dpkg-shlibdeps -O -e"$root/usr/bin/quarn" | sed -n 's/^shlibs:Depends=//p')
echo "Depends: $(field Depends)"
[ "$(field Depends)" = "$computed, libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1" ] \
    || fail "Depends is not $computed and the X11 libraries the editor opens"
grep -q "libasound2" <<< "$computed" || fail "the program does not link ALSA"

counted=$(dpkg-deb --contents "$deb" | awk '{ total += $1 ~ /^d/ ? 1 : int (($3 + 1023) / 1024) } END { print total }')
[ "$(field Installed-Size)" = "$counted" ] || fail "Installed-Size $(field Installed-Size), but the files come to $counted KiB"

# Desktop integration: each file valid, and each naming the others as installed.
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metainfo"
grep -qx "Exec=quarn" "$desktop" && grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another program or icon"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" && grep -qF "<binary>quarn</binary>" "$metainfo" \
    && grep -qF "<release version=\"$version\"" "$metainfo" && ! grep -q "@" "$metainfo" \
    || fail "the metainfo names another desktop entry, program or version, or keeps a placeholder"
python3 -c 'import sys, xml.etree.ElementTree as ET; r = ET.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
    "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is not an SVG picture"

page=$root/usr/share/man/man1/quarn.1.gz
MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l "$page" > "$work/page.txt" 2> "$work/man-warnings"
[ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; fail "man warns about the page"; }
grep -qF "Quarn $version" "$work/page.txt" && grep -qF "~/.config/Quarn.settings" "$work/page.txt" \
    || fail "the manual page lacks the version or the settings file"

lintian --fail-on error,warning "$deb" 2>&1 | tee "$work/lintian"
! grep -qE "^[EW]:" "$work/lintian" || fail "lintian reports errors or warnings"
echo "ok"
