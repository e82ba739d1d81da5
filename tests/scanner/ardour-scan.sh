#!/usr/bin/env bash
# Scans the built bundle with Ardour's VST3 scanner, an independent host, and checks what it reports.
set -euo pipefail

bundle=$1
scanner=/usr/lib/ardour7/ardour-vst3-scanner
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$bundle" > "$home/log" 2>&1 || {
    cat "$home/log"; echo "scanner failed"; exit 1; }

info=$(cat "$home"/.cache/ardour7/vst/*.v3i)
echo "$info"

expect() {
    grep -qF -- "$1" <<< "$info" || { echo "missing from the scanner's report: $1"; exit 1; }
}

grep -qF "Found Plugin: Quarn" "$home/log" || { echo "scanner did not find the plug-in"; exit 1; }
expect 'uid="ABCDEF019182FAEB4F7374725175726E"'
expect 'name="Quarn"'
expect 'vendor="Osterin"'
expect 'category="Instrument|Instrument Synth Stereo"'
expect 'version="0.2.0"'
expect 'n_inputs="0"'
expect 'n_outputs="2"'
expect 'n_aux_inputs="0"'
expect 'n_midi_inputs="1"'
expect 'n_midi_outputs="0"'
echo "ok"
