#!/usr/bin/env bash
# The LV2 bundle's TTL files are written whole, or the build fails: with a file size limit that
# cuts a file short (as a full disk does), the framework's helper (dsp.ttl) and quarn-lv2-presets
# (presets.ttl) each fail and name the file, instead of leaving part of it and answering success.
# Without a limit, both write the files the build's bundle holds, byte for byte.
# Usage: ttl-written-whole.sh HELPER PRESETS-TOOL BUNDLE TABLE URI
set -euo pipefail

helper=$1 presetsTool=$2 bundle=$3 table=$4 uri=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export DISPLAY=:-1

module=$(basename "$bundle"/*.so)

# A fresh bundle folder with the built module, in which the tools write.
freshBundle() {
    rm -rf "$scratch/bundle"
    mkdir "$scratch/bundle"
    cp "$bundle/$module" "$scratch/bundle/"
}

# Runs a command with files limited to $1 KiB. SIGXFSZ is ignored, so that a write past the limit
# is cut short with EFBIG instead of ending the program (an ignored signal stays so across exec).
limited() {
    local kib=$1
    shift
    ( trap '' XFSZ; ulimit -f "$kib"; "$@" )
}

# A limit below the file's size in the build's bundle, and above every file written before it.
limitBelow() {
    local size
    size=$(stat -c %s "$bundle/$1")
    echo $(( (size - 1) / 1024 ))
}

freshBundle
"$helper" "$scratch/bundle/$module"
"$presetsTool" "$table" "$scratch/bundle" "$uri"

for file in manifest.ttl dsp.ttl ui.ttl presets.ttl; do
    cmp "$bundle/$file" "$scratch/bundle/$file"
done

expectFailureNaming() {
    local file=$1 log=$2 status=$3

    if [ "$status" -eq 0 ]; then
        echo "answered success with a file size limit below the size of $file:"
        ls -l "$scratch/bundle"
        exit 1
    fi

    grep -q "$file" "$log" || { echo "failed without naming $file:"; cat "$log"; exit 1; }
}

freshBundle
status=0
limited "$(limitBelow dsp.ttl)" "$helper" "$scratch/bundle/$module" > "$scratch/helper.log" 2>&1 || status=$?
expectFailureNaming dsp.ttl "$scratch/helper.log" "$status"

freshBundle
"$helper" "$scratch/bundle/$module"
status=0
limited "$(limitBelow presets.ttl)" "$presetsTool" "$table" "$scratch/bundle" "$uri" > "$scratch/presets.log" 2>&1 || status=$?
expectFailureNaming presets.ttl "$scratch/presets.log" "$status"

# A file replaced is not left cut short in place.
[ ! -e "$scratch/bundle/presets.ttl" ] || { echo "presets.ttl was left in the bundle cut short"; exit 1; }

echo "the TTL files are written whole, or the tools fail"
