#!/usr/bin/env bash
# quarn-play through ALSA with no sound card: alsa-lib's own user-space plugins, a `file` PCM over a
# `null` one as the default device in an asoundrc of the test's (a HOME of its own), write what the
# player played. It plays a MIDI file as quarn-render renders it, bit for bit; bad input is refused
# before the device is opened, leaving no file.
#   alsa.sh CASE PLAY RENDER BUNDLE PRESETS-FOLDER
# Cases:
#   matches-render   FILE.mid through the file PCM (32-bit float, periods of 128 frames) is
#                    quarn-render --block-size 128 of the same file
#   missing-device   -d hw:99 and -d an unknown PCM: its name and the system's reason, exit code 9
#   bad-midi-file    a file that is not MIDI: quarn-render's message and exit code 3, no file written
#   unknown-preset   an unknown preset name: the installed names listed, exit code 7, no file written
#   sequencer        live MIDI from the ALSA sequencer (skipped where there is no /dev/snd/seq)
set -euo pipefail

case_name=$1 PLAY=$2 RENDER=$3 BUNDLE=$4 PRESETS=$5
source "$(dirname "$0")/common.sh"

export HOME=$scratch/home
mkdir -p "$HOME/.vst3/presets/Osterin"
cp -r "$PRESETS" "$HOME/.vst3/presets/Osterin/Quarn"
cat > "$HOME/.asoundrc" <<ASOUNDRC
pcm.!default {
    type file
    slave.pcm "null"
    file "$scratch/played.raw"
    format "raw"
}
ASOUNDRC

write_phrase "$scratch/phrase.mid"

# The samples of a WAV file's data chunk.
wav_data()
{
    local offset
    offset=$(grep -obUa "data" "$1" | head -1 | cut -d: -f1)
    tail -c +$((offset + 9)) "$1"
}

expect_refusal()
{
    local code=$1
    shift
    local got=0
    "$PLAY" --bundle "$BUNDLE" --alsa "$@" > "$scratch/play.log" 2>&1 || got=$?
    [[ $got == "$code" ]] || fail "exit code $got, not $code"
    [[ ! -e "$scratch/played.raw" ]] || fail "it wrote $scratch/played.raw"
}

case "$case_name" in
    matches-render)
        "$RENDER" "$scratch/phrase.mid" --bundle "$BUNDLE" --block-size 128 --bits 32 -o "$scratch/expected.wav" "${compared[@]}" \
            > "$scratch/render.log" 2>&1 || fail "quarn-render failed"
        "$PLAY" --bundle "$BUNDLE" --alsa --period 128 "$scratch/phrase.mid" "${compared[@]}" > "$scratch/play.log" 2>&1 \
            || fail "quarn-play failed"
        grep -q '(FLOAT_LE): 48000 Hz, period 128 frames' "$scratch/play.log" || fail "not played as asked"
        wav_data "$scratch/expected.wav" > "$scratch/expected.raw"
        length=$(stat -c %s "$scratch/expected.raw")
        ! grep -q "peak -inf" "$scratch/render.log" || fail "the render is silent"
        (( $(stat -c %s "$scratch/played.raw") >= length )) || fail "played less than the render"
        cmp "$scratch/expected.raw" <(head -c "$length" "$scratch/played.raw") || fail "the played samples are not the render's"
        echo "played the render's $length bytes" ;;

    missing-device)
        expect_refusal 9 -d hw:99 "$scratch/phrase.mid"
        grep -q 'ALSA device "hw:99" cannot be opened: Invalid argument' "$scratch/play.log" || fail "no name or reason"
        expect_refusal 9 -d no_such_device "$scratch/phrase.mid"
        grep -q 'ALSA device "no_such_device" cannot be opened: No such file or directory' "$scratch/play.log" || fail "no name or reason" ;;

    bad-midi-file)
        head -c 3000 /dev/urandom > "$scratch/noise.mid"
        "$RENDER" "$scratch/noise.mid" --bundle "$BUNDLE" -o "$scratch/x.wav" > "$scratch/render.log" 2>&1 || true
        expect_refusal 3 "$scratch/noise.mid"
        [[ "$(sed 's/^quarn-play: //' "$scratch/play.log")" == "$(sed 's/^quarn-render: //' "$scratch/render.log")" ]] \
            || fail "not quarn-render's message: $(cat "$scratch/render.log")" ;;

    unknown-preset)
        expect_refusal 7 --preset "No Such Sound" "$scratch/phrase.mid"
        grep -q 'No preset named "No Such Sound"' "$scratch/play.log" || fail "no message"
        grep -q "The installed presets are: .*Wide Lead.*Cathedral Pad\|The installed presets are: .*Cathedral Pad.*Wide Lead" "$scratch/play.log" \
            || fail "the names are not listed" ;;

    sequencer)
        if [[ ! -e /dev/snd/seq ]]; then
            # What it checks where there is a sequencer: quarn-play --alsa appears as sequencer
            # client "quarn" with a writable port; aplaymidi plays the phrase into that port; the
            # file PCM then holds sound (not silence); SIGINT ends the player with 130 and the client
            # is gone from aconnect -l.
            echo "skipped: this machine has no ALSA sequencer (/dev/snd/seq is missing)"
            exit 77
        fi

        start_player --alsa --no-auto-connect "${compared[@]}"
        for _ in $(seq 100); do aconnect -l 2> /dev/null | grep -q "'quarn'" && break; sleep 0.1; done
        aconnect -l | grep -q "'quarn'" || fail "no sequencer client quarn"
        aplaymidi -p quarn:0 "$scratch/phrase.mid" || fail "aplaymidi failed"
        sleep 1
        kill -INT "$player_pid"
        wait_for_exit "$player_pid" 5
        player_pid=""
        [[ $waited_code == 130 ]] || fail "exit code $waited_code, not 130"
        ! aconnect -l | grep -q "'quarn'" || fail "the client is still there"
        [[ -n "$(tr -d '\0' < "$scratch/played.raw" | head -c 1)" ]] || fail "only silence was played" ;;

    *)
        echo "unknown case $case_name" >&2
        exit 2 ;;
esac

echo "passed: $case_name"
