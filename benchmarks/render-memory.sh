#!/usr/bin/env bash
# Peak resident memory of quarn-render (/usr/bin/time -f %M) for a 1-minute and a 60-minute
# render of the demo phrase played again and again, both with --png, and their ratio. A render
# streams to disk and summarises its picture in bounded memory, so the ratio stays near 1; the
# goal is at most 1.2.
#   benchmarks/render-memory.sh [BUILD-DIR [LONG-MINUTES]]
# Needs the build (scripts/build.sh); its files go to a scratch folder that it removes.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

build=${1:-build}
longMinutes=${2:-60}
render=$build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render
demoMidi=$build/generators/demo-midi/quarn-demo-midi_artefacts/Release/quarn-demo-midi
bundle=$build/Quarn_artefacts/Release/VST3/Quarn.vst3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# peakKilobytes MINUTES: renders that many minutes with a picture and prints its peak RSS in kB.
peakKilobytes()
{
    "$demoMidi" "$scratch/in.mid" --minutes "$1"
    # No display: the tool needs none, and one that goes away would end it.
    DISPLAY= /usr/bin/time -f %M -o "$scratch/rss" "$render" "$scratch/in.mid" -o "$scratch/out.wav" --png "$scratch/out.png" \
        --bundle "$bundle" > "$scratch/log"
    sed 's/^/  /' "$scratch/log" >&2
    cat "$scratch/rss"
}

short=$(peakKilobytes 1)
long=$(peakKilobytes "$longMinutes")
echo "Peak resident memory: 1-minute render $short kB, $longMinutes-minute render $long kB," \
     "ratio $(awk -v a="$long" -v b="$short" 'BEGIN { printf "%.3f", a / b }')"
