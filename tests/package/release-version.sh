#!/usr/bin/env bash
# scripts/release-version.sh marks the version of a work tree that differs from its commit, and
# only then: run in a scratch repository holding a copy of the script, a VERSION file, a tracked
# file and a .gitignore for build folders, after each change of the table below.
# Usage: release-version.sh SCRIPT
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

git init -q "$work/repo"
cd "$work/repo"
mkdir scripts
cp "$script" scripts/release-version.sh
printf '1.2.3\n' > VERSION
printf 'tracked\n' > notes.txt
printf '/build*/\n' > .gitignore
git add .
git -c user.name=Test -c user.email=test@example.invalid commit -q -m "The release"

# CASE|COMMAND that makes the change|version expected; each case starts from the commit.
cases="clean|true|1.2.3
ignored file|mkdir -p build && touch build/output|1.2.3
changed file|echo more >> notes.txt|1.2.3+dirty
staged change|echo more >> notes.txt && git add notes.txt|1.2.3+dirty
untracked file|touch new.txt|1.2.3+dirty
deleted file|rm notes.txt|1.2.3+dirty
changed VERSION|echo 1.2.4 > VERSION|1.2.4+dirty"

while IFS='|' read -r name change expected; do
    git reset -q --hard
    git clean -q -fdx
    eval "$change"
    version=$(scripts/release-version.sh)
    echo "$name: $version"
    [ "$version" = "$expected" ] || fail "$name: expected $expected"
done <<< "$cases"
echo "ok"
