#!/usr/bin/env bash
# Makes the release of the checked-out commit: builds the Linux and Windows bundles (Release) and
# writes into dist/ (or the folder given)
#   Quarn-<version>-linux-x86_64.tar.gz and Quarn-<version>-windows-x64.zip, each with the bundle
#       folder Quarn.vst3 (and, for Linux, the LV2 bundle folder Quarn.lv2), INSTALL.txt (where the
#       bundles go, what they need) and COPYRIGHT.txt;
#   quarn-vst3_<version>_amd64.deb, which installs the bundles as /usr/lib/vst3/Quarn.vst3 and
#       /usr/lib/lv2/Quarn.lv2;
#   SHA256SUMS over the three.
# The same commit gives the same bytes: file times are the commit's, owners root, order sorted.
# QUARN_MAINTAINER names the Debian package's maintainer ("Name <address>").
set -euo pipefail
cd "$(dirname "$0")/.."

dist=$(realpath -m "${1:-dist}")
version=$(head -n 1 VERSION)
maintainer=${QUARN_MAINTAINER:-Osterin <packages@osterin.example>}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

scripts/install-packages.sh scripts/packages-release.txt
scripts/build.sh
scripts/build-windows.sh
image_libs=$(scripts/build-image-libs.sh linux)

linux_bundle=build/Quarn_artefacts/Release/VST3/Quarn.vst3
lv2_bundle=build/Quarn_artefacts/Release/LV2/Quarn.lv2
windows_bundle=build-win/Quarn_artefacts/Release/VST3/Quarn.vst3
module=$linux_bundle/Contents/x86_64-linux/Quarn.so
lv2_module=$lv2_bundle/libQuarn.so

{ tests/module/linux-needed.sh "$linux_bundle" && tests/module/linux-needed.sh "$lv2_bundle"; } > /dev/null || {
    echo "build/ links the system's image libraries: remove build/ and run again" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022

# The notices of everything in the module: ours, then the Debian copyright files of the works
# built into it.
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
$1
EOF_NOTICES
}

# What the modules need of the C and C++ runtimes: the highest symbol versions they use.
highest_version() {
    { objdump -T "$module"; objdump -T "$lv2_module"; } | grep -o "$1_[0-9.]*" | sort -uV | tail -n 1
}

fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@GLIBC@|$(highest_version GLIBC | cut -d_ -f2)|g" \
        -e "s|@GLIBCXX@|$(highest_version GLIBCXX)|g" "$@"
}

# Permissions as a umask of 022 gives them, every time the commit's.
normalise() {
    chmod -R u+rwX,go+rX,go-w "$1"
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

tarball=Quarn-$version-linux-x86_64.tar.gz
zipfile=Quarn-$version-windows-x64.zip
deb=quarn-vst3_${version}_amd64.deb
mkdir -p "$work/out"

# The Linux archive.
mkdir "$work/linux"
cp -r "$linux_bundle" "$lv2_bundle" "$work/linux/"
fill packaging/INSTALL-linux.txt > "$work/linux/INSTALL.txt"
notices "" > "$work/linux/COPYRIGHT.txt"
normalise "$work/linux"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$work/linux" -cf - Quarn.vst3 Quarn.lv2 INSTALL.txt COPYRIGHT.txt | gzip -9 -n > "$work/out/$tarball"

# The Windows archive, its text files with Windows line ends; zip takes file times as local time.
mkdir "$work/windows"
cp -r "$windows_bundle" "$work/windows/"
fill packaging/INSTALL-windows.txt | sed 's/$/\r/' > "$work/windows/INSTALL.txt"
notices "MinGW-w64 run-time libraries (mingw-w64-x86-64-dev)|/usr/share/doc/mingw-w64-x86-64-dev/copyright" \
    | sed 's/$/\r/' > "$work/windows/COPYRIGHT.txt"
normalise "$work/windows"
(cd "$work/windows" && find Quarn.vst3 INSTALL.txt COPYRIGHT.txt | LC_ALL=C sort \
    | TZ=UTC zip -X -q -9 -@ "$work/out/$zipfile")

# The Debian package. dpkg-shlibdeps reads the module's library needs and wants a source package
# around it, which a stub control file stands for.
root=$work/deb
install -d "$root/DEBIAN" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/share/doc/quarn-vst3"
cp -r "$linux_bundle" "$root/usr/lib/vst3/"
cp -r "$lv2_bundle" "$root/usr/lib/lv2/"
install -D -m 644 packaging/deb/lintian-overrides "$root/usr/share/lintian/overrides/quarn-vst3"
notices "" > "$root/usr/share/doc/quarn-vst3/copyright"
fill packaging/deb/changelog | sed -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" | gzip -9 -n > "$root/usr/share/doc/quarn-vst3/changelog.gz"

mkdir -p "$work/shlibs/debian"
printf 'Source: quarn\n\nPackage: quarn-vst3\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$root/usr/lib/vst3/Quarn.vst3/Contents/x86_64-linux/Quarn.so" \
              -e"$root/usr/lib/lv2/Quarn.lv2/libQuarn.so" | sed -n 's/^shlibs:Depends=//p')
homepage=$(sed -n 's/^QUARN_MAKER_URL:STRING=//p' build/CMakeCache.txt)

fill packaging/deb/control | sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@DEPENDS@|$depends|" \
    -e "s|@HOMEPAGE@|$homepage|" -e "s|@INSTALLED_SIZE@|$(du -sk --apparent-size "$root/usr" | cut -f1)|" \
    > "$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
normalise "$root"
dpkg-deb --root-owner-group -Zxz --build "$root" "$work/out/$deb" > /dev/null

(cd "$work/out" && sha256sum "$tarball" "$zipfile" "$deb" > SHA256SUMS)

mkdir -p "$dist"
rm -f "$dist/$tarball" "$dist/$zipfile" "$dist/$deb" "$dist/SHA256SUMS"
mv "$work/out"/* "$dist/"
echo "Wrote $dist:"
(cd "$dist" && cat SHA256SUMS)
