#!/usr/bin/env bash
# Runs the interactive back-end's smoke program.
#   sdl_smoke.sh PROGRAM xvfb       under a private Xvfb (1024x768): Escape sent with xdotool must end
#                                   the 640x480 window at the top left with exit code 1 (the quit
#                                   message reached the pump)
#   sdl_smoke.sh PROGRAM fullscreen the same with 1024x768x16 fullscreen
#   sdl_smoke.sh PROGRAM nodisplay  with no display and no video driver named: window creation must
#                                   fail with "Fail: CreateWindowEx()." and exit code 1
# Exit code 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
mode=$2

. "$(dirname "$0")/xvfb.sh"

[ "$mode" = nodisplay ] && check_no_display "$program" 1 "Error ...: Fail: CreateWindowEx()."

require_tools Xvfb xdotool

xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    stop_private_xvfb
}
trap cleanup EXIT

start_private_xvfb 1024x768x24 || { echo "could not start Xvfb"; exit 1; }

out=$(mktemp)
size=640x480
args=()
if [ "$mode" = fullscreen ]; then size=1024x768; args=(fullscreen); fi
env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=$display "$program" "${args[@]}" >"$out" 2>&1 &
program_pid=$!

window=$(DISPLAY=$display timeout 20 xdotool search --sync --name '^Kavrios$' | head -1)
[ -n "$window" ] || { echo "no window named Kavrios appeared"; cat "$out"; exit 1; }
for _ in $(seq 100); do
    grep -q presenting "$out" && break
    kill -0 $program_pid 2>/dev/null || break
    sleep 0.1
done
geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window")
DISPLAY=$display xdotool windowfocus --sync "$window" key Escape

wait $program_pid
rc=$?
program_pid=""
cat "$out"
rm -f "$out"
echo "$geometry"
case "$geometry" in
*"Position: 0,0"*"Geometry: $size"*) ;;
*) echo "window is not $size at the top left corner"; exit 1 ;;
esac
if [ $rc != 1 ]; then echo "exit code $rc, expected 1 (quit message seen by the pump)"; exit 1; fi
echo "Escape ended the interactive window with exit code 1"
