#!/usr/bin/env bash
# The Linux x86-64 quarn-play and the aarch64 build's quarn-play under qemu (scripts/run-under-qemu.sh,
# no binfmt setting needed), each through its own bundle, play the demo phrase through alsa-lib's
# file PCM over its null one (an asoundrc in a HOME of the test's) and write the same bytes.
# Needs both builds and nothing else.
#   same-play.sh [build] [build-arm64]
#
# The settings of tests/render/same-render.sh: spread 0, so that no random detuning is drawn; tone,
# shape, dirt and master off their defaults, so that each takes part. The file PCM takes the
# player's 32-bit floating-point samples as they are.
set -euo pipefail
cd "$(dirname "$0")/../.."

export DISPLAY=:-1

linux=$(realpath "${1:-build}")
arm=$(realpath "${2:-build-arm64}")
settings=(demo/demo.mid --alsa --period 256 --set spread=0 --set tone=50 --set shape=0.3 --set dirt=0.2 --set master=-3.5)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

play=apps/quarn-play/quarn-play_artefacts/Release/quarn-play
bundle=Quarn_artefacts/Release/VST3/Quarn.vst3

for machine in linux arm; do
    mkdir -p "$scratch/$machine"
    cat > "$scratch/$machine/.asoundrc" <<ASOUNDRC
pcm.!default {
    type file
    slave.pcm "null"
    file "$scratch/$machine.raw"
    format "raw"
}
ASOUNDRC
done

HOME=$scratch/linux "$linux/$play" "${settings[@]}" --bundle "$linux/$bundle" | tee "$scratch/linux.txt"
HOME=$scratch/arm scripts/run-under-qemu.sh "$arm/$play" "${settings[@]}" --bundle "$arm/$bundle" > "$scratch/arm.txt"

grep -q "(FLOAT_LE): 48000 Hz, period 256 frames" "$scratch/arm.txt" || { cat "$scratch/arm.txt"; exit 1; }

# Identical silence would prove nothing.
if [[ -z "$(tr -d '\0' < "$scratch/linux.raw" | head -c 1)" ]]; then
    echo "the playing is silent"
    exit 1
fi

cmp "$scratch/linux.raw" "$scratch/arm.raw"
echo "quarn-play on Linux x86-64 and on aarch64 wrote the same $(stat -c %s "$scratch/linux.raw") bytes"
