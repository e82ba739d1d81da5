#!/usr/bin/env bash
# The render tool's Debian package: exactly /usr/bin/quarn-render and /usr/bin/quarn-play (the built
# programs, stripped), their manual pages, copyright file, changelog and lintian overrides; Depends on
# quarn-vst3 of the same version, then what dpkg-shlibdeps finds in the packaged programs (no libFLAC:
# it is linked in); Installed-Size as dpkg-gencontrol counts it; manual pages that are what the
# programs print with --help-man, that man formats without a warning, quarn-render's showing every
# option --help lists; no lintian error or warning.
# The package of the Debian architecture given (amd64, the default, or arm64), with that machine's
# programs; the arm64 ones run under qemu.
# Usage: render-deb-contents.sh DIST QUARN_RENDER QUARN_PLAY [ARCH]
set -euo pipefail

dist=$1 render=$2 play=$3 arch=${4:-amd64}
version=$("$(dirname "$0")/../../scripts/release-version.sh")
deb=$dist/quarn-render_${version}_$arch.deb
case "$arch" in
    amd64) strip=strip run=() ;;
    arm64) strip=aarch64-linux-gnu-strip run=("$(realpath "$(dirname "$0")/../../scripts/run-under-qemu.sh")") ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

listed=$(dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ { print $2, $NF }' | sort)
expected=$(printf 'root/root %s\n' ./usr/bin/quarn-render ./usr/share/man/man1/quarn-render.1.gz \
               ./usr/bin/quarn-play ./usr/share/man/man1/quarn-play.1.gz \
               ./usr/share/doc/quarn-render/copyright ./usr/share/doc/quarn-render/changelog.gz \
               ./usr/share/lintian/overrides/quarn-render | sort)
echo "files: $listed"
[ "$listed" = "$expected" ] || fail "expected exactly: $expected"

dpkg-deb --extract "$deb" "$work/root"
program=$work/root/usr/bin/quarn-render
[ -x "$program" ] || fail "/usr/bin/quarn-render is not executable"
$strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$work/stripped" "$render"
cmp "$work/stripped" "$program" || fail "the packaged program is not the built one, stripped"
player=$work/root/usr/bin/quarn-play
[ -x "$player" ] || fail "/usr/bin/quarn-play is not executable"
$strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$work/stripped-play" "$play"
cmp "$work/stripped-play" "$player" || fail "the packaged quarn-play is not the built one, stripped"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quarn-render ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = "$arch" ] \
    || fail "Package, Version or Architecture: $(field Package) $(field Version) $(field Architecture)"
[ "$(field Section)" = sound ] && [ -n "$(field Description)" ] || fail "no section or description"

mkdir -p "$work/shlibs/debian"
printf 'Source: quarn\n\nPackage: quarn-render\nArchitecture: %s\n' "$arch" > "$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-architecture -a "$arch" -c dpkg-shlibdeps -O -e"$program" -e"$player" | sed -n 's/^shlibs:Depends=//p')
echo "Depends: $(field Depends)"
[ "$(field Depends)" = "quarn-vst3 (= $version), $computed" ] || fail "Depends is not quarn-vst3 (= $version), $computed"
! grep -qiE "flac|ogg" <<< "$computed" || fail "depends on libFLAC or libogg"

counted=$(dpkg-deb --contents "$deb" | awk '{ total += $1 ~ /^d/ ? 1 : int (($3 + 1023) / 1024) } END { print total }')
[ "$(field Installed-Size)" = "$counted" ] || fail "Installed-Size $(field Installed-Size), but the files come to $counted KiB"

grep -q "^libFLAC" "$work/root/usr/share/doc/quarn-render/copyright" && grep -q "^libogg" "$work/root/usr/share/doc/quarn-render/copyright" \
    || fail "the copyright file lacks the notices of libFLAC or libogg"

# The page is the program's --help-man, wherever the program is and whoever runs it.
page=$work/root/usr/share/man/man1/quarn-render.1.gz
HOME=$work DISPLAY=:-1 "${run[@]}" "$program" --help-man > "$work/printed.1"
cmp <(gunzip -c "$page") "$work/printed.1" || fail "the manual page is not what quarn-render --help-man prints"

MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l "$page" > "$work/page.txt" 2> "$work/man-warnings"
[ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; fail "man warns about the page"; }
options=$(DISPLAY=:-1 "${run[@]}" "$program" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+')
[ "$(wc -l <<< "$options")" -ge 15 ] || fail "--help lists only: $options"
for option in $options; do
    grep -qE -- "^ +(-[a-z], )?$option\b" "$work/page.txt" || fail "the manual page does not show $option"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "$section" "$work/page.txt" || fail "the manual page has no $section section"
done
for code in 0 1 2 3 4 5 6 7; do
    grep -qE "^ +$code +[a-z]" "$work/page.txt" || fail "the manual page does not explain exit code $code"
done
grep -qF "/usr/lib/vst3/Quarn.vst3" "$work/page.txt" && grep -qF "~/.vst3/presets/Osterin/Quarn" "$work/page.txt" \
    && ! grep -qF "$work" "$work/page.txt" || fail "the manual page's files are not the installed tool's"

# quarn-play's page likewise, and it names the controllers and the exit codes.
play_page=$work/root/usr/share/man/man1/quarn-play.1.gz
HOME=$work DISPLAY=:-1 "${run[@]}" "$player" --help-man > "$work/printed-play.1"
cmp <(gunzip -c "$play_page") "$work/printed-play.1" || fail "the manual page is not what quarn-play --help-man prints"
MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l "$play_page" > "$work/play-page.txt" 2> "$work/man-warnings"
[ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; fail "man warns about quarn-play's page"; }
for text in --jack --alsa --preset --set --list-presets "CC  74" "8 no JACK server" "/usr/lib/vst3/Quarn.vst3"; do
    grep -qF -- "$text" "$work/play-page.txt" || fail "quarn-play's manual page does not show $text"
done

lintian --fail-on error,warning "$deb" 2>&1 | tee "$work/lintian"
! grep -qE "^[EW]:" "$work/lintian" || fail "lintian reports errors or warnings"
echo "ok"
