#!/usr/bin/env bash
# The bundle's TTL, checked by sord_validate together with the LV2 schemas of Debian's lv2-dev.
# Usage: validate-ttl.sh BUNDLE
set -euo pipefail

bundle=$1
# The machine's own lv2-dev, named with its architecture: the arm64 one may be installed beside it.
mapfile -t schemas < <(dpkg -L "lv2-dev:$(dpkg --print-architecture)" | grep '^/usr/lib/lv2/.*\.ttl$')
[ "${#schemas[@]}" -gt 20 ] || { echo "lv2-dev's schemas are missing"; exit 1; }

files=("$bundle"/*.ttl)
[ "${#files[@]}" -ge 3 ] || { echo "the bundle holds no manifest.ttl, dsp.ttl and ui.ttl: ${files[*]}"; exit 1; }

report=$(sord_validate "${schemas[@]}" "${files[@]}" 2>&1) || true
echo "$report"
grep -qx "Found 0 errors among [0-9]* files (checked [0-9]* restrictions)" <<< "$report" || { echo "sord_validate found errors"; exit 1; }
echo "ok"
