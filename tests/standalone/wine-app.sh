#!/usr/bin/env bash
# The Windows app under Wine, on a virtual X display with a window manager and with no audio
# device (the machine has no sound card, so Wine's drivers find none): it starts, shows its window
# with the editor and a message that no audio device could be opened, runs on without crashing,
# and once the message is answered its close button ends it with exit code 0, leaving its
# settings in %APPDATA%\Quarn.
# Usage: wine-app.sh APP.exe WINE_PREFIX SNAPSHOT_FOLDER OUTPUT_FOLDER (the screenshot is left there).
set -euo pipefail

app=$1 prefix=$(realpath "$2") snapshots=$3 out=$4
mkdir -p "$out"
snapshot=$(ls "$snapshots"/*_snapshot.png)
source "$(dirname "$0")/../editor/virtual-display.sh"

# A copy of the build's prefix (made as the build's other Windows programs have it, if it is
# missing): Wine's processes in the build's own prefix may run with no display, and a program that
# joins them gets none; the copy's settings go with it.
[ -f "$prefix/.ready" ] || "$(dirname "$0")/../../scripts/run-under-wine.sh" "$prefix" cmd /c exit 0 > /dev/null 2>&1 || true
cp -a "$prefix" "$work/prefix"

start_virtual_display
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; cleanup' EXIT

/usr/lib/wine/wine64 "$app" >"$work/view.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=""
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Quarn$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its window showed"
    sleep 0.1
done
[ -n "$window" ] || fail "no window named Quarn appeared within 60 s"
sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "the app ended after its window showed"
xdotool search --onlyvisible --name 'Program Error' >/dev/null 2>&1 && fail "Wine reports a program error"

message=$(xdotool search --onlyvisible --name '^Quarn: no audio output$' 2>/dev/null | head -1) || true
[ -n "$message" ] || fail "no message says that no audio device is open"
xdotool windowactivate --sync "$message" key Return 2>/dev/null || true
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Quarn: no audio output$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Quarn: no audio output$' >/dev/null 2>&1 && fail "the message does not close"

# The editor under the framework's title bar, drawn through GDI: the Windows bundle's snapshot, which
# the Windows editor drew, pixel for pixel.
xwd -silent -id "$window" | convert xwd:- -alpha off "$out/wine.png"
size=$(identify -format '%w %h' "$out/wine.png")
[ "$size" = "502 428" ] || fail "the window is $size, not the editor's 500 x 400 with the title bar"
convert "$out/wine.png" -crop 500x400+1+27 +repage "$out/wine-editor.png"
n=$(compare -metric AE "$out/wine-editor.png" "$snapshot" null: 2>&1 | awk '{ printf "%d", $1 }' || true)
[ "$n" -eq 0 ] || fail "$n pixels of the editor differ from the Windows bundle's snapshot"

xdotool mousemove --window "$window" 250 200
sleep 0.2
xdotool mousemove --window "$window" 488 13
sleep 0.2
xdotool click 1
for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the app still runs 20 s after its close button was pressed"
wait "$app_pid" || fail "the app ended with exit code $? after its close button was pressed"

# Its settings where Windows programs keep theirs: %APPDATA%\Quarn\Quarn.settings.
compgen -G "$WINEPREFIX/drive_c/users/*/AppData/Roaming/Quarn/Quarn.settings" > /dev/null \
    || fail "the app left no settings in %APPDATA%\\Quarn\\Quarn.settings"
echo "passed"
