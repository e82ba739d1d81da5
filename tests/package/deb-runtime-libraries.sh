#!/usr/bin/env bash
# The Debian package names every library its module loads. The packaged bundle's editor is opened
# through the VST3 view on a virtual X display, as a Linux host opens it, and each shared library
# then in the process, and each library the module holds a name of for dlopen (which it may open
# later), must belong to a package that the .deb's Depends, Pre-Depends or Recommends name, or
# that those bring in through their own dependencies. The framework opens its X11 libraries by
# name, where dpkg-shlibdeps cannot see them; this is what catches one that the package leaves out.
# Usage: deb-runtime-libraries.sh DIST VIEW_TOOL
set -euo pipefail
export LC_ALL=C

dist=$1 tool=$2
here=$(dirname "$0")
version=$("$here/../../scripts/release-version.sh")
deb=$dist/quarn-vst3_${version}_amd64.deb
source "$here/../editor/virtual-display.sh"

dpkg-deb --extract "$deb" "$work/root"
bundle=$(realpath "$work/root/usr/lib/vst3/Quarn.vst3")
module=$bundle/Contents/x86_64-linux/Quarn.so

# 1. What the process has loaded once the editor is open, but for the module itself.
start_virtual_display

coproc view { exec "$tool" "$bundle" 2>"$work/view.log"; }
pids+=("$view_PID")
IFS= read -r -t 60 line <&"${view[0]}" && [[ "$line" == view\ * ]] || fail "no editor view: '$line'"
IFS= read -r -t 60 line <&"${view[0]}" && [[ "$line" == window\ * ]] || fail "the editor did not open: '$line'"
echo "wait 1000" >&"${view[1]}"
IFS= read -r -t 60 line <&"${view[0]}" && [ "$line" = ok ] || fail "the view tool stopped answering"

awk '$6 ~ /\.so(\.[0-9]+)*$/ { print $6 }' "/proc/$view_PID/maps" | sort -u > "$work/mapped"
echo quit >&"${view[1]}"
wait "$view_PID" || fail "the view tool exited with an error"

grep -qxF "$module" "$work/mapped" || fail "the module is not loaded"
grep -vF "$bundle/" "$work/mapped" > "$work/loaded" || true

# The run shows the module's own loads: some of what is loaded is not what the host needs itself.
ldd "$tool" | awk '$3 ~ /^\// { print $3 }' | xargs realpath | sort -u > "$work/host-needs"
comm -23 "$work/loaded" "$work/host-needs" > "$work/brought"
[ -s "$work/brought" ] || fail "nothing was loaded beyond what the host needs itself"

# 2. The libraries the module names for dlopen, where this system has them.
strings -a "$module" | grep -xE 'lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)*' | sort -u > "$work/names"
while read -r name; do
    path=$(ldconfig -p | awk -v name="$name" '$1 == name && /x86-64/ && ! found { print $NF; found = 1 }')
    [ -n "$path" ] || fail "the module names $name, which this system does not have, so its package is unknown"
    realpath "$path" >> "$work/loaded"
done < "$work/names"

# Packages as dpkg knows their files: with the merged /usr a library may be listed under /lib.
package_of() {
    local path owner
    for path in "$1" "${1#/usr}" "/usr$1"; do
        owner=$(dpkg-query -S "$path" 2> /dev/null | sed -n '1s/[:,].*//p') || true
        [ -z "$owner" ] || { echo "$owner"; return; }
    done
}

# The installed packages that a relation field's packages bring in, themselves included; virtual
# names count through their installed providers.
declare -A named provided_by
while read -r package provides; do
    for virtual in $(sed 's/([^)]*)//g; s/,/ /g' <<< "$provides"); do
        provided_by[$virtual]+=" $package"
    done
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' | awk '$1 == "ii" { $1 = ""; print }')

relations() { sed 's/([^)]*)//g; s/\[[^]]*\]//g; s/:[a-z0-9]*//g; s/[,|]/ /g' <<< "$1"; }

bring_in() {
    local package=$1 status
    [ -z "${named[$package]:-}" ] || return 0
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2> /dev/null || true)
    if [ "${status:0:2}" != ii ]; then
        local provider
        for provider in ${provided_by[$package]:-}; do bring_in "$provider"; done
        return 0
    fi
    named[$package]=1
    local dependency
    for dependency in $(relations "$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$package")"); do
        bring_in "$dependency"
    done
}

fields=$(dpkg-deb --field "$deb" Depends Pre-Depends Recommends | sed 's/^[A-Za-z-]*: //' | paste -sd, -)
for package in $(relations "$fields"); do
    bring_in "$package"
done

unnamed=0
while read -r library; do
    package=$(package_of "$library")
    if [ -z "$package" ]; then
        echo "$library: belongs to no package"
        unnamed=1
    elif [ -z "${named[$package]:-}" ]; then
        echo "$library: $package, which the package does not name"
        unnamed=1
    else
        echo "$library: $package"
    fi
done < <(sort -u "$work/loaded")

[ $unnamed -eq 0 ] || fail "the module loads libraries of packages that quarn-vst3 does not name (Depends: $(dpkg-deb --field "$deb" Depends))"
echo "ok"
