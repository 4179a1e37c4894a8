#!/usr/bin/env bash
# Runs the setup dialog's smoke program on the interactive back-end.
#   dialog_smoke.sh PROGRAM CLOSER SHOTS start      under a private Xvfb (1024x768): the dialog is
#       281x133 pixels, centred, drawn (screenshot SHOTS/start.png), with the program's icon;
#       clicking Start with xdotool gives windowed 640x480x32, the dialog is gone when the demo
#       window is there, Escape ends the demo window with exit code 1
#   dialog_smoke.sh PROGRAM CLOSER SHOTS choose     Fullscreen clicked (SHOTS/fullscreen.png), the
#       list dropped and scrolled to its top (SHOTS/list.png), its fifth item "800x600 16bit"
#       clicked, then Start: fullscreen 800x600x16
#   dialog_smoke.sh PROGRAM CLOSER SHOTS keys       Tab, Enter (both keys) and Escape
#       typed into the focused dialog change nothing (no keyboard navigation, no default button):
#       the dialog stays, nothing is chosen; then Exit is clicked: exit code 0
#   dialog_smoke.sh PROGRAM CLOSER SHOTS close      the close request of a window manager's close
#       button (CLOSER sends it) leaves as Exit does: exit code 0
#   dialog_smoke.sh PROGRAM CLOSER SHOTS nodisplay  no display: "Failed: CreateDialog()." captioned
#       "Jajaj!..." on standard error and exit code 0, at once
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick's import is not installed.
set -u
program=$1
closer=$2
shots=$3
mode=$4

. "$(dirname "$0")/xvfb.sh"

[ "$mode" = nodisplay ] && check_no_display "$program" 0 "Jajaj!...: Failed: CreateDialog()."

require_tools Xvfb xdotool /usr/bin/import

xvfb_pid=""
program_pid=""
out=$(mktemp)
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    stop_private_xvfb
    rm -f "$out"
}
trap cleanup EXIT
fail() {
    echo "$1"
    cat "$out"
    exit 1
}

start_private_xvfb 1024x768x24 || fail "could not start Xvfb"
x() { DISPLAY=$display "$@"; }
mkdir -p "$shots"

env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=$display "$program" >"$out" 2>&1 &
program_pid=$!

dialog=$(x timeout 20 xdotool search --sync --name '^VALDR!ON$' | head -1)
[ -n "$dialog" ] || fail "no window named VALDR!ON appeared"
geometry=$(x xdotool getwindowgeometry "$dialog")
echo "$geometry"
# 187 x 82 dialog units in Tahoma 8's base units (6 x 13), centred on the 1024 x 768 screen.
case "$geometry" in
*"Position: 371,317"*"Geometry: 281x133"*) ;;
*) fail "the dialog is not 281x133 in the middle of the screen" ;;
esac

# The colour of one pixel of the screen, as ImageMagick names it (e.g. srgb(240,240,240)).
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# shot NAME: the dialog's part of the screen as SHOTS/NAME.png, once the dialog has drawn its face
# (a light grey at its bottom left corner).
shot() {
    local whole="$shots/$1-screen.png" face=""
    for _ in $(seq 50); do
        x import -window root "$whole" 2>/dev/null
        face=$(pixel "$whole" 373 447)
        [ "$face" = "srgb(240,240,240)" ] && break
        sleep 0.1
    done
    convert "$whole" -crop 281x133+371+317 +repage "$shots/$1.png"
    rm -f "$whole"
    [ "$face" = "srgb(240,240,240)" ] || fail "the dialog was not drawn (corner $face)"
}

# left_as_exit WHAT: the program must end within 5 s with exit code 0, having printed that Exit was
# chosen; WHAT says what made it leave.
left_as_exit() {
    for _ in $(seq 50); do
        kill -0 $program_pid 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $program_pid 2>/dev/null && fail "$1 did not end the dialog"
    wait $program_pid
    rc=$?
    program_pid=""
    cat "$out"
    [ $rc = 0 ] || fail "exit code $rc, expected 0"
    grep -qx "dialog_smoke: exit" "$out" || fail "$1 did not leave as Exit"
}

# click X Y: a left click at a point of the dialog, in pixels from its top left corner.
click() {
    x xdotool mousemove --window "$dialog" "$1" "$2" click 1
    sleep 0.3
}

case "$mode" in
start)
    shot start
    x xprop -id "$dialog" _NET_WM_ICON | grep -q "Icon (32 x 32)" || fail "the dialog's window has no 32x32 icon"
    picture=$(pixel "$shots/start.png" 141 63)
    [ "$picture" != "srgb(240,240,240)" ] || fail "no title picture in the middle of the dialog"
    click 49 112 # Start: 8, 62, 50 x 14 units
    expected="dialog_smoke: start 640x480x32 windowed"
    ;;
choose)
    click 140 13 # Fullscreen: 7, 1, 175 x 14 units
    shot fullscreen
    click 140 108                                     # the list's field: 59, 63, 70 units wide
    x xdotool mousemove --window "$dialog" 140 70 click --repeat 12 4 # wheel up over the list
    sleep 0.3
    shot list
    # The list drops upwards (no room below) from y 37 in rows of 11 pixels: the fifth row.
    click 140 86
    click 49 112
    expected="dialog_smoke: start 800x600x16 fullscreen"
    ;;
keys)
    shot keys
    x xdotool windowfocus --sync "$dialog"
    for key in Tab Return Tab KP_Enter Tab Escape; do
        x xdotool key "$key"
        sleep 0.2
    done
    sleep 0.5
    kill -0 $program_pid 2>/dev/null || fail "the keys ended the dialog"
    ! grep -q "dialog_smoke:" "$out" || fail "the keys chose something"
    x xdotool search --name '^VALDR!ON$' >/dev/null || fail "the dialog went away"
    click 234 112 # Exit: 131, 62, 50 x 14 units
    left_as_exit "Exit"
    echo "Tab, Enter and Escape left the dialog alone; Exit then ended it, exit code 0"
    exit 0
    ;;
close)
    shot close
    x "$closer" "$dialog" || fail "could not send the close request"
    left_as_exit "the close request"
    echo "the close request left the dialog as Exit, exit code 0"
    exit 0
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac

demo=$(x timeout 20 xdotool search --sync --name '^Kavrios$' | head -1)
[ -n "$demo" ] || fail "no demo window appeared after Start"
grep -qx "$expected" "$out" || fail "expected '$expected'"
if x xwininfo -root -tree | grep -q 'VALDR!ON'; then fail "the dialog is still there with the demo window"; fi
for _ in $(seq 100); do
    grep -q presenting "$out" && break
    kill -0 $program_pid 2>/dev/null || break
    sleep 0.1
done
x xdotool windowfocus --sync "$demo" key Escape
wait $program_pid
rc=$?
program_pid=""
cat "$out"
[ $rc = 1 ] || fail "exit code $rc, expected 1 (Escape in the demo window)"
echo "$expected; the dialog was gone before the demo window; Escape ended it with exit code 1"
