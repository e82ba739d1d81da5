#!/usr/bin/env bash
# No file of the release, the archives and the Debian packages unpacked, names the checkout it was
# built from (nor so the release's build trees in it), as text or inside a program or module.
# Usage: build-folders.sh SOURCE_DIR DIST
set -euo pipefail

source_dir=$(realpath "$1") dist=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for file in "$dist"/*; do
    folder=$work/$(basename "$file")
    mkdir "$folder"
    case "$file" in
        *.tar.gz) tar -xzf "$file" -C "$folder" ;;
        *.zip) unzip -q "$file" -d "$folder" ;;
        *.deb) dpkg-deb -R "$file" "$folder" ;;
        *) cp "$file" "$folder/" ;;
    esac
done

# Compressed files inside (the packages' manual pages and change logs), read as they unpack.
find "$work" -type f -name '*.gz' -exec gunzip -f {} +

files=$(find "$work" -type f | wc -l)
named=$(grep -r -l -a -F "$source_dir" "$work" || true)
[ -z "$named" ] || { echo "named $source_dir in:"; echo "${named//$work\//  }"; exit 1; }
echo "ok: none of the $files files unpacked from $(ls "$dist" | tr '\n' ' ')names $source_dir"
