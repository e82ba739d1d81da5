#!/usr/bin/env bash
# The x86-64 quarn-render through the x86-64 bundle and the aarch64 quarn-render through the
# aarch64 bundle, under qemu (scripts/run-under-qemu.sh, no binfmt setting needed), write
# byte-identical WAV files for the demo phrase, with the settings of
# same-render-on-linux-and-windows.sh. Needs both builds (folders given as arguments; default
# build and build-arm64).
set -euo pipefail
cd "$(dirname "$0")/../.."

# With a display named, the framework would connect to it, and it may be another program's virtual
# display that goes away in the middle of a render; the tools need none.
export DISPLAY=:-1

x86=$(realpath "${1:-build}")
arm=$(realpath "${2:-build-arm64}")
settings=(demo/demo.mid --bits 32 --set spread=0 --set tone=50 --set shape=0.3 --set dirt=0.2 --set master=-3.5)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$x86/tools/quarn-render/quarn-render_artefacts/Release/quarn-render" "${settings[@]}" \
    --bundle "$x86/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/x86-64.wav" | tee "$scratch/x86-64.txt"

scripts/run-under-qemu.sh "$arm/tools/quarn-render/quarn-render_artefacts/Release/quarn-render" "${settings[@]}" \
    --bundle "$arm/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/aarch64.wav" > /dev/null

# Identical silence would prove nothing.
if grep -q "peak -inf" "$scratch/x86-64.txt"; then
    echo "the render is silent"
    exit 1
fi

cmp "$scratch/x86-64.wav" "$scratch/aarch64.wav"
echo "x86-64 and aarch64 wrote the same $(stat -c %s "$scratch/x86-64.wav") bytes"
