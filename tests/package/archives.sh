#!/usr/bin/env bash
# The release archives: each holds exactly the built bundle (the Linux one the LV2 bundle too),
# the built quarn-render beside it, the factory presets in Presets/, INSTALL.txt and COPYRIGHT.txt,
# owned by root with the commit's file times; both modules were built with the commit's time;
# INSTALL.txt names the glibc the module needs and the plug-in and preset folders; both bundles
# carry the same moduleinfo.json and both archives the same presets; SHA256SUMS matches; the Linux
# bundle unpacked into a scratch home's ~/.vst3 plays through the project's own host there, with a
# preset found there by name, and its LV2 bundle in ~/.lv2 is listed by lv2info. The unpacked
# tools, run from a folder outside the build tree without --bundle, play the demo: the Linux one
# through the bundle beside it and, copied elsewhere, through the one in ~/.vst3, and with neither
# fails with exit code 5; the Windows one, under Wine, through the bundle beside it, and fails alone.
# Usage: archives.sh DIST LINUX_BUNDLE WINDOWS_BUNDLE QUARN_RENDER DEMO_MIDI LINUX_PRESETS WINDOWS_PRESETS
#                    WINDOWS_QUARN_RENDER WINE_PREFIX LV2_BUNDLE LV2_URI
set -euo pipefail

dist=$1 linux_bundle=$2 windows_bundle=$3 render=$4 demo=$5 linux_presets=$6 windows_presets=$7
windows_render=$8 wine_prefix=$9 lv2_bundle=${10} lv2_uri=${11}
wine=$(realpath "$(dirname "$0")/../../scripts/run-under-wine.sh")
version=$("$(dirname "$0")/../../scripts/release-version.sh")
tarball=$dist/Quarn-$version-linux-x86_64.tar.gz
zipfile=$dist/Quarn-$version-windows-x64.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }
commit_time=$(git -C "$(dirname "$0")" log -1 --format=%ct)

(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(wc -l < "$dist/SHA256SUMS")" -eq 4 ] || fail "SHA256SUMS should list four files"

# The Linux archive.
entries=$(tar -tzf "$tarball" | sed 's|/$||' | sort)
expected=$( (cd "$linux_bundle/.." && find Quarn.vst3; cd "$lv2_bundle/.." && find Quarn.lv2
             cd "$linux_presets" && find . | sed 's|^\.|Presets|'
             printf '%s\n' quarn-render INSTALL.txt COPYRIGHT.txt) | sort)
[ "$entries" = "$expected" ] || fail "the tarball holds: $entries"
owners=$(tar -tvzf "$tarball" | awk '{ print $2 }' | sort -u)
[ "$owners" = "0/0" ] || fail "tarball owners: $owners"
times=$(TZ=UTC tar --full-time -tvzf "$tarball" | awk '{ print $4, $5 }' | sort -u)
[ "$times" = "$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')" ] || fail "tarball file times: $times, not the commit's"

home=$work/home
mkdir -p "$home/.vst3"
tar -xzf "$tarball" -C "$work"
diff -r "$linux_bundle" "$work/Quarn.vst3" || fail "the tarball's bundle is not the built one"
diff -r "$linux_presets" "$work/Presets" || fail "the tarball's presets are not the built ones"
cmp "$render" "$work/quarn-render" || fail "the tarball's quarn-render is not the built one"
[ -x "$work/quarn-render" ] || fail "the tarball's quarn-render is not executable"
tar -xzf "$tarball" -C "$home/.vst3" Quarn.vst3
mkdir -p "$home/.vst3/presets/Osterin"
cp -r "$work/Presets" "$home/.vst3/presets/Osterin/Quarn"
HOME=$home DISPLAY=:-1 "$render" "$demo" -o "$work/demo.wav" --bundle "$home/.vst3/Quarn.vst3" --preset "Wide Lead" > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the unpacked bundle does not play a preset from ~/.vst3"; }
[ -s "$work/demo.wav" ] || fail "no sound written"

diff -r "$lv2_bundle" "$work/Quarn.lv2" || fail "the tarball's LV2 bundle is not the built one"
mkdir -p "$home/.lv2"
tar -xzf "$tarball" -C "$home/.lv2" Quarn.lv2
"$(dirname "$0")/../lv2/lv2info.sh" "$home/.lv2/Quarn.lv2" "$lv2_uri" > "$work/lv2info.log" \
    || { cat "$work/lv2info.log"; fail "lv2info does not list the LV2 bundle unpacked into ~/.lv2"; }

# The unpacked tool, outside the build tree, with no --bundle. Only where no bundle is installed
# for every user can the one it finds be told apart; the installing test holds the same lock.
plays() { # TOOL HOME OUTPUT
    # Spread 0, so that no random detuning is drawn and the two renders can be compared.
    (cd "$work" && HOME=$2 DISPLAY=:-1 "$1" "$demo" -o "$3" --set spread=0 > "$work/render.log" 2>&1) \
        && [ -s "$3" ] || { cat "$work/render.log"; return 1; }
}
mkdir -p "$work/empty-home" "$work/elsewhere"
cp "$work/quarn-render" "$work/elsewhere/"
if [ ! -e /usr/lib/vst3/Quarn.vst3 ] && [ ! -e /usr/local/lib/vst3/Quarn.vst3 ]; then
    status=0
    HOME=$work/empty-home "$work/elsewhere/quarn-render" "$demo" -o "$work/none.wav" > "$work/none.log" 2>&1 || status=$?
    [ $status -eq 5 ] && grep -q "No Quarn bundle found" "$work/none.log" && [ ! -e "$work/none.wav" ] \
        || { cat "$work/none.log"; fail "without a bundle anywhere: exit code $status, not 5 with its message"; }
else
    echo "a bundle is installed for every user: the tools' finds are not told apart from it"
fi
plays "$work/quarn-render" "$work/empty-home" "$work/beside.wav" || fail "the unpacked tool does not play the bundle beside it"
plays "$work/elsewhere/quarn-render" "$home" "$work/home.wav" || fail "the tool alone does not play the bundle in ~/.vst3"
cmp "$work/beside.wav" "$work/home.wav" || fail "the bundle beside the tool and the one in ~/.vst3 play differently"

glibc=$(objdump -T "$linux_bundle/Contents/x86_64-linux/Quarn.so" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
grep -qF "GNU C library ${glibc#GLIBC_} or newer" "$work/INSTALL.txt" || fail "INSTALL.txt does not name glibc ${glibc#GLIBC_}"
! grep -q "@[A-Z_]*@" "$work/INSTALL.txt" "$work/COPYRIGHT.txt" || fail "a placeholder is left in INSTALL.txt or COPYRIGHT.txt"
tool_glibc=$(objdump -T "$render" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
grep -qF "quarn-render needs the GNU C library ${tool_glibc#GLIBC_} or newer" "$work/INSTALL.txt" || fail "INSTALL.txt does not name glibc ${tool_glibc#GLIBC_} for quarn-render"
for folder in "~/.vst3" /usr/lib/vst3 /usr/local/lib/vst3 "~/.vst3/presets/Osterin/Quarn" /usr/share/vst3/presets/Osterin/Quarn \
              "./quarn-render" "~/.vst3/Quarn.vst3" /usr/lib/vst3/Quarn.vst3 /usr/local/lib/vst3/Quarn.vst3 /usr/local/share/vst3/presets/Osterin/Quarn \
              "~/.lv2" /usr/lib/lv2 /usr/local/lib/lv2; do
    grep -qF "$folder" "$work/INSTALL.txt" || fail "INSTALL.txt does not name $folder"
done

# The Windows archive.
entries=$(unzip -Z1 "$zipfile" | sed 's|/$||' | sort)
expected=$( (cd "$windows_bundle/.." && find Quarn.vst3; cd "$windows_presets" && find . | sed 's|^\.|Presets|'
             printf '%s\n' quarn-render.exe INSTALL.txt COPYRIGHT.txt) | sort)
[ "$entries" = "$expected" ] || fail "the zip file holds: $entries"
# A zip file keeps times to two seconds (zip rounds up), in local time; the package script writes UTC.
times=$(TZ=UTC unzip -Z -T "$zipfile" | awk '$1 ~ /^[-d]r/ { print $7 }' | sort -u)
[ "$times" = "$(date -u -d "@$((commit_time + commit_time % 2))" '+%Y%m%d.%H%M%S')" ] || fail "zip file times: $times, not the commit's"
mkdir "$work/windows"
unzip -q "$zipfile" -d "$work/windows"
diff -r "$windows_bundle" "$work/windows/Quarn.vst3" || fail "the zip file's bundle is not the built one"
diff -r "$windows_presets" "$work/windows/Presets" || fail "the zip file's presets are not the built ones"
cmp "$windows_render" "$work/windows/quarn-render.exe" || fail "the zip file's quarn-render.exe is not the built one"
(cd "$work/windows" && "$wine" "$wine_prefix" "$work/windows/quarn-render.exe" "$demo" -o "$work/windows-demo.wav" > "$work/wine.log" 2>&1) \
    && [ -s "$work/windows-demo.wav" ] || { cat "$work/wine.log"; fail "the unpacked quarn-render.exe does not play the bundle beside it under Wine"; }
# The same program alone finds none, where the Wine prefix has no bundle in Common Files\VST3.
if [ ! -e "$wine_prefix/drive_c/Program Files/Common Files/VST3/Quarn.vst3" ]; then
    mkdir "$work/windows-alone"
    cp "$work/windows/quarn-render.exe" "$work/windows-alone/"
    status=0
    "$wine" "$wine_prefix" "$work/windows-alone/quarn-render.exe" "$demo" -o "$work/windows-none.wav" > "$work/wine.log" 2>&1 || status=$?
    [ $status -eq 5 ] && grep -q "No Quarn bundle found" "$work/wine.log" \
        || { cat "$work/wine.log"; fail "quarn-render.exe without a bundle: exit code $status, not 5 with its message"; }
fi
grep -qF 'C:\Program Files\Common Files\VST3' "$work/windows/INSTALL.txt" || fail "INSTALL.txt does not name the VST3 folder"
for folder in '%PROGRAMDATA%\VST3 Presets\Osterin\Quarn' 'Documents\VST3 Presets\Osterin\Quarn' 'quarn-render.exe --help' \
              'C:\Program Files\Common Files\VST3\Quarn.vst3'; do
    grep -qF "$folder" "$work/windows/INSTALL.txt" || fail "the Windows INSTALL.txt does not name $folder"
done
! grep -q "@[A-Z_]*@" "$work/windows/INSTALL.txt" "$work/windows/COPYRIGHT.txt" || fail "a placeholder is left in the Windows INSTALL.txt or COPYRIGHT.txt"

# Both modules carry the commit's time as their build time (the framework's __DATE__ and __TIME__,
# in UTC), not the time of a build made at another commit.
built=$(date -u -d "@$commit_time" '+%b %e %Y|%H:%M:%S')
for module in "$work/Quarn.vst3/Contents/x86_64-linux/Quarn.so" "$work/windows/Quarn.vst3/Contents/x86_64-win/Quarn.vst3"; do
    strings -a "$module" > "$work/strings"
    grep -qxF "${built%|*}" "$work/strings" && grep -qxF "${built#*|}" "$work/strings" \
        || fail "$(basename "$module") does not carry the commit's time, ${built/|/ }, as its build time"
done

cmp "$work/Quarn.vst3/Contents/Resources/moduleinfo.json" "$work/windows/Quarn.vst3/Contents/Resources/moduleinfo.json" \
    || fail "the two bundles describe their classes differently"
diff -r "$work/Presets" "$work/windows/Presets" || fail "the two archives hold different presets"
echo "ok"
