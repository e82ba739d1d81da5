#!/usr/bin/env bash
# Loads a factory preset into Quarn in Ardour 7.3, headless, as its preset menu does, within a
# time limit (Ardour 7.3 froze for good when a plug-in called restartComponent from inside
# setComponentState), and checks that every parameter Ardour then reads back holds the value of
# the preset's row in the bank.
# Usage: load-vst3-preset.sh BUNDLE PRESETS_DIR FACTORY_TSV PRESET_NAME
set -euo pipefail

bundle=$1 presets=$2 table=$3 name=$4
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# No X display: the framework would otherwise connect to :0, and end the process if that server goes.
export DISPLAY=:-1

# The bundle and the bank where Ardour looks for them; Ardour lists only scanned VST3 plug-ins,
# by the bundle's absolute path.
mkdir -p "$home/.vst3/presets/Osterin/Quarn"
cp -r "$bundle" "$home/.vst3/Quarn.vst3"
# Ardour takes a scanner's cache file only if it is newer than the module: the copy is made older.
find "$home/.vst3/Quarn.vst3" -exec touch -d '1 minute ago' {} +
cp "$presets"/*.vstpreset "$home/.vst3/presets/Osterin/Quarn/"
HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$home/.vst3/Quarn.vst3" > "$home/scan.log" 2>&1 || {
    cat "$home/scan.log"; echo "scanner failed"; exit 1; }

status=0
report=$(HOME=$home QUARN_SESSION_DIR="$home/session" QUARN_PRESET="$name" \
         timeout 60 ardour7-lua "$(dirname "$0")/load-vst3-preset.lua" 2>&1) || status=$?
echo "$report"
[ "$status" -ne 124 ] || { echo "Ardour did not return from loading the preset within 60 s"; exit 1; }
[ "$status" -eq 0 ] || { echo "ardour7-lua failed ($status)"; exit 1; }

grep -qx "loaded true" <<< "$report" || { echo "Ardour did not load the preset"; exit 1; }
grep -qxF "preset $name" <<< "$report" || { echo "Ardour does not show the preset as the one loaded"; exit 1; }

# The row's values, normalised as the plug-in's ranges do: ((value - start) / (end - start))^skew.
expected=$(awk -F '\t' -v name="$name" '
    BEGIN {
        split ("spread shape space dirt attack release tone unison master", ids, " ")
        split ("Spread Shape Space Dirt Attack Release Tone Unison master", names, " ")
        split ("0 0 0 0 0 0 0 4 -12", start, " "); split ("0.1 1 1 1 8 8 100 64 3", end, " ")
        split ("1 1 1 1 0.3 0.3 1 0.5 1", skew, " ")
    }
    NR == 1 { for (c = 1; c <= NF; ++c) column[$c] = c }
    NR > 1 && $1 == name {
        for (i = 1; i <= 9; ++i)
            printf "%s %.6f\n", names[i], (($(column[ids[i]]) - start[i]) / (end[i] - start[i])) ^ skew[i]
    }' "$table")
[ "$(wc -l <<< "$expected")" -eq 9 ] || { echo "no row for $name in $table"; exit 1; }

read -r -a heldValues <<< "$(grep '^value ' <<< "$report" | awk '{ print $2 "=" $3 }' | tr '\n' ' ')"
[ "${#heldValues[@]}" -eq 9 ] || { echo "Ardour read back ${#heldValues[@]} values, not 9"; exit 1; }

while read -r parameter value; do
    held=$(printf '%s\n' "${heldValues[@]}" | awk -F '=' -v p="$parameter" '$1 == p { print $2 }')
    awk -v a="$held" -v b="$value" 'BEGIN { d = a - b; exit ! (a != "" && d < 1e-4 && d > -1e-4) }' || {
        echo "$parameter: Ardour holds ${held:-nothing}, the preset's row gives $value"; exit 1; }
done <<< "$expected"
echo "ok"
