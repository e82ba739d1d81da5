#!/usr/bin/env bash
# Shows the editor as a Linux VST3 host does, on a virtual X display with a window manager, while
# the plug-in plays a note, and checks what appears on screen: the picture where no control
# covers it, every control drawn over it, host automation moving its control, and a mouse drag
# and a double-click reaching the host as edits.
# Usage: on-screen.sh VIEW_TOOL BUNDLE PICTURE OUTPUT_FOLDER (screenshots are left there).
set -euo pipefail

tool=$1 bundle=$2 picture=$3 out=$4
mkdir -p "$out"
source "$(dirname "$0")/virtual-display.sh"

start_virtual_display

coproc view { exec "$tool" "$bundle" 2>"$work/view.log"; }
pids+=("$view_PID")

read_line() {
    IFS= read -r -t 60 line <&"${view[0]}" || fail "the view tool stopped answering"
}

# Sends one command and collects its reply lines into $reply.
run() {
    echo "$*" >&"${view[1]}"
    reply=""
    while true; do
        read_line
        [ "$line" = ok ] && return
        reply+="${reply:+$'\n'}$line"
    done
}

shoot() {
    xwd -silent -id "$window" | convert xwd:- -alpha off "$out/$1.png"
}

# Number of pixels that differ between two pictures inside one region (WIDTHxHEIGHT+X+Y).
differing() {
    convert "$1" -alpha off -crop "$3" +repage "$work/a.png"
    convert "$2" -alpha off -crop "$3" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

# Number of pixels of one exact colour inside one region.
count_colour() {
    convert "$1" -alpha off -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
            -format "%[fx:round(mean*w*h)]" info:
}

read_line
[ "$line" = "view 500 400 fixed" ] || fail "the view reports '$line', not a fixed 500 x 400 view"
read_line
window=${line#window }
run wait 1000

# 1. At the defaults: the picture everywhere no child lies, and every child drawn over it.
shoot editor
[ "$(identify -format '%w %h' "$out/editor.png")" = "500 400" ] || fail "the window is not 500 x 400"

for region in 300x100+0+0 200x10+300+0 200x70+300+30 500x50+0+300 200x30+200+350 500x20+0+380; do
    n=$(differing "$out/editor.png" "$picture" "$region")
    [ "$n" -eq 0 ] || fail "$n pixels in $region differ from the picture"
done

controls="shape:100x200+0+100 spread:100x200+100+100 attack:100x100+200+100 release:100x100+200+200
          dirt:100x200+300+100 space:100x200+400+100 tone:100x30+0+350 unison:100x30+100+350
          master:100x30+400+350 maker-link:100x20+300+10 artist-link:100x20+400+10"

for control in $controls; do
    n=$(differing "$out/editor.png" "$picture" "${control#*:}")
    [ "$n" -gt 100 ] || fail "${control%%:*} is not drawn ($n pixels over the picture)"
done

for control in $controls; do
    case ${control%%:*} in tone|unison|master|*link) continue ;; esac
    n=$(count_colour "$out/editor.png" "${control#*:}" "#808080")
    [ "$n" -gt 20 ] || fail "${control%%:*} shows no grey thumb ($n pixels)"
done

# 2. Host automation, sent with a block while the note plays, moves only its own control.
run automate Tone 0
run wait 500
shoot automated
all=$(differing "$out/editor.png" "$out/automated.png" 500x400+0+0)
tone=$(differing "$out/editor.png" "$out/automated.png" 100x30+0+350)
[ "$tone" -gt 100 ] || fail "automating Tone did not move its bar ($tone pixels)"
[ "$all" -eq "$tone" ] || fail "automating Tone changed $((all - tone)) pixels outside its bar"

# 3. A drag on the dirt slider is one gesture of edits for Dirt, ending high up.
run edits
xdotool mousemove --window "$window" 350 240 mousedown 1 \
        mousemove --window "$window" 350 210 mousemove --window "$window" 350 160 mouseup 1
run wait 500
run edits
printf 'drag:\n%s\n' "$reply"
[ "$(head -n 1 <<< "$reply")" = "beginEdit Dirt" ] || fail "the drag began no edit of Dirt"
[ "$(grep -c . <<< "$reply")" -eq "$(grep -c ' Dirt' <<< "$reply")" ] || fail "the drag edited more than Dirt"
[ "$(tail -n 1 <<< "$reply")" = "endEdit Dirt" ] || fail "the drag did not end its edit"
last=$(grep '^performEdit Dirt' <<< "$reply" | tail -n 1 | awk '{ print $3 }')
awk -v v="$last" 'BEGIN { exit !(v > 0.4 && v <= 1) }' || fail "the drag left Dirt at '$last'"

# 4. A double-click sets Dirt back to its default, and the slider looks as it did at first.
xdotool mousemove --window "$window" 350 200 click --repeat 2 --delay 80 1 mousemove --window "$window" 250 390
run wait 500
run edits
printf 'double-click:\n%s\n' "$reply"
[ "$(grep '^performEdit Dirt' <<< "$reply" | tail -n 1)" = "performEdit Dirt 0" ] || fail "the double-click did not return Dirt to 0"
[ "$(tail -n 1 <<< "$reply")" = "endEdit Dirt" ] || fail "the double-click did not end its edit"
shoot reset
n=$(differing "$out/editor.png" "$out/reset.png" 100x200+300+100)
[ "$n" -eq 0 ] || fail "the dirt slider does not look as at its default ($n pixels)"

# 5. The view closes cleanly.
echo quit >&"${view[1]}"
wait "$view_PID" || fail "the view tool exited with an error"
echo "ok"
