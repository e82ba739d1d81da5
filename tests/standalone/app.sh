#!/usr/bin/env bash
# The standalone app as a user runs it: on a virtual X display with a window manager and a JACK
# server of the test's own (the dummy backend, no sound card), in a home folder of its own.
# First run: it joins JACK (its ports appear), its window shows the editor pixel for pixel as the
# bundle's snapshot, the second of the factory presets chosen from its Options menu sets the bank's
# values, the Audio/MIDI settings switch it to ALSA (an asoundrc of the test's makes the default
# device a null one), and its close button ends it. Second run: the ALSA device and the preset's
# values are back, and it stays off JACK. Third run, with JACK chosen and the server gone: a
# message says that no audio device is open. Everything is driven with xdotool, as a user would.
# Usage: app.sh APP BUNDLE PRESET_TABLE OUTPUT_FOLDER (screenshots are left there).
set -euo pipefail

app=$1 bundle=$2 table=$3 out=$4
snapshot=$(ls "$bundle"/Contents/Resources/Snapshots/*_snapshot.png)
mkdir -p "$out"
source "$(dirname "$0")/jack-server.sh"
source "$(dirname "$0")/../editor/virtual-display.sh"

start_virtual_display
start_jack_server

export HOME=$work/home
mkdir -p "$HOME"
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
settings=$HOME/.config/Quarn.settings

# The second preset of the bank, which the menu lists second.
preset=$(awk -F '\t' 'NR == 3 { print $1 }' "$table")

app_pid=""
window=""

start_app() {
    "$app" >>"$work/view.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name '^Quarn$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its window showed"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window named Quarn appeared"
    sleep 1
}

app_ports() {
    jack_lsp 2>/dev/null | grep -c '^Quarn:' || true
}

wait_for_ports() {
    for _ in $(seq 100); do
        [ "$(app_ports)" -eq "$1" ] && return
        sleep 0.1
    done
    fail "the app has $(app_ports) JACK ports, not $1"
}

# The window: the framework's title bar (with the Options button) over the 500 x 400 editor.
shoot() {
    xwd -silent -id "$window" | convert xwd:- -alpha off "$out/$1.png"
    convert "$out/$1.png" -crop 500x400+1+27 +repage "$out/$1-editor.png"
}

# Pixels that differ between two pictures; by more than FUZZ (a percentage) where given.
differing() {
    compare -metric AE ${3:+-fuzz "$3%"} "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

# Waits until N of the framework's pop-up menus are open (each a window named "menu").
wait_for_menus() {
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null | wc -l)" -eq "$1" ] && return
        sleep 0.1
    done
    fail "$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null | wc -l) menus are open, not $1"
}

# Opens the Options menu with a click and leaves the mouse away from it, so that the keys start
# from its first item.
open_menu() {
    xdotool mousemove --window "$window" 38 14 click 1
    wait_for_menus 1
    sleep 0.3
    xdotool mousemove 1000 10
    sleep 0.2
    xdotool key Down
    sleep 0.2
}

close_app() {
    xdotool mousemove --window "$window" 250 200
    sleep 0.2
    xdotool mousemove --window "$window" 488 13
    sleep 0.2
    xdotool click 1
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the app still runs 10 s after its close button was pressed"
    wait "$app_pid" || fail "the app ended with exit code $? after its close button was pressed"
}

# The parameters' values in the state the app left in its settings file, against the table's row.
check_state() {
    python3 - "$settings" "$table" "$preset" <<'PYTHON' || fail "the saved settings do not hold the values of $preset"
import re, struct, sys, xml.etree.ElementTree as ET

settings, table, preset = sys.argv[1:]
encoded = next(v.get("val") for v in ET.parse(settings).getroot() if v.get("name") == "filterState")

# The framework's base64 form: the byte count, '.', then 6 bits a character, lowest bits first.
size, chars = encoded.split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = sum(alphabet.index(c) << (6 * i) for i, c in enumerate(chars))
data = bits.to_bytes(int(size) + 8, "little")[: int(size)]

# copyXmlToBinary: a magic number, the text's length and the XML text.
magic, length = struct.unpack_from("<II", data)
assert magic == 0x21324356, "not the framework's XML block"
state = ET.fromstring(data[8 : 8 + length].rstrip(b"\0"))
values = {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}

rows = [line.rstrip("\n").split("\t") for line in open(table, encoding="utf-8")]
row = dict(zip(rows[0], next(r for r in rows[1:] if r[0] == preset)))
wrong = [(k, values.get(k), row[k]) for k in values if k in row and abs(values[k] - float(row[k])) > 1e-4]
missing = [k for k in rows[0][5:] if k not in values]

if wrong or missing:
    print("differ:", wrong, "missing:", missing)
    sys.exit(1)
PYTHON
}

# 1. First run: JACK, the editor, a factory preset, the ALSA device, the close button.
start_app
wait_for_ports 2
shoot first-run
n=$(differing "$out/first-run-editor.png" "$snapshot")
[ "$n" -eq 0 ] || fail "$n pixels of the editor differ from the bundle's snapshot"

open_menu
xdotool key Down Right
wait_for_menus 2
sleep 0.3
xdotool key Down Return
wait_for_menus 0
sleep 1
shoot preset
n=$(differing "$out/preset-editor.png" "$snapshot")
[ "$n" -gt 1000 ] || fail "choosing $preset from the menu changed only $n pixels of the editor"

open_menu
xdotool key Return
wait_for_menus 0
dialog=""
for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name '^Audio/MIDI Settings$' 2>/dev/null | head -1) || true
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || fail "the Audio/MIDI settings did not open"
sleep 0.5
# The device type's list, then its first entry, ALSA.
xdotool mousemove --window "$dialog" 326 27 click 1
wait_for_menus 1
sleep 0.3
xdotool mousemove --window "$dialog" 214 52
sleep 0.2
xdotool key Return
wait_for_ports 0
for _ in $(seq 20); do
    xdotool search --onlyvisible --name '^Audio/MIDI Settings$' >/dev/null 2>&1 || break
    xdotool windowactivate --sync "$dialog" key Escape 2>/dev/null || true
    sleep 0.3
done
xdotool search --onlyvisible --name '^Audio/MIDI Settings$' >/dev/null 2>&1 && fail "the Audio/MIDI settings do not close"

close_app
[ -f "$settings" ] || fail "the app left no settings in $settings"
grep -q 'deviceType="ALSA"' "$settings" || fail "the settings do not name the ALSA device chosen"
check_state

# 2. Second run: the device and the sound chosen before.
start_app
sleep 2
[ "$(app_ports)" -eq 0 ] || fail "the app joined JACK again instead of the ALSA device chosen before"
shoot second-run
# A knob's edge may be anti-aliased a level apart, its angle worked out from the restored value
# rather than from the one the preset set; a value shown otherwise differs by far more.
n=$(differing "$out/second-run-editor.png" "$out/preset-editor.png" 3)
[ "$n" -eq 0 ] || fail "$n pixels of the editor differ from the editor with $preset before the restart"
close_app
grep -q 'deviceType="ALSA"' "$settings" || fail "the second run lost the ALSA device"
check_state

# 3. JACK chosen, no JACK server and no ALSA device to fall back on: a message that says so (and
# how to start a server; its picture is left in the output folder).
rm "$HOME/.asoundrc"
kill "$jack_pid"
wait "$jack_pid" 2>/dev/null || true
sed -i 's/deviceType="ALSA" audioOutputDeviceName="[^"]*"/deviceType="JACK" audioOutputDeviceName="system"/' "$settings"
grep -q 'deviceType="JACK"' "$settings" || fail "the settings file does not take the JACK device"
start_app
message=""
for _ in $(seq 50); do
    message=$(xdotool search --onlyvisible --name '^Quarn: no audio output$' 2>/dev/null | head -1) || true
    [ -n "$message" ] && break
    sleep 0.1
done
[ -n "$message" ] || fail "with no JACK server, no message says that no audio device is open"
xwd -silent -id "$message" | convert xwd:- -alpha off "$out/no-jack-server.png"
xdotool windowactivate --sync "$message" key Return 2>/dev/null || true
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Quarn: no audio output$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Quarn: no audio output$' >/dev/null 2>&1 && fail "the message does not close"
close_app
echo "passed"
