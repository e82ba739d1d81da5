#!/usr/bin/env bash
# The release archives: each holds exactly the built bundle (the Linux one the LV2 bundle too),
# INSTALL.txt and COPYRIGHT.txt, owned by
# root with the commit's file times; INSTALL.txt names the glibc the module needs; both bundles carry
# the same moduleinfo.json; SHA256SUMS matches; and the Linux bundle unpacked into a scratch home's
# ~/.vst3 plays through the project's own host there, and its LV2 bundle in ~/.lv2 is listed by lv2info.
# Usage: archives.sh DIST VERSION LINUX_BUNDLE WINDOWS_BUNDLE QUARN_RENDER DEMO_MIDI LV2_BUNDLE LV2_URI
set -euo pipefail

dist=$1 version=$2 linux_bundle=$3 windows_bundle=$4 render=$5 demo=$6 lv2_bundle=$7 lv2_uri=$8
tarball=$dist/Quarn-$version-linux-x86_64.tar.gz
zipfile=$dist/Quarn-$version-windows-x64.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }
commit_time=$(git -C "$(dirname "$0")" log -1 --format=%ct)

(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(wc -l < "$dist/SHA256SUMS")" -eq 3 ] || fail "SHA256SUMS should list three files"

# The Linux archive.
entries=$(tar -tzf "$tarball" | sed 's|/$||' | sort)
expected=$( (cd "$linux_bundle/.." && find Quarn.vst3; cd "$lv2_bundle/.." && find Quarn.lv2
             printf '%s\n' INSTALL.txt COPYRIGHT.txt) | sort)
[ "$entries" = "$expected" ] || fail "the tarball holds: $entries"
owners=$(tar -tvzf "$tarball" | awk '{ print $2 }' | sort -u)
[ "$owners" = "0/0" ] || fail "tarball owners: $owners"
times=$(TZ=UTC tar --full-time -tvzf "$tarball" | awk '{ print $4, $5 }' | sort -u)
[ "$times" = "$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')" ] || fail "tarball file times: $times, not the commit's"

home=$work/home
mkdir -p "$home/.vst3"
tar -xzf "$tarball" -C "$work"
diff -r "$linux_bundle" "$work/Quarn.vst3" || fail "the tarball's bundle is not the built one"
tar -xzf "$tarball" -C "$home/.vst3" Quarn.vst3
HOME=$home DISPLAY=:-1 "$render" "$demo" -o "$work/demo.wav" --bundle "$home/.vst3/Quarn.vst3" > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the unpacked bundle does not play from ~/.vst3"; }
[ -s "$work/demo.wav" ] || fail "no sound written"

diff -r "$lv2_bundle" "$work/Quarn.lv2" || fail "the tarball's LV2 bundle is not the built one"
mkdir -p "$home/.lv2"
tar -xzf "$tarball" -C "$home/.lv2" Quarn.lv2
"$(dirname "$0")/../lv2/lv2info.sh" "$home/.lv2/Quarn.lv2" "$lv2_uri" > "$work/lv2info.log" \
    || { cat "$work/lv2info.log"; fail "lv2info does not list the LV2 bundle unpacked into ~/.lv2"; }

glibc=$(objdump -T "$linux_bundle/Contents/x86_64-linux/Quarn.so" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
grep -qF "GNU C library ${glibc#GLIBC_} or newer" "$work/INSTALL.txt" || fail "INSTALL.txt does not name glibc ${glibc#GLIBC_}"
! grep -q "@[A-Z_]*@" "$work/INSTALL.txt" "$work/COPYRIGHT.txt" || fail "a placeholder is left in INSTALL.txt or COPYRIGHT.txt"
for folder in "~/.vst3" /usr/lib/vst3 /usr/local/lib/vst3 "~/.lv2" /usr/lib/lv2 /usr/local/lib/lv2; do
    grep -qF "$folder" "$work/INSTALL.txt" || fail "INSTALL.txt does not name $folder"
done

# The Windows archive.
entries=$(unzip -Z1 "$zipfile" | sed 's|/$||' | sort)
expected=$( (cd "$windows_bundle/.." && find Quarn.vst3; printf '%s\n' INSTALL.txt COPYRIGHT.txt) | sort)
[ "$entries" = "$expected" ] || fail "the zip file holds: $entries"
# A zip file keeps times to two seconds (zip rounds up), in local time; the package script writes UTC.
times=$(TZ=UTC unzip -Z -T "$zipfile" | awk '$1 ~ /^[-d]r/ { print $7 }' | sort -u)
[ "$times" = "$(date -u -d "@$((commit_time + commit_time % 2))" '+%Y%m%d.%H%M%S')" ] || fail "zip file times: $times, not the commit's"
mkdir "$work/windows"
unzip -q "$zipfile" -d "$work/windows"
diff -r "$windows_bundle" "$work/windows/Quarn.vst3" || fail "the zip file's bundle is not the built one"
grep -qF 'C:\Program Files\Common Files\VST3' "$work/windows/INSTALL.txt" || fail "INSTALL.txt does not name the VST3 folder"
! grep -q "@[A-Z_]*@" "$work/windows/INSTALL.txt" "$work/windows/COPYRIGHT.txt" || fail "a placeholder is left in the Windows INSTALL.txt or COPYRIGHT.txt"

cmp "$work/Quarn.vst3/Contents/Resources/moduleinfo.json" "$work/windows/Quarn.vst3/Contents/Resources/moduleinfo.json" \
    || fail "the two bundles describe their classes differently"
echo "ok"
