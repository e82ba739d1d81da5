#!/usr/bin/env bash
# Each machine's quarn-render refuses the other machine's bundle with exit code 5 and names the
# architecture it found there: a bundle with a binary for the other machine only, and a bundle
# whose binary for this machine is in fact the other machine's. The aarch64 tool runs under qemu
# (scripts/run-under-qemu.sh, no binfmt setting needed). Needs both builds (folders given as
# arguments; default build and build-arm64).
set -euo pipefail
cd "$(dirname "$0")/../.."

# With a display named, the framework would connect to it, and it may be another program's virtual
# display that goes away in the middle of a render; the tools need none.
export DISPLAY=:-1

x86=$(realpath "${1:-build}")
arm=$(realpath "${2:-build-arm64}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

tool=apps/quarn-render/quarn-render_artefacts/Release/quarn-render
bundle=Quarn_artefacts/Release/VST3/Quarn.vst3

# mislabelled FROM-BUILD FOLDER: a bundle holding FROM-BUILD's module in Contents/FOLDER.
mislabelled() {
    local copy=$scratch/$2/Quarn.vst3
    mkdir -p "$copy/Contents/$2"
    cp -r "$1/$bundle/Contents/Resources" "$copy/Contents/"
    cp "$(find "$1/$bundle/Contents" -name Quarn.so)" "$copy/Contents/$2/Quarn.so"
    echo "$copy"
}

# refused NAME "RUNNER TOOL" BUNDLE EXPECTED-MESSAGE
failed=0
refused() {
    local name=$1 runner=$2 bundle=$3 expected=$4 code=0
    $runner demo/demo.mid -o "$scratch/$name.wav" --bundle "$bundle" > "$scratch/$name.txt" 2>&1 || code=$?

    if [ "$code" -eq 5 ] && grep -qF "$expected" "$scratch/$name.txt"; then
        echo "$name: refused with exit code 5: $(cat "$scratch/$name.txt")"
    else
        echo "$name: exit code $code, expected 5 and \"$expected\":"
        cat "$scratch/$name.txt"
        failed=1
    fi
}

refused Aarch64BundleOnX86_64 "$x86/$tool" "$arm/$bundle" "has no binary for x86_64-linux, only for aarch64-linux"
refused X86_64BundleOnAarch64 "scripts/run-under-qemu.sh $arm/$tool" "$x86/$bundle" \
        "has no binary for aarch64-linux, only for x86_64-linux"
refused Aarch64BinaryAsX86_64 "$x86/$tool" "$(mislabelled "$arm" x86_64-linux)" "(a binary for aarch64)"
refused X86_64BinaryAsAarch64 "scripts/run-under-qemu.sh $arm/$tool" "$(mislabelled "$x86" aarch64-linux)" \
        "(a binary for x86-64)"

if compgen -G "$scratch/*.wav" > /dev/null; then
    echo "a refused render left a file"
    failed=1
fi

exit $failed
