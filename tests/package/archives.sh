#!/usr/bin/env bash
# The release archives: each holds exactly the built bundle (the Linux ones the VST3 bundle of both
# Linux machines and the LV2 bundle of their own), the built quarn-render, on Linux the built
# quarn-play, and the standalone app beside it, the factory
# presets in Presets/, INSTALL.txt and COPYRIGHT.txt, owned by root with the commit's file times;
# SHA256SUMS lists every file of the release; the modules were built with the commit's time;
# INSTALL.txt names the glibc the module needs and the plug-in and preset folders; both bundles
# carry the same moduleinfo.json and both archives the same presets; SHA256SUMS matches; the Linux
# bundle unpacked into a scratch home's ~/.vst3 plays through the project's own host there, with a
# preset found there by name, and its LV2 bundle in ~/.lv2 is listed by lv2info. The unpacked
# tools, run from a folder outside the build tree without --bundle, play the demo: the Linux one
# through the bundle beside it and, copied elsewhere, through the one in ~/.vst3, and with neither
# fails with exit code 5; the Windows one, under Wine, through the bundle beside it, and fails alone.
# The aarch64 archive (from the build folder ARM_BUILD) holds the same VST3 bundle, with the
# aarch64 LV2 bundle and tool, which plays the demo from the unpacked folder under qemu; its
# INSTALL.txt names the glibc its modules need and says how to install on a Raspberry Pi.
# Usage: archives.sh DIST LINUX_BUNDLE WINDOWS_BUNDLE QUARN_RENDER DEMO_MIDI LINUX_PRESETS WINDOWS_PRESETS
#                    WINDOWS_QUARN_RENDER WINE_PREFIX LV2_BUNDLE LV2_URI ARM_BUILD QUARN_PLAY
set -euo pipefail

dist=$1 linux_bundle=$2 windows_bundle=$3 render=$4 demo=$5 linux_presets=$6 windows_presets=$7
windows_render=$8 wine_prefix=$9 lv2_bundle=${10} lv2_uri=${11} arm_build=${12} play=${13}
wine=$(realpath "$(dirname "$0")/../../scripts/run-under-wine.sh")
qemu=$(realpath "$(dirname "$0")/../../scripts/run-under-qemu.sh")
version=$("$(dirname "$0")/../../scripts/release-version.sh")
tarball=$dist/Quarn-$version-linux-x86_64.tar.gz
arm_tarball=$dist/Quarn-$version-linux-aarch64.tar.gz
zipfile=$dist/Quarn-$version-windows-x64.zip
arm_bundle=$arm_build/Quarn_artefacts/Release/VST3/Quarn.vst3
arm_lv2_bundle=$arm_build/Quarn_artefacts/Release/LV2/Quarn.lv2
arm_render=$arm_build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render
arm_play=$arm_build/apps/quarn-play/quarn-play_artefacts/Release/quarn-play
# The standalone app, built beside each bundle.
linux_app=$linux_bundle/../../../../QuarnApp_artefacts/Release/Standalone/quarn
arm_app=$arm_build/QuarnApp_artefacts/Release/Standalone/quarn
windows_app=$windows_bundle/../../../../QuarnApp_artefacts/Release/Standalone/Quarn.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }
commit_time=$(git -C "$(dirname "$0")" log -1 --format=%ct)

(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)" = "$(ls "$dist" | grep -vx SHA256SUMS | sort)" ] \
    || fail "SHA256SUMS does not list every file of the release"
[ "$(wc -l < "$dist/SHA256SUMS")" -eq 9 ] || fail "SHA256SUMS should list nine files"

# The released VST3 bundle: the x86-64 one with the aarch64 module beside its own.
mkdir "$work/both"
cp -r "$linux_bundle" "$work/both/Quarn.vst3"
cp -r "$arm_bundle/Contents/aarch64-linux" "$work/both/Quarn.vst3/Contents/"

# linux_archive TARBALL LV2_BUNDLE RENDER FOLDER PLAY APP: the archive holds exactly these, owned by root with
# the commit's times, unpacked into FOLDER.
linux_archive() {
    local entries expected owners times
    entries=$(tar -tzf "$1" | sed 's|/$||' | sort)
    expected=$( (cd "$work/both" && find Quarn.vst3; cd "$2/.." && find Quarn.lv2
                 cd "$linux_presets" && find . | sed 's|^\.|Presets|'
                 printf '%s\n' quarn-render quarn-play quarn INSTALL.txt COPYRIGHT.txt) | sort)
    [ "$entries" = "$expected" ] || fail "$(basename "$1") holds: $entries"
    owners=$(tar -tvzf "$1" | awk '{ print $2 }' | sort -u)
    [ "$owners" = "0/0" ] || fail "$(basename "$1") owners: $owners"
    times=$(TZ=UTC tar --full-time -tvzf "$1" | awk '{ print $4, $5 }' | sort -u)
    [ "$times" = "$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')" ] || fail "$(basename "$1") file times: $times, not the commit's"

    mkdir -p "$4"
    tar -xzf "$1" -C "$4"
    diff -r "$work/both/Quarn.vst3" "$4/Quarn.vst3" || fail "the bundle of $(basename "$1") is not the built ones"
    diff -r "$2" "$4/Quarn.lv2" || fail "the LV2 bundle of $(basename "$1") is not the built one"
    cmp "$3" "$4/quarn-render" || fail "the quarn-render of $(basename "$1") is not the built one"
    [ -x "$4/quarn-render" ] || fail "the quarn-render of $(basename "$1") is not executable"
    cmp "$5" "$4/quarn-play" && [ -x "$4/quarn-play" ] || fail "the quarn-play of $(basename "$1") is not the built one, executable"
    cmp "$6" "$4/quarn" && [ -x "$4/quarn" ] || fail "the app of $(basename "$1") is not the built one, executable"
    diff -r "$linux_presets" "$4/Presets" || fail "the presets of $(basename "$1") are not the built ones"
}

# The Linux archives.
linux_archive "$tarball" "$lv2_bundle" "$render" "$work" "$play" "$linux_app"
linux_archive "$arm_tarball" "$arm_lv2_bundle" "$arm_render" "$work/arm" "$arm_play" "$arm_app"

home=$work/home
mkdir -p "$home/.vst3"
tar -xzf "$tarball" -C "$home/.vst3" Quarn.vst3
mkdir -p "$home/.vst3/presets/Osterin"
cp -r "$work/Presets" "$home/.vst3/presets/Osterin/Quarn"
HOME=$home DISPLAY=:-1 "$render" "$demo" -o "$work/demo.wav" --bundle "$home/.vst3/Quarn.vst3" --preset "Wide Lead" > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the unpacked bundle does not play a preset from ~/.vst3"; }
[ -s "$work/demo.wav" ] || fail "no sound written"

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

# The aarch64 tool plays the demo through the bundle beside it, as the x86-64 one does.
(cd "$work/arm" && HOME=$work/empty-home DISPLAY=:-1 "$qemu" "$work/arm/quarn-render" "$demo" -o "$work/arm-beside.wav" \
     --set spread=0 > "$work/render.log" 2>&1) && [ -s "$work/arm-beside.wav" ] \
    || { cat "$work/render.log"; fail "the unpacked aarch64 tool does not play the bundle beside it"; }
cmp "$work/beside.wav" "$work/arm-beside.wav" || fail "the x86-64 and aarch64 archives' tools play differently"

arm_glibc=$(aarch64-linux-gnu-objdump -T "$arm_bundle/Contents/aarch64-linux/Quarn.so" "$arm_lv2_bundle/libQuarn.so" \
                | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
grep -qF "GNU C library ${arm_glibc#GLIBC_} or newer" "$work/arm/INSTALL.txt" || fail "the aarch64 INSTALL.txt does not name glibc ${arm_glibc#GLIBC_}"
for text in "64-bit ARM" "Raspberry Pi" "quarn-vst3_${version}_arm64.deb" "quarn-render_${version}_arm64.deb" "uname -m"; do
    grep -qF "$text" "$work/arm/INSTALL.txt" || fail "the aarch64 INSTALL.txt does not name $text"
done
! grep -q "@[A-Z_]*@" "$work/arm/INSTALL.txt" "$work/arm/COPYRIGHT.txt" || fail "a placeholder is left in the aarch64 INSTALL.txt or COPYRIGHT.txt"
! grep -qF "Raspberry Pi" "$work/INSTALL.txt" || fail "the x86-64 INSTALL.txt speaks of the Raspberry Pi"

# The Windows archive.
entries=$(unzip -Z1 "$zipfile" | sed 's|/$||' | sort)
expected=$( (cd "$windows_bundle/.." && find Quarn.vst3; cd "$windows_presets" && find . | sed 's|^\.|Presets|'
             printf '%s\n' quarn-render.exe Quarn.exe INSTALL.txt COPYRIGHT.txt) | sort)
[ "$entries" = "$expected" ] || fail "the zip file holds: $entries"
# A zip file keeps times to two seconds (zip rounds up), in local time; the package script writes UTC.
times=$(TZ=UTC unzip -Z -T "$zipfile" | awk '$1 ~ /^[-d]r/ { print $7 }' | sort -u)
[ "$times" = "$(date -u -d "@$((commit_time + commit_time % 2))" '+%Y%m%d.%H%M%S')" ] || fail "zip file times: $times, not the commit's"
mkdir "$work/windows"
unzip -q "$zipfile" -d "$work/windows"
diff -r "$windows_bundle" "$work/windows/Quarn.vst3" || fail "the zip file's bundle is not the built one"
diff -r "$windows_presets" "$work/windows/Presets" || fail "the zip file's presets are not the built ones"
cmp "$windows_render" "$work/windows/quarn-render.exe" || fail "the zip file's quarn-render.exe is not the built one"
cmp "$windows_app" "$work/windows/Quarn.exe" || fail "the zip file's Quarn.exe is not the built one"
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
for module in "$work/Quarn.vst3/Contents/x86_64-linux/Quarn.so" "$work/Quarn.vst3/Contents/aarch64-linux/Quarn.so" \
              "$work/windows/Quarn.vst3/Contents/x86_64-win/Quarn.vst3"; do
    strings -a "$module" > "$work/strings"
    grep -qxF "${built%|*}" "$work/strings" && grep -qxF "${built#*|}" "$work/strings" \
        || fail "$(basename "$module") does not carry the commit's time, ${built/|/ }, as its build time"
done

cmp "$work/Quarn.vst3/Contents/Resources/moduleinfo.json" "$work/windows/Quarn.vst3/Contents/Resources/moduleinfo.json" \
    || fail "the two bundles describe their classes differently"
diff -r "$work/Presets" "$work/windows/Presets" || fail "the two archives hold different presets"
echo "ok"
