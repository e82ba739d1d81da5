#!/usr/bin/env bash
# quarn-play's load live on JACK: a private server on the dummy backend (48 kHz, real-time as root)
# at periods of 64 and 128 frames (1.3 and 2.7 ms), 8 notes at unison 64 held for 60 s (a MIDI file
# the player plays through JACK). Reports the xruns, JACK's DSP load (the mean of a reading a second
# while the notes are held) and the player's own CPU time per period (the mean over those seconds),
# and sets that beside the plug-in's own cost for a block of the same size in quarn_benchmarks
# (bundleProcess/eight_voices_unison_64/block_N, medians of 9 interleaved repetitions). A benchmark,
# not a test: it prints, and fails only if something does not run.
#   benchmarks/play-load.sh [build] [SECONDS] [CPU]
# The player and the benchmark run pinned to CPU (default 2), as the README's benchmarks are.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
seconds=${2:-60}
cpu=${3:-2}
play="$build/apps/quarn-play/quarn-play_artefacts/Release/quarn-play"
bundle="$build/Quarn_artefacts/Release/VST3/Quarn.vst3"
benchmarks="$build/benchmarks/quarn_benchmarks"

export DISPLAY=:-1 JACK_NO_START_SERVER=1
scratch=$(mktemp -d)
server_pid=""
server=""

cleanup()
{
    [[ -n "$server_pid" ]] && { kill "$server_pid" 2> /dev/null || true; wait "$server_pid" 2> /dev/null || true; }
    [[ -n "$server" ]] && rm -f /dev/shm/jack_"${server}"_* /dev/shm/jack_sem.*_"${server}"_* 2> /dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# A MIDI variable-length quantity.
vlq()
{
    local value=$1 bytes
    bytes=$(printf '\\x%02x' $((value & 127)))
    value=$((value >> 7))
    while (( value > 0 )); do
        bytes=$(printf '\\x%02x' $(((value & 127) | 128)))$bytes
        value=$((value >> 7))
    done
    printf '%s' "$bytes"
}

# 8 notes held for the given seconds (120 beats a minute, 480 ticks a beat: 960 ticks a second).
notes=(48 52 55 60 64 67 72 76)
track=""
for note in "${notes[@]}"; do track+='\x00'$(printf '\\x90\\x%02x\\x66' "$note"); done
track+=$(vlq $((seconds * 960)))$(printf '\\x80\\x%02x\\x00' "${notes[0]}")
for note in "${notes[@]:1}"; do track+='\x00'$(printf '\\x80\\x%02x\\x00' "$note"); done
track+='\x00\xff\x2f\x00'
length=$(printf "$track" | wc -c)
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk'"$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' 0 0 $((length >> 8)) $((length & 255)))$track" > "$scratch/held.mid"

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores; player pinned to CPU $cpu"

taskset -c "$cpu" "$benchmarks" --benchmark_filter='bundleProcess/eight_voices_unison_64/block_(64|128)$' \
    --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_time_unit=us --benchmark_format=csv 2> /dev/null > "$scratch/plugin.csv"

printf '\n%-7s %5s %10s %20s %15s %14s %9s %13s\n' period xruns "DSP load" "player per period" "plug-in in it" "plug-in bench" "ratio" "player's own"

for period in 64 128; do
    server="quarn-bench-$$-$period"
    export JACK_DEFAULT_SERVER=$server
    jackd -n "$server" -d dummy -r 48000 -p "$period" > "$scratch/jackd.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

    taskset -c "$cpu" "$play" --jack --bundle "$bundle" --set unison=64 --set space=0.4 "$scratch/held.mid" > "$scratch/play.log" 2>&1 &
    player=$!

    # A reading a second while the notes are held, after a second of attack.
    sleep 2
    for _ in $(seq $((seconds - 3))); do
        kill -USR1 "$player"
        sleep 1
    done

    wait "$player"
    kill "$server_pid"; wait "$server_pid" 2> /dev/null || true; server_pid=""
    rm -f /dev/shm/jack_"${server}"_* /dev/shm/jack_sem.*_"${server}"_* 2> /dev/null

    readings=$(grep '^xruns' "$scratch/play.log" | head -n -1)
    load=$(sed -n 's/.*JACK DSP load \([0-9.]*\) %.*/\1/p' <<< "$readings" | awk '{ s += $1; n++ } END { printf "%.1f", s / n }')

    # The means over the held seconds, from the first and last readings' running means.
    first=$(head -1 <<< "$readings"); last=$(tail -1 <<< "$readings")
    held_mean()
    {
        awk -v a="$first" -v b="$last" -v pattern="$1" 'function field (line, p,   m) { match (line, p); return substr (line, RSTART, RLENGTH) }
            BEGIN {
                split (field (a, "periods [0-9]+"), pa, " "); split (field (a, pattern), ma, " ")
                split (field (b, "periods [0-9]+"), pb, " "); split (field (b, pattern), mb, " ")
                printf "%.1f", (mb[2] * pb[2] - ma[2] * pa[2]) / (pb[2] - pa[2])
            }'
    }
    per_period=$(held_mean "period [0-9.]+ us")
    inside=$(held_mean "plug-in [0-9.]+ us")
    xruns=$(tail -1 "$scratch/play.log" | sed -n 's/^xruns \([0-9]*\),.*/\1/p')
    plugin=$(grep "block_${period}_median" "$scratch/plugin.csv" | cut -d, -f4)
    ratio=$(awk -v a="$per_period" -v b="$plugin" 'BEGIN { printf "%.3f", a / b }')
    own=$(awk -v a="$per_period" -v b="$inside" 'BEGIN { printf "%.1f", a - b }')
    budget=$(awk -v p="$period" 'BEGIN { printf "%.0f", 1e6 * p / 48000 }')

    printf '%-7s %5s %9s%% %9s us of %4s %12s us %11.1f us %9s %10s us\n' \
        "$period" "$xruns" "$load" "$per_period" "$budget" "$inside" "$plugin" "$ratio" "$own"
done
