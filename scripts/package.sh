#!/usr/bin/env bash
# Makes the release of the checked-out commit: builds the Linux and Windows bundles (Release) and
# writes into dist/ (or the folder given), in place of any release there,
#   Quarn-<version>-linux-x86_64.tar.gz and Quarn-<version>-windows-x64.zip, each with the bundle
#       folder Quarn.vst3 (and, for Linux, the LV2 bundle folder Quarn.lv2), the render tool beside
#       it (quarn-render, quarn-render.exe), the factory presets in Presets/, INSTALL.txt (where
#       the bundles and the presets go, how to run the tool, what they need) and COPYRIGHT.txt;
#   quarn-vst3_<version>_amd64.deb, which installs the bundles as /usr/lib/vst3/Quarn.vst3 and
#       /usr/lib/lv2/Quarn.lv2 and the presets in /usr/share/vst3/presets/Osterin/Quarn;
#   quarn-render_<version>_amd64.deb, which installs the tool as /usr/bin/quarn-render with its
#       manual page, and depends on quarn-vst3 of the same version;
#   SHA256SUMS over the four.
# The same commit gives the same bytes, whatever commit build/ and build-win/ were built at
# before: file times are the commit's, owners root, order sorted, and the builds rebuild what the
# commit changes, its time included. A work tree with uncommitted changes makes a release marked
# "+dirty" in its version (scripts/release-version.sh).
# QUARN_MAINTAINER names the Debian package's maintainer ("Name <address>").
set -euo pipefail
cd "$(dirname "$0")/.."

dist=$(realpath -m "${1:-dist}")
version=$(scripts/release-version.sh)
maintainer=${QUARN_MAINTAINER:-Osterin <packages@osterin.example>}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

scripts/install-packages.sh scripts/packages-release.txt
scripts/build.sh
scripts/build-windows.sh
image_libs=$(scripts/build-image-libs.sh linux)

linux_bundle=build/Quarn_artefacts/Release/VST3/Quarn.vst3
lv2_bundle=build/Quarn_artefacts/Release/LV2/Quarn.lv2
windows_bundle=build-win/Quarn_artefacts/Release/VST3/Quarn.vst3
linux_presets=build/presets
windows_presets=build-win/presets
module=$linux_bundle/Contents/x86_64-linux/Quarn.so
linux_render=build/tools/quarn-render/quarn-render_artefacts/Release/quarn-render
windows_render=build-win/tools/quarn-render/quarn-render_artefacts/Release/quarn-render.exe
lv2_module=$lv2_bundle/libQuarn.so

{ tests/module/linux-needed.sh "$linux_bundle" && tests/module/linux-needed.sh "$lv2_bundle"; } > /dev/null || {
    echo "build/ links the system's image libraries: remove build/ and run again" >&2; exit 1; }
tests/module/linux-needed.sh "$linux_render" > /dev/null || {
    echo "build/ links quarn-render with the system's libFLAC: remove build/ and run again" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022

# The notices of everything in the module: ours, then the Debian copyright files of the works
# built into it, then those of the lines given (title|file), for what else the release file holds.
notices() {
    cat packaging/COPYRIGHT.txt
    local title file
    while IFS='|' read -r title file; do
        [ -n "$title" ] || continue
        printf '\n\n%s\n%s\n\n' "$title" "${title//?/=}"
        cat "$file"
    done <<EOF_NOTICES
JUCE and the VST3 SDK interfaces (juce-modules-source)|/usr/share/doc/juce-modules-source/copyright
libpng (libpng1.6)|$image_libs/share/doc/libpng1.6/copyright
libjpeg-turbo (libjpeg-turbo)|$image_libs/share/doc/libjpeg-turbo/copyright
zlib (zlib1g)|/usr/share/doc/zlib1g/copyright
DejaVu Sans (fonts-dejavu-core)|/usr/share/doc/fonts-dejavu-core/copyright
${1:-}
${2:-}
EOF_NOTICES
}

# The libraries linked into the Linux quarn-render.
flac_notices="libFLAC (libflac-dev)|/usr/share/doc/libflac-dev/copyright"
ogg_notices="libogg (libogg-dev)|/usr/share/doc/libogg-dev/copyright"

# What binaries need of the C and C++ runtimes: the highest symbol versions they use.
highest_version() {
    local version=$1
    shift
    for binary in "$@"; do objdump -T "$binary"; done | grep -o "${version}_[0-9.]*" | sort -uV | tail -n 1
}

fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@GLIBC@|$(highest_version GLIBC "$module" "$lv2_module" | cut -d_ -f2)|g" \
        -e "s|@GLIBCXX@|$(highest_version GLIBCXX "$module" "$lv2_module")|g" \
        -e "s|@TOOL_GLIBC@|$(highest_version GLIBC "$linux_render" | cut -d_ -f2)|g" "$@"
}

# Permissions as a umask of 022 gives them, every time the commit's.
normalise() {
    chmod -R u+rwX,go+rX,go-w "$1"
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

tarball=Quarn-$version-linux-x86_64.tar.gz
zipfile=Quarn-$version-windows-x64.zip
deb=quarn-vst3_${version}_amd64.deb
render_deb=quarn-render_${version}_amd64.deb
mkdir -p "$work/out"

# The Linux archive.
mkdir "$work/linux"
cp -r "$linux_bundle" "$lv2_bundle" "$work/linux/"
cp -r "$linux_presets" "$work/linux/Presets"
cp "$linux_render" "$work/linux/"
fill packaging/INSTALL-linux.txt > "$work/linux/INSTALL.txt"
notices "$flac_notices" "$ogg_notices" > "$work/linux/COPYRIGHT.txt"
normalise "$work/linux"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$work/linux" -cf - Quarn.vst3 Quarn.lv2 quarn-render Presets INSTALL.txt COPYRIGHT.txt | gzip -9 -n > "$work/out/$tarball"

# The Windows archive, its text files with Windows line ends; zip takes file times as local time.
mkdir "$work/windows"
cp -r "$windows_bundle" "$work/windows/"
cp -r "$windows_presets" "$work/windows/Presets"
cp "$windows_render" "$work/windows/"
fill packaging/INSTALL-windows.txt | sed 's/$/\r/' > "$work/windows/INSTALL.txt"
notices "MinGW-w64 run-time libraries (mingw-w64-x86-64-dev)|/usr/share/doc/mingw-w64-x86-64-dev/copyright" \
    | sed 's/$/\r/' > "$work/windows/COPYRIGHT.txt"
normalise "$work/windows"
(cd "$work/windows" && find Quarn.vst3 quarn-render.exe Presets INSTALL.txt COPYRIGHT.txt | LC_ALL=C sort \
    | TZ=UTC zip -X -q -9 -@ "$work/out/$zipfile")

# The Debian package. dpkg-shlibdeps reads the module's library needs and wants a source package
# around it, which a stub control file stands for.
root=$work/deb
install -d "$root/DEBIAN" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/share/doc/quarn-vst3"
cp -r "$linux_bundle" "$root/usr/lib/vst3/"
cp -r "$lv2_bundle" "$root/usr/lib/lv2/"
install -d "$root/usr/share/vst3/presets/Osterin"
cp -r "$linux_presets" "$root/usr/share/vst3/presets/Osterin/Quarn"
install -D -m 644 packaging/deb/lintian-overrides "$root/usr/share/lintian/overrides/quarn-vst3"
notices "" > "$root/usr/share/doc/quarn-vst3/copyright"
fill packaging/deb/changelog | sed -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" | gzip -9 -n > "$root/usr/share/doc/quarn-vst3/changelog.gz"

mkdir -p "$work/shlibs/debian"
printf 'Source: quarn\n\nPackage: quarn-vst3\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
linked=$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$root/usr/lib/vst3/Quarn.vst3/Contents/x86_64-linux/Quarn.so" \
             -e"$root/usr/lib/lv2/Quarn.lv2/libQuarn.so" | sed -n 's/^shlibs:Depends=//p')

# The framework's X11 code opens these by name (dlopen) when the editor appears, where
# dpkg-shlibdeps cannot see them: libX11.so.6, libXext.so.6, libXcursor.so.1, libXinerama.so.1,
# libXrandr.so.2 and libXss.so.1. Depends rather than Recommends: without libX11 the editor cannot
# open, the others serve its cursors, screen layout and screen saver, and all of them are small
# and present wherever a host with a graphical interface runs.
opened_by_the_editor="libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1"
depends="$linked, $opened_by_the_editor"
homepage=$(sed -n 's/^QUARN_MAKER_URL:STRING=//p' build/CMakeCache.txt)

# Installed-Size as dpkg-gencontrol counts it, from the files rather than from what a file system
# allots them: each file's size rounded up to whole KiB, and 1 KiB for every directory.
installed_size=$(find "$root" -path "$root/DEBIAN" -prune -o -printf '%y %s\n' \
                     | awk '{ total += $1 == "d" ? 1 : int (($2 + 1023) / 1024) } END { print total }')

fill packaging/deb/control | sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@DEPENDS@|$depends|" \
    -e "s|@HOMEPAGE@|$homepage|" -e "s|@INSTALLED_SIZE@|$installed_size|" \
    > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
normalise "$root"
dpkg-deb --root-owner-group -Zxz --build "$root" "$work/out/$deb" > /dev/null

# The render tool's Debian package: the program stripped as dh_strip strips it, its manual page
# as the program prints it, the notices of the program's own libraries, its lintian overrides.
root=$work/render-deb
install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/quarn-render"
install -m 755 "$linux_render" "$root/usr/bin/quarn-render"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/quarn-render"
HOME=/nonexistent "$linux_render" --help-man | gzip -9 -n > "$root/usr/share/man/man1/quarn-render.1.gz"
notices "$flac_notices" "$ogg_notices" > "$root/usr/share/doc/quarn-render/copyright"
install -D -m 644 packaging/deb/render-lintian-overrides "$root/usr/share/lintian/overrides/quarn-render"
fill packaging/deb/changelog | sed -e "s|^quarn-vst3 |quarn-render |" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" | gzip -9 -n > "$root/usr/share/doc/quarn-render/changelog.gz"

printf 'Source: quarn\n\nPackage: quarn-render\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
linked=$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$root/usr/bin/quarn-render" | sed -n 's/^shlibs:Depends=//p')
installed_size=$(find "$root" -path "$root/DEBIAN" -prune -o -printf '%y %s\n' \
                     | awk '{ total += $1 == "d" ? 1 : int (($2 + 1023) / 1024) } END { print total }')
fill packaging/deb/render-control | sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@DEPENDS@|quarn-vst3 (= $version), $linked|" \
    -e "s|@HOMEPAGE@|$homepage|" -e "s|@INSTALLED_SIZE@|$installed_size|" \
    > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
normalise "$root"
dpkg-deb --root-owner-group -Zxz --build "$root" "$work/out/$render_deb" > /dev/null

(cd "$work/out" && sha256sum "$tarball" "$zipfile" "$deb" "$render_deb" > SHA256SUMS)

mkdir -p "$dist"
# The folder holds one release, the one SHA256SUMS lists: files of another version go.
rm -f "$dist"/Quarn-*-linux-x86_64.tar.gz "$dist"/Quarn-*-windows-x64.zip "$dist"/quarn-vst3_*_amd64.deb \
      "$dist"/quarn-render_*_amd64.deb \
      "$dist/SHA256SUMS"
mv "$work/out"/* "$dist/"
echo "Wrote $dist:"
(cd "$dist" && cat SHA256SUMS)
