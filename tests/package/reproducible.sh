#!/usr/bin/env bash
# The release made again from another clone of the work tree, at a path of another length, is the
# same bytes, file for file, as DIST (packaged from this work tree's tested builds): the release
# depends on nothing of where it was built, and the tested builds are what a release built now
# holds. The clone gets the work tree's uncommitted changes and untracked files too, so that both
# make the same version. There the release is built as a release is, in trees made afresh: a file
# left in them beforehand is gone afterwards.
# Usage: reproducible.sh SOURCE_DIR DIST
set -euo pipefail

source_dir=$(realpath "$1") dist=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clone=$work/another-clone-of-quarn
[ ${#clone} -ne ${#source_dir} ] || clone+=-x

git clone -q --no-checkout "$source_dir" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)"
git -C "$source_dir" diff --binary HEAD > "$work/changes.diff"
[ ! -s "$work/changes.diff" ] || git -C "$clone" apply --binary "$work/changes.diff"
(cd "$source_dir" && git ls-files -z --others --exclude-standard | tar --null -T - -cf -) | tar -xf - -C "$clone"
[ "$("$source_dir/scripts/release-version.sh")" = "$("$clone/scripts/release-version.sh")" ] || {
    echo "the clone's version differs from the work tree's"; exit 1; }

trees=(build-release/linux-x86_64 build-release/linux-aarch64 build-release/windows-x64)
for tree in "${trees[@]}"; do
    mkdir -p "$clone/$tree"
    touch "$clone/$tree/left-from-before"
done

"$clone/scripts/package.sh" "$work/again" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }

status=0
for tree in "${trees[@]}"; do
    [ -f "$clone/$tree/CMakeCache.txt" ] || { echo "no release build in $tree/"; status=1; }
    [ ! -e "$clone/$tree/left-from-before" ] || { echo "$tree/ was not made afresh"; status=1; }
done
for file in "$dist"/*; do
    cmp "$file" "$work/again/$(basename "$file")" || { echo "differs: $(basename "$file")"; status=1; }
done
[ "$(ls "$work/again")" = "$(ls "$dist")" ] || { echo "other files: $(ls "$work/again")"; status=1; }
[ $status -eq 0 ] || exit 1
echo "ok: the release from $source_dir and from $clone: $(ls "$dist" | tr '\n' ' ')"
