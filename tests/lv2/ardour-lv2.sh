#!/usr/bin/env bash
# Ardour's LV2 discovery, an independent host's, through its Lua interpreter with the bundle's
# folder on LV2_PATH (beside the system's LV2 specifications, which name the plug-in classes).
# Usage: ardour-lv2.sh BUNDLE
set -euo pipefail

bundle=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

listing=$(HOME=$home LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" \
          ardour7-lua "$(dirname "$0")/ardour-list.lua" 2>&1 | sort -u)
echo "$listing"

# URI|name|category|instrument|audio inputs|audio outputs|MIDI inputs|MIDI outputs
expected='https://osterin.example/plugins/quarn|Quarn|Instrument Plugin|true|0|2|1|0'
grep -qxF -- "$expected" <<< "$listing" || { echo "Ardour does not list: $expected"; exit 1; }
echo "ok"
