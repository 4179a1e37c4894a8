#!/usr/bin/env bash
# wayland_test.sh KAVRIOS CONTENT SHOTS
# The interactive demo KAVRIOS, started in the content folder CONTENT, on a Wayland compositor:
# weston with its kiosk shell (every window at the top left of the output) in a window of a
# private Xvfb, which gives it a keyboard and a pointer that xdotool drives. (Weston's headless
# back-end has no input seat at all, and SDL 2.26's Wayland driver crashes without one.)
#  1. With DISPLAY and WAYLAND_DISPLAY both set, as on a Wayland desktop with XWayland, and no
#     SDL_VIDEODRIVER: the setup dialog opens through Wayland (not as an X11 window of the Xvfb),
#     and SIGTERM then ends the demo with exit code 0 (the dialog left).
#  2. With SDL_VIDEODRIVER=wayland and no DISPLAY: Start clicked, the console reaches START DEMO
#     and its status lines, the compositor's output shows the demo's picture, and Escape ends it
#     with exit code 1.
# Screenshots of the compositor's output are kept in SHOTS. Exit code 77 (skipped) when weston,
# Xvfb, xdotool or ImageMagick is not installed.
set -u
kavrios=$1
content=$2
shots=$3
. "$(dirname "$0")/../platform/xvfb.sh"
require_tools weston Xvfb xdotool import identify

work=$(mktemp -d)
mkdir -p "$shots"
weston_pid="" program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    stop_private_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $1"
    [ -f "$work/console.txt" ] && head -c 2000 "$work/console.txt" | cat -v
    [ -f "$work/weston.log" ] && tail -5 "$work/weston.log"
    exit 1
}
x() { DISPLAY=$display "$@"; }
# wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s; false when it never succeeded.
wait_for() {
    local tries=$(($1 * 5))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        [ -n "$program_pid" ] && ! kill -0 "$program_pid" 2>/dev/null && return 1
        sleep 0.2
    done
    return 1
}
# expect_end CODE WHAT: the program must end within 20 s with exit code CODE after WHAT.
expect_end() {
    local rc
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$program_pid" 2>/dev/null && fail "$2 did not end the demo within 20 s"
    wait "$program_pid"
    rc=$?
    program_pid=""
    [ $rc = "$1" ] || fail "$2: exit code $rc, expected $1"
}
# screenshot NAME: the compositor's output (the Xvfb screen) as SHOTS/NAME.png.
screenshot() { x import -window root "$shots/$1.png"; }
# mean_of FILE[GEOMETRY]: the mean brightness of a picture or a part of it, 0 to 1.
mean_of() { identify -format '%[fx:mean]' "$1"; }

start_private_xvfb 1024x768x24 || fail "could not start Xvfb"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=kavrios-test
# Started directly (not through x, a function: its subshell would be the pid that cleanup kills,
# leaving weston running once the Xvfb under it is gone).
DISPLAY=$display weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --width=1024 --height=768 \
    --socket=$socket --idle-time=0 --no-config --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"

# 1. A Wayland desktop with XWayland: the dialog must come up through Wayland.
(cd "$content" && exec env -u SDL_VIDEODRIVER DISPLAY="$display" WAYLAND_DISPLAY=$socket SDL_AUDIODRIVER=dummy \
    "$kavrios" >"$work/console.txt" 2>&1) &
program_pid=$!
# The Start button (light grey) where the kiosk shell puts the dialog, at the output's top left.
start_visible() {
    screenshot dialog && mean_of "$shots/dialog.png[40x10+30+108]" | awk '{ exit !($1 > 0.6) }'
}
wait_for 30 start_visible || fail "no setup dialog on the compositor's output"
x xdotool search --name '^VALDR!ON$' >/dev/null && fail "the dialog opened as an X11 window, not through Wayland"
kill -TERM $program_pid
expect_end 0 "SIGTERM in the dialog"
echo "with DISPLAY and WAYLAND_DISPLAY set the dialog opened through Wayland; SIGTERM left it (exit code 0)"

# 2. SDL_VIDEODRIVER=wayland, no X11 at all: the whole way through the dialog into the demo.
(cd "$content" && exec env -u DISPLAY SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=$socket SDL_AUDIODRIVER=dummy \
    "$kavrios" >"$work/console.txt" 2>&1) &
program_pid=$!
wait_for 30 start_visible || fail "no setup dialog on the compositor's output"
# Start (8, 62, 50 x 14 dialog units): clicked until the dialog goes (a click more would reach
# the demo's window and change its draw style).
dialog_gone() { ! start_visible; }
for _ in $(seq 10); do
    x xdotool mousemove 49 112 click 1
    wait_for 2 dialog_gone && break
done
wait_for 60 grep -q "FRAME: " "$work/console.txt" || fail "the demo did not reach its main loop"
# The 640x480 window's 16:9 band (640x360) lies at the bottom of its top-left 640x480 area: the
# kiosk shell gives the window the whole output and the GL picture keeps the window's size.
band_lit() {
    screenshot demo
    mean_of "$shots/demo.png[640x360+0+348]" | awk '{ exit !($1 > 0.02) }'
}
wait_for 30 band_lit || fail "the compositor's output shows no picture of the demo"
x xdotool key Escape
expect_end 1 "Escape in the demo"
echo "with SDL_VIDEODRIVER=wayland the demo played through weston (START DEMO, status lines, its picture)"
echo "and Escape ended it with exit code 1; screenshots in $shots"
