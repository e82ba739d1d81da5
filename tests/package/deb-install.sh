#!/usr/bin/env bash
# Installs the Debian package into the real system, finds the plug-in in /usr/lib/vst3 with Ardour's
# VST3 scanner and in /usr/lib/lv2 with Ardour's LV2 discovery, and its presets in
# /usr/share/vst3/presets/Osterin/Quarn with quarn-render, upgrades it to a higher version, removes
# and purges it, and checks that nothing of it is left behind. The same for quarn-render's package
# with it: the installed /usr/bin/quarn-render plays the demo through the installed bundle without
# --bundle, man finds its page, and a bundle that is not Quarn is refused with exit code 5. Needs
# root (or sudo without a password); skipped otherwise, and when the
# package or the bundle is already installed, since the test would remove them.
# Usage: deb-install.sh DIST QUARN_RENDER DEMO_MIDI
set -euo pipefail

dist=$1 render=$2 demo=$3
version=$("$(dirname "$0")/../../scripts/release-version.sh")
deb=$(realpath "$dist/quarn-vst3_${version}_amd64.deb")
render_deb=$(realpath "$dist/quarn-render_${version}_amd64.deb")
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif sudo -n true 2> /dev/null; then
    as_root=(sudo -n)
else
    echo "SKIPPED: installing a Debian package needs root or sudo without a password"
    exit 77
fi

if dpkg-query -W -f='${Status}' quarn-vst3 quarn-render 2> /dev/null | grep -q installed || [ -e /usr/lib/vst3/Quarn.vst3 ] \
   || [ -e /usr/lib/lv2/Quarn.lv2 ] || [ -e /usr/bin/quarn-render ]; then
    echo "SKIPPED: quarn-vst3, quarn-render, /usr/lib/vst3/Quarn.vst3, /usr/lib/lv2/Quarn.lv2 or /usr/bin/quarn-render is already installed on this system"
    exit 77
fi

apt() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" > "$work/apt.log" 2>&1 \
        || { cat "$work/apt.log"; fail "apt-get $* failed"; }
}
installed_version() { dpkg-query -W -f='${Status} ${Version}' "${1:-quarn-vst3}" 2> /dev/null || true; }

vst3_existed=$([ -d /usr/lib/vst3 ] && echo yes || echo no)
presets_existed=$([ -d /usr/share/vst3/presets ] && echo yes || echo no)
lv2_existed=$([ -d /usr/lib/lv2 ] && echo yes || echo no)

apt install "$deb"
[ "$(installed_version)" = "install ok installed $version" ] || fail "not installed: $(installed_version)"
dpkg-query -L quarn-vst3 > "$work/files"
"$here/../scanner/ardour-scan.sh" /usr/lib/vst3/Quarn.vst3 > /dev/null || fail "Ardour's scanner does not find /usr/lib/vst3/Quarn.vst3"
"$here/../lv2/ardour-lv2.sh" /usr/lib/lv2/Quarn.lv2 > /dev/null || fail "Ardour does not find /usr/lib/lv2/Quarn.lv2"
HOME=$work DISPLAY=:-1 "$render" --list-presets > "$work/presets"
grep -qF $'Init\tSynth Lead|Analog\t/usr/share/vst3/presets/Osterin/Quarn/Init.vstpreset' "$work/presets" \
    || { cat "$work/presets"; fail "quarn-render does not find the installed presets"; }


# The tool's package, on the plug-in's: the installed program plays the installed bundle.
apt install "$render_deb"
[ "$(installed_version quarn-render)" = "install ok installed $version" ] || fail "quarn-render not installed: $(installed_version quarn-render)"
dpkg-query -L quarn-render >> "$work/files"
mkdir "$work/renders"
(cd "$work/renders" && HOME=$work DISPLAY=:-1 quarn-render "$demo" -o demo.flac --preset "Wide Lead" > "$work/render.log" 2>&1) \
    && [ -s "$work/renders/demo.flac" ] || { cat "$work/render.log"; fail "/usr/bin/quarn-render does not play the demo through /usr/lib/vst3/Quarn.vst3"; }
[ "$(command -v quarn-render)" = /usr/bin/quarn-render ] || fail "quarn-render on the PATH is $(command -v quarn-render)"
[ "$(man -w quarn-render)" = /usr/share/man/man1/quarn-render.1.gz ] || fail "man finds no page for quarn-render"
status=0
HOME=$work DISPLAY=:-1 /usr/bin/quarn-render "$demo" -o "$work/renders/fake.wav" --bundle "$work" > "$work/fake.log" 2>&1 || status=$?
[ $status -eq 5 ] || { cat "$work/fake.log"; fail "a folder that is no bundle: exit code $status, not 5"; }

# An upgrade: the same packages with a higher version replace them.
for package in "$deb" "$render_deb"; do
    name=$(dpkg-deb --field "$package" Package)
    rm -rf "$work/upgrade"
    dpkg-deb --raw-extract "$package" "$work/upgrade"
    sed -i -e "s/^Version: .*/Version: $version+upgrade1/" -e "s/(= $version)/(= $version+upgrade1)/" "$work/upgrade/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$work/upgrade" "$work/${name}_upgrade.deb" > /dev/null
done
apt install "$work/quarn-vst3_upgrade.deb" "$work/quarn-render_upgrade.deb"
[ "$(installed_version)" = "install ok installed $version+upgrade1" ] || fail "not upgraded: $(installed_version)"
[ "$(installed_version quarn-render)" = "install ok installed $version+upgrade1" ] || fail "quarn-render not upgraded: $(installed_version quarn-render)"
[ -f /usr/lib/vst3/Quarn.vst3/Contents/x86_64-linux/Quarn.so ] || fail "the upgrade lost the module"
[ -x /usr/bin/quarn-render ] || fail "the upgrade lost /usr/bin/quarn-render"
[ -f /usr/lib/lv2/Quarn.lv2/libQuarn.so ] || fail "the upgrade lost the LV2 module"

apt purge quarn-render quarn-vst3
for package in quarn-vst3 quarn-render; do
    [ -z "$(installed_version $package)" ] || dpkg-query -W -f='${Status}' $package | grep -q "not-installed" \
        || fail "still known to dpkg: $package $(installed_version $package)"
done

# Every file and folder the package brought is gone, but for folders other packages share.
while read -r path; do
    case "$path" in
        /.|/usr|/usr/bin|/usr/lib|/usr/share|/usr/share/doc|/usr/share/lintian|/usr/share/lintian/overrides) ;;
        /usr/share/man|/usr/share/man/man1) ;;
        /usr/lib/vst3) [ $vst3_existed = yes ] || [ ! -e "$path" ] || fail "left behind: $path" ;;
        /usr/share/vst3|/usr/share/vst3/presets) [ $presets_existed = yes ] || [ ! -e "$path" ] || fail "left behind: $path" ;;
        /usr/lib/lv2) [ $lv2_existed = yes ] || [ ! -e "$path" ] || fail "left behind: $path" ;;
        *) [ ! -e "$path" ] || fail "left behind: $path" ;;
    esac
done < "$work/files"
echo "ok"
