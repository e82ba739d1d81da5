#!/usr/bin/env bash
# Prints the version that a release made from this work tree carries: the first line of VERSION,
# marked "+dirty" when the tree differs from its commit (changed, staged or untracked files), since
# such a release cannot be made again from the commit. Making one stays possible, so that the
# tests run in a tree with uncommitted changes too; its file names and its Debian package's
# version say what it is.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(head -n 1 VERSION)

if [ -n "$(git status --porcelain)" ]; then
    version+="+dirty"
fi

echo "$version"
