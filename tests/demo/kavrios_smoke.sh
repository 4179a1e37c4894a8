#!/usr/bin/env bash
# The demo program on the interactive back-end, end to end, on content written by the demo tests.
#   kavrios_smoke.sh KAVRIOS CONTENT-WRITER xvfb       under a private Xvfb (1024x768): the setup
#       dialog appears, Start is clicked with xdotool, the console reaches "START DEMO" and the
#       main loop's status lines, and Escape in the demo window ends it with exit code 1
#   kavrios_smoke.sh KAVRIOS CONTENT-WRITER nosound    the same with an audio driver that does not
#       exist: the sound line ends "BASS init error ( 2 )" and the demo ends with exit code 0
#   kavrios_smoke.sh KAVRIOS CONTENT-WRITER nodisplay  no display: "Failed: CreateDialog()."
#       captioned "Jajaj!..." on standard error and exit code 0, at once
# Exit code 77 (skipped) when Xvfb or xdotool is not installed.
set -u
. "$(dirname "$0")/../platform/xvfb.sh"
kavrios=$1
writer=$2
case "$3" in
nodisplay) check_no_display "$kavrios" 0 "Jajaj!...: Failed: CreateDialog()." ;;
xvfb | nosound) require_tools Xvfb xdotool ;;
*) echo "unknown mode $3"; exit 2 ;;
esac

work=$(mktemp -d)
program_pid=""
out="$work/console.txt"
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    stop_private_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$1"
    cat -v "$out"
    exit 1
}

"$writer" "$work" || fail "could not write the content"
start_private_xvfb 1024x768x24 || fail "could not start Xvfb"
x() { DISPLAY=$display "$@"; }

# No sound hardware here: SDL's dummy driver plays the music, or a driver that is not there fails.
audio=dummy
[ "$3" = nosound ] && audio=no-such-driver
(cd "$work" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=$display SDL_AUDIODRIVER=$audio \
    "$kavrios" >"$out" 2>&1) &
program_pid=$!

dialog=$(x timeout 20 xdotool search --sync --name '^VALDR!ON$' | head -1)
[ -n "$dialog" ] || fail "no setup dialog (a window named VALDR!ON) appeared"
# Start: 8, 62, 50 x 14 dialog units, in Tahoma 8's base units; pressed until the dialog goes.
for _ in $(seq 20); do
    x xdotool mousemove --window "$dialog" 49 112 click 1 2>/dev/null
    sleep 0.5
    grep -q "START DEMO" "$out" && break
    kill -0 $program_pid 2>/dev/null || break
done
if [ "$3" = nosound ]; then
    wait $program_pid
    rc=$?
    program_pid=""
    [ $rc = 0 ] || fail "exit code $rc, expected 0 (the sound could not start)"
    expected=$(printf 'Kavrios Demo Engine 1.2 (2003)\r\n\r\nBASS SYSTEM : BASS init error ( 2 )\r')
    [ "$(tail -c +8 "$out")" = "$expected" ] || fail "unexpected console text"
    echo "with no audio device the sound line ended in its error code and the demo with exit code 0"
    exit 0
fi
for _ in $(seq 100); do
    grep -q "FPS  : " "$out" && break
    kill -0 $program_pid 2>/dev/null || break
    sleep 0.1
done
grep -q "START DEMO" "$out" || fail "the console never reached START DEMO"
grep -q "FRAME: " "$out" || fail "the main loop wrote no status line"

demo=$(x timeout 20 xdotool search --sync --name '^Kavrios$' | head -1)
[ -n "$demo" ] || fail "no demo window appeared after Start"
x xdotool windowfocus --sync "$demo" key Escape
wait $program_pid
rc=$?
program_pid=""
[ $rc = 1 ] || fail "exit code $rc, expected 1 (Escape in the demo window)"
head -c 400 "$out" | cat -v; echo
echo "the dialog's Start began the demo (START DEMO, status lines); Escape ended it with exit code 1"
