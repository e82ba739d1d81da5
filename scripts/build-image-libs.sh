#!/usr/bin/env bash
# Builds the static libpng and libjpeg that JUCE's image decoders link, from Debian's own source
# packages at pinned versions, for the given target, and prints the folder they are installed in:
#   linux:   position-independent, for the Linux module, which then needs no image library of the
#            system's (other distributions name and version them differently);
#   windows: cross-built with MinGW-w64 (Debian ships neither for MinGW);
#   arm64:   cross-built for 64-bit ARM Linux, position-independent, as for linux.
# The result is cached, keyed by everything that goes into it, so later runs reuse it without
# touching the network.
set -euo pipefail
cd "$(dirname "$0")/.."

png_version="1.6.39-2+deb12u5"
jpeg_version="1:2.1.5-2"

cache=${QUARN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quarn}

case "${1:-}" in
    linux)
        target_options=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
        zlib_include=/usr/include
        zlib_library=/usr/lib/x86_64-linux-gnu/libz.a
        compiler_version=$(c++ --version)
        target_cache=$cache/linux-x86_64 ;;
    windows)
        toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
        target_options=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
        zlib_include=/usr/x86_64-w64-mingw32/include
        zlib_library=/usr/x86_64-w64-mingw32/lib/libz.a
        compiler_version=$(cat "$toolchain"; x86_64-w64-mingw32-g++-posix --version)
        target_cache=$cache/mingw-w64 ;;
    arm64)
        toolchain=$PWD/cmake/aarch64-linux-gnu.cmake
        target_options=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
        zlib_include=/usr/include
        zlib_library=/usr/lib/aarch64-linux-gnu/libz.a
        compiler_version=$(cat "$toolchain"; aarch64-linux-gnu-g++ --version)
        target_cache=$cache/linux-aarch64 ;;
    *)
        echo "usage: $0 linux|windows|arm64" >&2
        exit 2 ;;
esac

key=$( { cat scripts/build-image-libs.sh; echo "$1 $compiler_version"; } | sha256sum | cut -c1-16)
prefix=$target_cache/prefix-$key

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Source packages come through apt with a private copy of the machine's Debian sources turned into
# deb-src entries, so the system's own apt configuration and lists stay as they are.
fetch_sources() {
    local apt=$cache/apt
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"

    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ -f "$file" ]; then
            sed -n 's/^deb \(.*\)/deb-src \1/p' "$file" > "$apt/sources.list.d/$(basename "$file")"
        fi
    done

    for file in /etc/apt/sources.list.d/*.sources; do
        if [ -f "$file" ]; then
            sed 's/^Types:.*/Types: deb-src/' "$file" > "$apt/sources.list.d/$(basename "$file")"
        fi
    done

    local options=(-o "Dir::Etc::SourceList=/dev/null"
                   -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                   -o "Dir::State::Lists=$apt/lists"
                   -o "Dir::Cache=$apt/cache"
                   -o "APT::Sandbox::User=$(id -un)")

    # A repository without source indexes only makes the update complain; apt-get source decides.
    apt-get "${options[@]}" -qq update || echo "Some source indexes could not be fetched" >&2
    (cd "$1" && apt-get "${options[@]}" -qq source "libpng1.6=$png_version" "libjpeg-turbo=$jpeg_version")
}

# Both targets share the sources; a lock keeps two builds that start together from fetching at once.
sources=$cache/sources-${png_version}-${jpeg_version#*:}
mkdir -p "$cache"
exec 9> "$cache/sources.lock"
flock 9

if [ ! -f "$sources/.complete" ]; then
    echo "Fetching Debian source packages libpng1.6 $png_version and libjpeg-turbo $jpeg_version" >&2
    rm -rf "$sources"
    mkdir -p "$sources"
    fetch_sources "$sources" >&2
    touch "$sources/.complete"
fi

flock -u 9

echo "Building libpng and libjpeg for $1 into $prefix" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# libjpeg compiles its build date into the library (and so into the module): the date of the
# Debian source package, so that a cache built on another day gives the same bytes.
build_static() {
    local source=$1
    shift
    local -x SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)
    cmake -S "$source" -B "$work/$(basename "$source")" -G Ninja "${target_options[@]}" \
          -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$work/prefix" -Wno-dev \
          "$@" > "$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
    cmake --build "$work/$(basename "$source")" --target install --parallel "$(nproc)" > "$work/build.log" \
        || { cat "$work/build.log" >&2; exit 1; }
}

build_static "$sources"/libpng1.6-* \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_INCLUDE_DIR="$zlib_include" -DZLIB_LIBRARY="$zlib_library"

build_static "$sources"/libjpeg-turbo-* \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# Their Debian copyright files go along, for the notices of the packages that embed them.
for source in "$sources"/libpng1.6-* "$sources"/libjpeg-turbo-*; do
    name=$(basename "$source")
    install -D -m 644 "$source/debian/copyright" "$work/prefix/share/doc/${name%-*}/copyright"
done

# JUCE reads libjpeg's internals (it defines JPEG_INTERNALS), which the install leaves out.
cp "$sources"/libjpeg-turbo-*/jpegint.h "$work/prefix/include/"

# JUCE includes jpeglib.h inside a namespace after <windows.h>, and then names that namespace's
# `boolean`; the Windows jconfig.h skips its typedef once <rpcndr.h> has been read, so make it
# unconditional (both are unsigned char).
if [ "$1" = windows ]; then
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$work/prefix/include/jconfig.h"
    if grep -q "__RPCNDR_H__" "$work/prefix/include/jconfig.h"; then
        echo "jconfig.h still guards its boolean typedef" >&2
        exit 1
    fi
fi

rm -rf "$prefix"
mkdir -p "$target_cache"
mv "$work/prefix" "$prefix"
touch "$prefix/.complete"
echo "$prefix"
