#!/usr/bin/env bash
# A committed generated file is exactly what its generator writes: GENERATOR COMMITTED-FILE.
set -euo pipefail

generator=$1
committed=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$generator" "$scratch/$(basename "$committed")"
cmp "$scratch/$(basename "$committed")" "$committed"
