#!/usr/bin/env bash
# The Linux x86-64 quarn-render through its bundle and another build's quarn-render through that
# build's bundle write byte-identical WAV files for the demo phrase: the Windows build's under
# Wine, or the aarch64 build's under qemu (scripts/run-under-qemu.sh, no binfmt setting needed).
# Needs both builds and nothing else; takes a few seconds.
#   same-render.sh windows [build] [build-win]
#   same-render.sh aarch64 [build] [build-arm64]
#
# Spread 0, so that no random detuning is drawn; tone 50, so that the sine table is heard (at the
# default tone of 100 it is weighted by 0); shape, dirt and master off their defaults, so that the
# saw's shaping, the clipper's drive and a master gain other than 1 take part; 32-bit
# floating-point samples, so that no difference hides below the last bit of an integer format.
set -euo pipefail
cd "$(dirname "$0")/../.."

# With a display named, the framework would connect to it, and it may be another program's virtual
# display that goes away in the middle of a render; the tools need none.
export DISPLAY=:-1

usage="usage: $0 windows|aarch64 [build] [other build]"
other=${1:-}
[[ "$other" == windows || "$other" == aarch64 ]] || { echo "$usage" >&2; exit 2; }
linux=$(realpath "${2:-build}")
settings=(demo/demo.mid --bits 32 --set spread=0 --set tone=50 --set shape=0.3 --set dirt=0.2 --set master=-3.5)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$linux/apps/quarn-render/quarn-render_artefacts/Release/quarn-render" "${settings[@]}" \
    --bundle "$linux/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/linux.wav" | tee "$scratch/linux.txt"

case "$other" in
    windows)
        build=$(realpath "${3:-build-win}")
        scripts/run-under-wine.sh "$build/wine" \
            "$build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render.exe" "${settings[@]}" \
            --bundle "$build/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/other.wav" ;;
    aarch64)
        build=$(realpath "${3:-build-arm64}")
        scripts/run-under-qemu.sh "$build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render" "${settings[@]}" \
            --bundle "$build/Quarn_artefacts/Release/VST3/Quarn.vst3" -o "$scratch/other.wav" > /dev/null ;;
esac

# Identical silence would prove nothing.
if grep -q "peak -inf" "$scratch/linux.txt"; then
    echo "the render is silent"
    exit 1
fi

cmp "$scratch/linux.wav" "$scratch/other.wav"
echo "Linux x86-64 and $other wrote the same $(stat -c %s "$scratch/linux.wav") bytes"
