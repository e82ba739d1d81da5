#!/usr/bin/env bash
# quarn-play as a JACK client, on a JACK server of the test's own (dummy backend, 48 kHz, periods
# of 128 frames, synchronous, so that every cycle runs the whole graph), played and recorded by
# the project's test client (tests/tools/jack-test-client), which sends MIDI with sample-exact
# offsets and compares the recording with quarn-render's render of the same events, bit for bit.
#   jack.sh CASE PLAY RENDER BUNDLE PRESETS-FOLDER TEST-CLIENT
# Cases:
#   matches-render     the recording at spread 0 is quarn-render --block-size 128 of the same notes
#   program-change     program 5 (Rave Stab) at frame 0, then the notes a second later, sound as
#                      quarn-render --preset "Rave Stab" of those notes (spread set to 0 by CC 94)
#   controllers        CC 74 at 0 and CC 71 at 127 sound as --set tone=LOWEST and --set shape=HIGHEST
#   program-beyond     program changes beyond the bank are ignored and said once
#   server-gone        the server killed under the player: a message, exit code 10, no hang
#   connect            --connect and --midi-in: the outputs on the system's playback ports, a MIDI
#                      source by name; a name that matches nothing is said
#   sigint, sigterm    SIGUSR1 prints the statistics; the signal ends it within a second with 130 or
#                      143, its ports gone
#   no-server          no server: how to start one, exit code 8, nothing left behind
set -euo pipefail

case_name=$1 PLAY=$2 RENDER=$3 BUNDLE=$4 PRESETS=$5 CLIENT=$6
source "$(dirname "$0")/common.sh"

write_phrase "$scratch/phrase.mid"
second=48000

render()
{
    "$RENDER" "$scratch/phrase.mid" --bundle "$BUNDLE" --block-size 128 --bits 32 -o "$scratch/expected.wav" "$@" \
        > "$scratch/render.log" 2>&1 || fail "quarn-render failed"
}

compare()
{
    "$CLIENT" --target quarn --expect "$scratch/expected.wav" "$@" > "$scratch/client.log" 2>&1 || fail "the recording is not the render"
    cat "$scratch/client.log"
}

stop_player()
{
    kill -INT "$player_pid"
    wait_for_exit "$player_pid" 5
    player_pid=""
}

case "$case_name" in
    matches-render)
        start_jack_server
        render "${compared[@]}"
        start_player --jack "${compared[@]}"
        compare --midi "$scratch/phrase.mid"
        stop_player ;;

    program-change)
        start_jack_server
        render --preset "$PRESETS/Rave Stab.vstpreset" --set spread=0
        start_player --jack "${compared[@]}"
        compare --event 0:c005 --event 0:b05e00 --midi "$scratch/phrase.mid" --offset $second --compare-from $second
        stop_player
        grep -q "^Program 5: Rave Stab$" "$scratch/play.log" || fail "the player did not say which program it selected" ;;

    controllers)
        start_jack_server
        lowest_tone=$("$RENDER" --bundle "$BUNDLE" --set tone=-1000 --save-preset "$scratch/x.vstpreset" 2>&1 | sed -n 's/.*tone goes from \([^ ]*\) to .*/\1/p' || true)
        highest_shape=$("$RENDER" --bundle "$BUNDLE" --set shape=1000 --save-preset "$scratch/x.vstpreset" 2>&1 | sed -n 's/.*shape goes from [^ ]* to \([^ ]*\)$/\1/p' || true)
        [[ -n "$lowest_tone" && -n "$highest_shape" ]] || fail "no range for tone or shape"
        render "${compared[@]}" --set tone="$lowest_tone" --set shape="$highest_shape"
        start_player --jack "${compared[@]}"
        compare --event 0:b04a00 --event 0:b0477f --midi "$scratch/phrase.mid" --offset $second --compare-from $second
        stop_player ;;

    program-beyond)
        start_jack_server
        render "${compared[@]}"
        start_player --jack "${compared[@]}"
        compare --event 0:c07f --event 0:c012 --event 4800:c040 --midi "$scratch/phrase.mid" --offset $second --compare-from $second
        stop_player
        [[ $(grep -c "beyond the bank" "$scratch/play.log") == 1 ]] || fail "not said exactly once"
        grep -q "Program change 127 is beyond the bank's 18 presets" "$scratch/play.log" || fail "not said which" ;;

    connect)
        start_jack_server
        jack_midiseq quarn-test-seq 48000 0 60 24000 > "$scratch/midiseq.log" 2>&1 &
        seq_pid=$!
        wait_for_port quarn-test-seq:out
        start_player --jack --connect --midi-in "quarn-test-seq:out" --midi-in "no-such-client:.*"
        wait_for_port quarn:midi_in
        sleep 0.5
        jack_lsp -c > "$scratch/connections.log"
        kill "$seq_pid"; wait "$seq_pid" 2> /dev/null || true
        stop_player
        for pair in "quarn:out_left system:playback_1" "quarn:out_right system:playback_2" "quarn:midi_in quarn-test-seq:out"; do
            grep -A3 "^${pair% *}$" "$scratch/connections.log" | grep -q "^   ${pair#* }$" || fail "${pair% *} is not connected to ${pair#* }"
        done
        grep -q 'no JACK MIDI output matches "no-such-client:.\*"' "$scratch/play.log" || fail "an unmatched source not said" ;;

    server-gone)
        start_jack_server
        start_player --jack
        wait_for_port quarn:midi_in
        wait_for_playing
        kill -KILL "$server_pid"
        wait "$server_pid" 2> /dev/null || true
        server_pid=""
        server_killed=1
        wait_for_exit "$player_pid" 10
        player_pid=""
        [[ $waited_code == 10 ]] || fail "exit code $waited_code, not 10"
        grep -q "The JACK server went away" "$scratch/play.log" || fail "no message"
        ! jack_lsp > /dev/null 2>&1 || fail "the server still answers" ;;

    sigint|sigterm)
        signal=${case_name#sig}
        start_jack_server
        start_player --jack
        wait_for_port quarn:midi_in
        wait_for_playing
        kill -USR1 "$player_pid"
        for _ in $(seq 40); do grep -q "^xruns" "$scratch/play.log" && break; sleep 0.05; done
        grep -q "^xruns .*periods [1-9]" "$scratch/play.log" || fail "SIGUSR1 printed no statistics"
        started=$(date +%s%N)
        kill -"${signal^^}" "$player_pid"
        wait_for_exit "$player_pid" 5
        took=$(( ($(date +%s%N) - started) / 1000000 ))
        player_pid=""
        expected_code=$([[ $signal == int ]] && echo 130 || echo 143)
        [[ $waited_code == "$expected_code" ]] || fail "exit code $waited_code, not $expected_code"
        (( took < 1000 )) || fail "took $took ms"
        ! jack_lsp | grep -q "^quarn:" || fail "its ports are still there"
        [[ $(grep -c "^xruns" "$scratch/play.log") == 2 ]] || fail "no statistics at exit"
        echo "ended in $took ms with $waited_code" ;;

    no-server)
        export JACK_DEFAULT_SERVER="quarn-test-none-$$"
        server=$JACK_DEFAULT_SERVER
        code=0
        "$PLAY" --bundle "$BUNDLE" --jack > "$scratch/play.log" 2>&1 || code=$?
        [[ $code == 8 ]] || fail "exit code $code, not 8"
        grep -q "no server is running" "$scratch/play.log" && grep -q "jackd -d alsa" "$scratch/play.log" || fail "no advice"
        [[ -z "$(ls /dev/shm | grep -F -- "_${server}")" ]] || fail "files left in /dev/shm"
        ! pgrep -f "jackd.*$JACK_DEFAULT_SERVER" > /dev/null || fail "a server was started" ;;

    *)
        echo "unknown case $case_name" >&2
        exit 2 ;;
esac

echo "passed: $case_name"
