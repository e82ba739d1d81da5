#!/usr/bin/env bash
# Installs the Debian package into the real system, finds the plug-in in /usr/lib/vst3 with Ardour's
# VST3 scanner and in /usr/lib/lv2 with Ardour's LV2 discovery, upgrades it to a higher version, removes and purges it, and checks that nothing of
# it is left behind. Needs root (or sudo without a password); skipped otherwise, and when the
# package or the bundle is already installed, since the test would remove them.
# Usage: deb-install.sh DIST VERSION
set -euo pipefail

dist=$1 version=$2
deb=$(realpath "$dist/quarn-vst3_${version}_amd64.deb")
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

if dpkg-query -W -f='${Status}' quarn-vst3 2> /dev/null | grep -q installed || [ -e /usr/lib/vst3/Quarn.vst3 ] \
       || [ -e /usr/lib/lv2/Quarn.lv2 ]; then
    echo "SKIPPED: quarn-vst3, /usr/lib/vst3/Quarn.vst3 or /usr/lib/lv2/Quarn.lv2 is already installed on this system"
    exit 77
fi

apt() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" > "$work/apt.log" 2>&1 \
        || { cat "$work/apt.log"; fail "apt-get $* failed"; }
}
installed_version() { dpkg-query -W -f='${Status} ${Version}' quarn-vst3 2> /dev/null || true; }

vst3_existed=$([ -d /usr/lib/vst3 ] && echo yes || echo no)
lv2_existed=$([ -d /usr/lib/lv2 ] && echo yes || echo no)

apt install "$deb"
[ "$(installed_version)" = "install ok installed $version" ] || fail "not installed: $(installed_version)"
dpkg-query -L quarn-vst3 > "$work/files"
"$here/../scanner/ardour-scan.sh" /usr/lib/vst3/Quarn.vst3 > /dev/null || fail "Ardour's scanner does not find /usr/lib/vst3/Quarn.vst3"
"$here/../lv2/ardour-lv2.sh" /usr/lib/lv2/Quarn.lv2 > /dev/null || fail "Ardour does not find /usr/lib/lv2/Quarn.lv2"

# An upgrade: the same package with a higher version replaces it.
dpkg-deb --raw-extract "$deb" "$work/upgrade"
sed -i "s/^Version: .*/Version: $version+upgrade1/" "$work/upgrade/DEBIAN/control"
dpkg-deb --root-owner-group --build "$work/upgrade" "$work/quarn-vst3_upgrade.deb" > /dev/null
apt install "$work/quarn-vst3_upgrade.deb"
[ "$(installed_version)" = "install ok installed $version+upgrade1" ] || fail "not upgraded: $(installed_version)"
[ -f /usr/lib/vst3/Quarn.vst3/Contents/x86_64-linux/Quarn.so ] || fail "the upgrade lost the module"
[ -f /usr/lib/lv2/Quarn.lv2/libQuarn.so ] || fail "the upgrade lost the LV2 module"

apt purge quarn-vst3
[ -z "$(installed_version)" ] || dpkg-query -W -f='${Status}' quarn-vst3 | grep -q "not-installed" \
    || fail "still known to dpkg: $(installed_version)"

# Every file and folder the package brought is gone, but for folders other packages share.
while read -r path; do
    case "$path" in
        /.|/usr|/usr/lib|/usr/share|/usr/share/doc|/usr/share/lintian|/usr/share/lintian/overrides) ;;
        /usr/lib/vst3) [ $vst3_existed = yes ] || [ ! -e "$path" ] || fail "left behind: $path" ;;
        /usr/lib/lv2) [ $lv2_existed = yes ] || [ ! -e "$path" ] || fail "left behind: $path" ;;
        *) [ ! -e "$path" ] || fail "left behind: $path" ;;
    esac
done < "$work/files"
echo "ok"
