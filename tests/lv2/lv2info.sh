#!/usr/bin/env bash
# lv2info's view of the plug-in in the bundle: an instrument by its maker with two audio outputs,
# one atom input that takes MIDI, an atom output, and the nine parameters as patch:writable (this
# lilv's lv2info prints them only in the description it writes with -p). With TABLE, the factory
# bank (tab-separated, a header row, the names in the first column), it must list exactly its
# presets.
# Usage: lv2info.sh BUNDLE URI [TABLE]
set -euo pipefail

bundle=$1 uri=$2 table=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
info=$(lv2info "$uri")
echo "$info"
lv2info -p "$scratch/description.ttl" "$uri"

expect() {
    grep -qE -- "$1" <<< "$info" || { echo "missing from lv2info's listing: $1"; exit 1; }
}

expect '^[[:space:]]+Name: +Quarn$'
expect '^[[:space:]]+Class: +Instrument Plugin$'
expect '^[[:space:]]+Author: +Osterin$'
expect 'Required Features: '
expect 'urid#map$'
expect 'state#interface'

# The ports, each as "index: types... symbol" on one line.
ports=$(awk '/^	Port [0-9]+:/ { if (line) print line; line = $2 } /^		Type:|^		             / { line = line " " $NF } /^		Symbol:/ { line = line " " $2 } END { print line }' <<< "$info")
echo "$ports"
port() {
    local line
    line=$(grep -E "^$1: " <<< "$ports") || { echo "no port $1"; exit 1; }
    for word in "${@:2}"; do
        grep -qE "(^| |#)$word( |$)" <<< "$line" || { echo "port $1 is not $word: $line"; exit 1; }
    done
}
port 0 audio_out_1 AudioPort OutputPort
port 1 audio_out_2 AudioPort OutputPort
port 2 in AtomPort InputPort
port 3 out AtomPort OutputPort
[ "$(grep -c 'AudioPort' <<< "$ports")" -eq 2 ] || { echo "not exactly two audio ports"; exit 1; }
[ "$(grep -c 'atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>' "$scratch/description.ttl")" -eq 1 ] ||
    { echo "not exactly one atom port, the input, takes MIDI"; exit 1; }

written=$(sed -n '/patch#writable/,/;/p' "$scratch/description.ttl" | grep -oE "<$uri:[a-z]+>" | sort | tr '\n' ' ')
wanted=$(for id in attack dirt master release shape space spread tone unison; do printf '<%s:%s> ' "$uri" "$id"; done)
[ "$written" = "$wanted" ] || { echo "parameters: $written"; echo "expected: $wanted"; exit 1; }

if [ -n "$table" ]; then
    listed=$(sed -n '/^	Presets:/,/^$/p' <<< "$info" | sed -e 's/^	Presets: *//' -e 's/^[[:space:]]*//' | grep -v '^$' | sort)
    wanted=$(tail -n +2 "$table" | cut -f1 | grep -v '^$' | sort)
    [ -n "$wanted" ] || { echo "the table names no presets"; exit 1; }
    [ "$listed" = "$wanted" ] || { echo "presets listed:"; echo "$listed"; echo "expected:"; echo "$wanted"; exit 1; }
fi
echo "ok"
