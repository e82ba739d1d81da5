#!/usr/bin/env bash
# Makes the release of the checked-out commit: builds the Linux x86-64, Linux aarch64 and Windows
# bundles (Release) and writes into dist/ (or the folder given), in place of any release there,
#   Quarn-<version>-linux-x86_64.tar.gz and Quarn-<version>-linux-aarch64.tar.gz, each with the
#       VST3 bundle folder Quarn.vst3 holding both Linux machines' modules (x86_64-linux and
#       aarch64-linux, with one moduleinfo.json), the LV2 bundle folder Quarn.lv2, the render
#       tool quarn-render, the live player quarn-play and the standalone app quarn of its own
#       machine, the factory presets in Presets/, INSTALL.txt (where
#       the bundles and the presets go, how to run the tool, what they need) and COPYRIGHT.txt;
#   Quarn-<version>-windows-x64.zip, the same for Windows: Quarn.vst3, quarn-render.exe, the
#       standalone app Quarn.exe, Presets/, INSTALL.txt and COPYRIGHT.txt;
#   quarn-vst3_<version>_amd64.deb and quarn-vst3_<version>_arm64.deb, which install the bundles of
#       their machine as /usr/lib/vst3/Quarn.vst3 and /usr/lib/lv2/Quarn.lv2 and the presets in
#       /usr/share/vst3/presets/Osterin/Quarn;
#   quarn-render_<version>_amd64.deb and quarn-render_<version>_arm64.deb, which install the tools
#       as /usr/bin/quarn-render and /usr/bin/quarn-play with their manual pages, and depend on
#       quarn-vst3 of the same version;
#   quarn_<version>_amd64.deb and quarn_<version>_arm64.deb, which install the standalone app as
#       /usr/bin/quarn with its desktop entry, icon and metainfo;
#   SHA256SUMS over the nine.
# The release is built in trees of its own, made afresh every time in build-release/ (linux-x86_64,
# linux-aarch64, windows-x64), so that it holds what the commit and the machine's packages give
# now: a build tree links again only what is newer than its output, and an upgraded package's files
# keep their older times. The same commit gives the same bytes from any checkout: file times are
# the commit's, owners root, order sorted, and nothing built names the checkout's folder (the
# compiler maps it out, and quarn-render finds its build tree's bundle from its own folder). A
# work tree with uncommitted changes makes a release marked "+dirty" in its version
# (scripts/release-version.sh).
# QUARN_MAINTAINER names the Debian package's maintainer ("Name <address>").
set -euo pipefail
cd "$(dirname "$0")/.."

dist=$(realpath -m "${1:-dist}")
version=$(scripts/release-version.sh)
maintainer=${QUARN_MAINTAINER:-Osterin <packages@osterin.example>}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-arm64.txt scripts/packages-windows.txt \
                            scripts/packages-release.txt
image_libs=$(scripts/build-image-libs.sh linux)

# QUARN_RELEASE_TREES="LINUX AARCH64 WINDOWS" packages three build trees made already instead: the
# package tests package the trees they tested so, and compare that with a release built afresh.
if [ -n "${QUARN_RELEASE_TREES:-}" ]; then
    read -r linux_build arm_build windows_build <<< "$QUARN_RELEASE_TREES"
else
    linux_build=build-release/linux-x86_64
    arm_build=build-release/linux-aarch64
    windows_build=build-release/windows-x64

    # The three builds go side by side, sharing the compile jobs, each with only what the release
    # holds (no tests, no benchmarks).
    rm -rf build-release
    mkdir -p build-release
    jobs=${QUARN_BUILD_JOBS:-$(nproc)} share=2
    declare -A builds
    for script in build.sh:$linux_build build-arm64.sh:$arm_build build-windows.sh:$windows_build; do
        QUARN_BUILD_DIR=${script#*:} QUARN_BUILD_JOBS=$(( (jobs + share) / 3 > 0 ? (jobs + share) / 3 : 1 )) \
            scripts/${script%%:*} -DBUILD_TESTING=OFF > "${script#*:}.log" 2>&1 &
        builds[${script#*:}]=$!
        share=$(( share - 1 ))
    done
    failed=0
    for build in "${!builds[@]}"; do
        wait "${builds[$build]}" || { cat "$build.log" >&2; echo "the release build in $build/ failed" >&2; failed=1; }
    done
    [ $failed -eq 0 ] || exit 1
fi

linux_bundle=$linux_build/Quarn_artefacts/Release/VST3/Quarn.vst3
lv2_bundle=$linux_build/Quarn_artefacts/Release/LV2/Quarn.lv2
windows_bundle=$windows_build/Quarn_artefacts/Release/VST3/Quarn.vst3
linux_presets=$linux_build/presets
windows_presets=$windows_build/presets
module=$linux_bundle/Contents/x86_64-linux/Quarn.so
linux_render=$linux_build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render
windows_render=$windows_build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render.exe
lv2_module=$lv2_bundle/libQuarn.so
arm_bundle=$arm_build/Quarn_artefacts/Release/VST3/Quarn.vst3
arm_lv2_bundle=$arm_build/Quarn_artefacts/Release/LV2/Quarn.lv2
arm_module=$arm_bundle/Contents/aarch64-linux/Quarn.so
arm_render=$arm_build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render
linux_play=$linux_build/apps/quarn-play/quarn-play_artefacts/Release/quarn-play
arm_play=$arm_build/apps/quarn-play/quarn-play_artefacts/Release/quarn-play
arm_lv2_module=$arm_lv2_bundle/libQuarn.so
linux_app=$linux_build/QuarnApp_artefacts/Release/Standalone/quarn
arm_app=$arm_build/QuarnApp_artefacts/Release/Standalone/quarn
windows_app=$windows_build/QuarnApp_artefacts/Release/Standalone/Quarn.exe

for build in $linux_build $arm_build; do
    bundles=("$build/Quarn_artefacts/Release/VST3/Quarn.vst3" "$build/Quarn_artefacts/Release/LV2/Quarn.lv2")
    { tests/module/linux-needed.sh "${bundles[0]}" && tests/module/linux-needed.sh "${bundles[1]}"; } > /dev/null || {
        echo "$build/ links the system's image libraries" >&2; exit 1; }
    tests/module/linux-needed.sh "$build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render" > /dev/null || {
        echo "$build/ links quarn-render with the system's libFLAC" >&2; exit 1; }
done

# The two machines' bundles hold the same description and presets, which the released bundle and
# archives carry once, from the x86-64 build.
cmp "$linux_bundle/Contents/Resources/moduleinfo.json" "$arm_bundle/Contents/Resources/moduleinfo.json" > /dev/null || {
    echo "the x86-64 and aarch64 modules describe their classes differently" >&2; exit 1; }
diff -r "$linux_presets" "$arm_build/presets" > /dev/null || {
    echo "the x86-64 and aarch64 builds wrote different presets" >&2; exit 1; }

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

# The machine a Linux release file is for: its modules and tool, the name of its archive and of its
# Debian architecture, its processor's description.
machine() {
    case "$1" in
        x86_64)
            machine_modules=("$module" "$lv2_module") machine_render=$linux_render machine_play=$linux_play machine_app=$linux_app
            machine_lv2=$lv2_bundle machine_bundle=$linux_bundle machine_folder=x86_64-linux
            deb_arch=amd64 machine_name=x86-64 strip_tool=strip
            processor="An x86-64 processor (it uses AVX2 where the processor has it)." ;;
        aarch64)
            machine_modules=("$arm_module" "$arm_lv2_module") machine_render=$arm_render machine_play=$arm_play machine_app=$arm_app
            machine_lv2=$arm_lv2_bundle machine_bundle=$arm_bundle machine_folder=aarch64-linux
            deb_arch=arm64 machine_name="64-bit ARM" strip_tool=aarch64-linux-gnu-strip
            processor="A 64-bit ARM processor (ARMv8-A: from the Cortex-A53 on) and a 64-bit (arm64) system." ;;
    esac
}

# Fills a template for the machine that machine() last chose (x86-64 for the Windows files).
fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@GLIBC@|$(highest_version GLIBC "${machine_modules[@]}" | cut -d_ -f2)|g" \
        -e "s|@GLIBCXX@|$(highest_version GLIBCXX "${machine_modules[@]}")|g" \
        -e "s|@TOOL_GLIBC@|$(highest_version GLIBC "$machine_render" | cut -d_ -f2)|g" \
        -e "s|@MACHINE@|$machine_name|g" -e "s|@PROCESSOR@|$processor|g" -e "s|@DEB_ARCH@|$deb_arch|g" \
        -e "s|@BUNDLE_ARCH@|$machine_folder|g" "$@"
}

# Permissions as a umask of 022 gives them, every time the commit's.
normalise() {
    chmod -R u+rwX,go+rX,go-w "$1"
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

zipfile=Quarn-$version-windows-x64.zip
mkdir -p "$work/out"

# The VST3 bundle of both Linux machines: the x86-64 one with the aarch64 module beside its own.
both=$work/both/Quarn.vst3
mkdir -p "$work/both"
cp -r "$linux_bundle" "$both"
cp -r "$arm_bundle/Contents/aarch64-linux" "$both/Contents/"

# The Linux archive of one machine (x86_64, aarch64): the two-machine VST3 bundle, and that
# machine's LV2 bundle and tool.
linux_archive() {
    machine "$1"
    local folder=$work/linux-$1
    mkdir "$folder"
    cp -r "$both" "$machine_lv2" "$folder/"
    cp -r "$linux_presets" "$folder/Presets"
    cp "$machine_render" "$machine_play" "$machine_app" "$folder/"
    if [ "$1" = aarch64 ]; then
        cat packaging/INSTALL-linux.txt packaging/INSTALL-raspberry-pi.txt | fill > "$folder/INSTALL.txt"
    else
        fill packaging/INSTALL-linux.txt > "$folder/INSTALL.txt"
    fi
    notices "$flac_notices" "$ogg_notices" > "$folder/COPYRIGHT.txt"
    normalise "$folder"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
        -C "$folder" -cf - Quarn.vst3 Quarn.lv2 quarn-render quarn-play quarn Presets INSTALL.txt COPYRIGHT.txt \
        | gzip -9 -n > "$work/out/Quarn-$version-linux-$1.tar.gz"
}

linux_archive x86_64
linux_archive aarch64

# The Windows archive, its text files with Windows line ends; zip takes file times as local time.
machine x86_64
mkdir "$work/windows"
cp -r "$windows_bundle" "$work/windows/"
cp -r "$windows_presets" "$work/windows/Presets"
cp "$windows_render" "$windows_app" "$work/windows/"
fill packaging/INSTALL-windows.txt | sed 's/$/\r/' > "$work/windows/INSTALL.txt"
notices "MinGW-w64 run-time libraries (mingw-w64-x86-64-dev)|/usr/share/doc/mingw-w64-x86-64-dev/copyright" \
    | sed 's/$/\r/' > "$work/windows/COPYRIGHT.txt"
normalise "$work/windows"
(cd "$work/windows" && find Quarn.vst3 quarn-render.exe Quarn.exe Presets INSTALL.txt COPYRIGHT.txt | LC_ALL=C sort \
    | TZ=UTC zip -X -q -9 -@ "$work/out/$zipfile")

homepage=$(sed -n 's/^QUARN_MAKER_URL:STRING=//p' "$linux_build/CMakeCache.txt")

# dpkg-shlibdeps reads a binary's library needs, for the Debian architecture given, and wants a
# source package around it, which a stub control file stands for.
# shlibs_depends PACKAGE BINARY...
shlibs_depends() {
    local package=$1
    shift
    rm -rf "$work/shlibs"
    mkdir -p "$work/shlibs/debian"
    printf 'Source: quarn\n\nPackage: %s\nArchitecture: %s\n' "$package" "$deb_arch" > "$work/shlibs/debian/control"
    (cd "$work/shlibs" && dpkg-architecture -a "$deb_arch" -c dpkg-shlibdeps -O "${@/#/-e}" 2> /dev/null \
         | sed -n 's/^shlibs:Depends=//p')
}

# Installed-Size as dpkg-gencontrol counts it, from the files rather than from what a file system
# allots them: each file's size rounded up to whole KiB, and 1 KiB for every directory.
installed_size() {
    find "$1" -path "$1/DEBIAN" -prune -o -printf '%y %s\n' \
        | awk '{ total += $1 == "d" ? 1 : int (($2 + 1023) / 1024) } END { print total }'
}

# debian_package ROOT FILE: the package's md5sums, its files' times and modes, and the package.
debian_package() {
    (cd "$1" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$1/DEBIAN/md5sums"
    normalise "$1"
    dpkg-deb --root-owner-group -Zxz --build "$1" "$work/out/$2" > /dev/null
}

# The plug-in's Debian package of one machine: its own module in the VST3 bundle.
vst3_deb() {
    machine "$1"
    local root=$work/deb-$1
    install -d "$root/DEBIAN" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/share/doc/quarn-vst3"
    cp -r "$machine_bundle" "$root/usr/lib/vst3/"
    cp -r "$machine_lv2" "$root/usr/lib/lv2/"
    install -d "$root/usr/share/vst3/presets/Osterin"
    cp -r "$linux_presets" "$root/usr/share/vst3/presets/Osterin/Quarn"
    install -d "$root/usr/share/lintian/overrides"
    fill packaging/deb/lintian-overrides > "$root/usr/share/lintian/overrides/quarn-vst3"
    notices "" > "$root/usr/share/doc/quarn-vst3/copyright"
    fill packaging/deb/changelog | sed -e "s|@MAINTAINER@|$maintainer|" \
        -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" | gzip -9 -n > "$root/usr/share/doc/quarn-vst3/changelog.gz"

    local linked
    linked=$(shlibs_depends quarn-vst3 "$root/usr/lib/vst3/Quarn.vst3/Contents/$machine_folder/Quarn.so" \
                 "$root/usr/lib/lv2/Quarn.lv2/libQuarn.so")

    # The framework's X11 code opens these by name (dlopen) when the editor appears, where
    # dpkg-shlibdeps cannot see them: libX11.so.6, libXext.so.6, libXcursor.so.1, libXinerama.so.1,
    # libXrandr.so.2 and libXss.so.1. Depends rather than Recommends: without libX11 the editor
    # cannot open, the others serve its cursors, screen layout and screen saver, and all of them
    # are small and present wherever a host with a graphical interface runs.
    local opened_by_the_editor="libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1"

    fill packaging/deb/control | sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@DEPENDS@|$linked, $opened_by_the_editor|" \
        -e "s|@HOMEPAGE@|$homepage|" -e "s|@INSTALLED_SIZE@|$(installed_size "$root")|" > "$root/DEBIAN/control"
    debian_package "$root" "quarn-vst3_${version}_$deb_arch.deb"
}

# The render tool's Debian package of one machine: the program stripped as dh_strip strips it, its
# manual page as the (x86-64) program prints it, the notices of the program's own libraries, its
# lintian overrides.
render_deb() {
    machine "$1"
    local root=$work/render-deb-$1
    install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/quarn-render"
    install -m 755 "$machine_render" "$root/usr/bin/quarn-render"
    install -m 755 "$machine_play" "$root/usr/bin/quarn-play"
    "$strip_tool" --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/quarn-render" "$root/usr/bin/quarn-play"
    HOME=/nonexistent "$linux_render" --help-man | gzip -9 -n > "$root/usr/share/man/man1/quarn-render.1.gz"
    HOME=/nonexistent "$linux_play" --help-man | gzip -9 -n > "$root/usr/share/man/man1/quarn-play.1.gz"
    notices "$flac_notices" "$ogg_notices" > "$root/usr/share/doc/quarn-render/copyright"
    install -D -m 644 packaging/deb/render-lintian-overrides "$root/usr/share/lintian/overrides/quarn-render"
    fill packaging/deb/changelog | sed -e "s|^quarn-vst3 |quarn-render |" -e "s|@MAINTAINER@|$maintainer|" \
        -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" | gzip -9 -n > "$root/usr/share/doc/quarn-render/changelog.gz"

    local linked
    linked=$(shlibs_depends quarn-render "$root/usr/bin/quarn-render" "$root/usr/bin/quarn-play")
    # quarn-play's JACK library comes from JACK or PipeWire: an alternative, whose "|" sed must not read.
    fill packaging/deb/render-control | sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@DEPENDS@|quarn-vst3 (= $version), ${linked//|/\\|}|" \
        -e "s|@HOMEPAGE@|$homepage|" -e "s|@INSTALLED_SIZE@|$(installed_size "$root")|" > "$root/DEBIAN/control"
    debian_package "$root" "quarn-render_${version}_$deb_arch.deb"
}

# The standalone app's Debian package of one machine: the program stripped as the render tool's,
# its manual page, its desktop entry, icon and AppStream metainfo.
app_deb() {
    machine "$1"
    local root=$work/app-deb-$1 desktop=apps/standalone/desktop id=example.osterin.Quarn
    install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/quarn"
    install -m 755 "$machine_app" "$root/usr/bin/quarn"
    "$strip_tool" --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/quarn"
    fill packaging/deb/quarn.1 | gzip -9 -n > "$root/usr/share/man/man1/quarn.1.gz"
    install -D -m 644 "$desktop/$id.desktop" "$root/usr/share/applications/$id.desktop"
    install -D -m 644 "$desktop/$id.svg" "$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
    install -d "$root/usr/share/metainfo"
    fill "$desktop/$id.metainfo.xml" | sed -e "s|@HOMEPAGE@|$homepage|" \
        -e "s|@DATE@|$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)|" > "$root/usr/share/metainfo/$id.metainfo.xml"
    notices "" > "$root/usr/share/doc/quarn/copyright"
    install -D -m 644 packaging/deb/app-lintian-overrides "$root/usr/share/lintian/overrides/quarn"
    fill packaging/deb/changelog | sed -e "s|^quarn-vst3 |quarn |" -e "s|@MAINTAINER@|$maintainer|" \
        -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" | gzip -9 -n > "$root/usr/share/doc/quarn/changelog.gz"

    # The editor's X11 libraries, which the framework opens by name, as for quarn-vst3.
    local linked
    linked=$(shlibs_depends quarn "$root/usr/bin/quarn")
    fill packaging/deb/app-control | sed -e "s|@MAINTAINER@|$maintainer|" \
        -e "s|@DEPENDS@|$linked, libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1|" \
        -e "s|@HOMEPAGE@|$homepage|" -e "s|@INSTALLED_SIZE@|$(installed_size "$root")|" > "$root/DEBIAN/control"
    debian_package "$root" "quarn_${version}_$deb_arch.deb"
}

for arch in x86_64 aarch64; do
    vst3_deb $arch
    render_deb $arch
    app_deb $arch
done

(cd "$work/out" && sha256sum Quarn-"$version"-linux-x86_64.tar.gz Quarn-"$version"-linux-aarch64.tar.gz "$zipfile" \
     quarn-vst3_"$version"_amd64.deb quarn-vst3_"$version"_arm64.deb \
     quarn-render_"$version"_amd64.deb quarn-render_"$version"_arm64.deb \
     quarn_"$version"_amd64.deb quarn_"$version"_arm64.deb > SHA256SUMS)

mkdir -p "$dist"
# The folder holds one release, the one SHA256SUMS lists: files of another version go.
rm -f "$dist"/Quarn-*-linux-x86_64.tar.gz "$dist"/Quarn-*-linux-aarch64.tar.gz "$dist"/Quarn-*-windows-x64.zip \
      "$dist"/quarn-vst3_*_amd64.deb "$dist"/quarn-vst3_*_arm64.deb \
      "$dist"/quarn-render_*_amd64.deb "$dist"/quarn-render_*_arm64.deb \
      "$dist"/quarn_*_amd64.deb "$dist"/quarn_*_arm64.deb \
      "$dist/SHA256SUMS"
mv "$work/out"/* "$dist/"
echo "Wrote $dist:"
(cd "$dist" && cat SHA256SUMS)
