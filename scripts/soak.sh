#!/usr/bin/env bash
# Builds the plug-in and the soak tool into build/ and renders a generated session through the
# bundle: two hours of audio unless told (in minutes), seed 1 unless told. Prints its figures and
# fails on a bad sample, a stuck note or growth of resident memory after the warm-up.
# Usage: scripts/soak.sh [MINUTES [SEED]]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
build/tests/tools/soak/quarn_soak build/Quarn_artefacts/Release/VST3/Quarn.vst3 "${1:-120}" "${2:-1}"
