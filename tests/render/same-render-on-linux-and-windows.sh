#!/usr/bin/env bash
# The Linux quarn-render through the Linux bundle and the Windows quarn-render.exe through the
# Windows bundle, under Wine, write byte-identical WAV files for the demo phrase. Needs both builds
# (folders given as arguments; default build and build-win) and nothing else; takes a few seconds.
#
# Spread 0, so that no random detuning is drawn; tone 50, so that the sine table is heard (at the
# default tone of 100 it is weighted by 0); shape, dirt and master off their defaults, so that the
# saw's shaping, the clipper's drive and a master gain other than 1 take part; 32-bit
# floating-point samples, so that no difference hides below the last bit of an integer format.
set -euo pipefail
cd "$(dirname "$0")/../.."

linux=$(realpath "${1:-build}")
windows=$(realpath "${2:-build-win}")
settings=(demo/demo.mid --bits 32 --set spread=0 --set tone=50 --set shape=0.3 --set dirt=0.2 --set master=-3.5)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$linux/tools/quarn-render/quarn-render_artefacts/Release/quarn-render" "${settings[@]}" \
    --bundle "$linux/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/linux.wav" | tee "$scratch/linux.txt"

scripts/run-under-wine.sh "$windows/wine" \
    "$windows/tools/quarn-render/quarn-render_artefacts/Release/quarn-render.exe" "${settings[@]}" \
    --bundle "$windows/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/windows.wav"

# Identical silence would prove nothing.
if grep -q "peak -inf" "$scratch/linux.txt"; then
    echo "the render is silent"
    exit 1
fi

cmp "$scratch/linux.wav" "$scratch/windows.wav"
echo "Linux and Windows wrote the same $(stat -c %s "$scratch/linux.wav") bytes"
