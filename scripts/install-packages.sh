#!/usr/bin/env bash
# Installs the Debian packages named in the given lists that are not installed yet.
# Quick and silent when everything is already there.
set -euo pipefail

wanted=$(sed -e 's/#.*//' "$@" | tr -s ' \t\n' '\n' | sed '/^$/d' | sort -u)
missing=()

for package in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$package")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive

# Packages of another architecture (name:arch) need dpkg to know it: each such architecture is
# added once, and apt then fetches its lists too; nothing else of the system changes.
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
    if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qxF "$arch"; then
        $sudo dpkg --add-architecture "$arch"
    fi
done

$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
