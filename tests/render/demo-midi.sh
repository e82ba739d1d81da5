#!/usr/bin/env bash
# The committed demo/demo.mid is exactly what quarn-demo-midi writes.
set -euo pipefail

generator=$1
committed=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$generator" "$scratch/demo.mid"
cmp "$scratch/demo.mid" "$committed"
