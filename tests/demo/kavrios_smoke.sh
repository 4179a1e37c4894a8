#!/usr/bin/env bash
# The demo program on the interactive back-end, end to end, on content written by the demo tests.
#   kavrios_smoke.sh KAVRIOS CONTENT-WRITER MODE
# MODE, each under a private Xvfb (1024x768) unless said otherwise:
#   xvfb            the setup dialog appears, Start is clicked with xdotool, the console reaches
#                   "START DEMO" and the main loop's status lines, and Escape in the demo window
#                   ends it with exit code 1
#   nosound         the same with an audio driver that does not exist: the sound line ends
#                   "BASS init error ( 2 )" and the demo ends with exit code 0
#   lostdisplay     the X server ends while the demo plays: the demo is gone within a few seconds
#                   with exit code 1 (as when its window is closed)
#   lostdialog      the X server ends while the setup dialog is shown: exit code 0 (as Exit)
#   sigterm-dialog  SIGTERM while the dialog is shown leaves as Exit: exit code 0
#   sigterm-play    SIGTERM while the demo plays closes its window: exit code 1
#   sigterm-frozen  SIGTERM while the X server has stopped answering (SIGSTOP): the demo cannot take
#                   the close request and ends by the signal within its grace period
#   nodisplay       no display: "Failed: CreateDialog()." captioned "Jajaj!..." on standard error
#                   and exit code 0, at once
# Exit code 77 (skipped) when Xvfb or xdotool is not installed.
set -u
. "$(dirname "$0")/../platform/xvfb.sh"
kavrios=$1
writer=$2
mode=$3
case "$mode" in
nodisplay) check_no_display "$kavrios" 0 "Jajaj!...: Failed: CreateDialog()." ;;
xvfb | nosound | lostdisplay | lostdialog | sigterm-dialog | sigterm-play | sigterm-frozen)
    require_tools Xvfb xdotool ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

work=$(mktemp -d)
program_pid=""
out="$work/console.txt"
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill -CONT "$xvfb_pid" 2>/dev/null
    stop_private_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$1"
    cat -v "$out"
    exit 1
}

# ends_within SECONDS: waits for the demo to end, at most SECONDS; sets rc to its exit code (128 + N
# for a signal N). A demo still running then is killed and the test fails.
ends_within() {
    local tenths=$(($1 * 10))
    for _ in $(seq "$tenths"); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        ps -o pid,stat,pcpu,cmd -p "$program_pid"
        fail "the demo was still running $1 s later"
    fi
    wait "$program_pid"
    rc=$?
    program_pid=""
}

# lose_display CODE WHEN: ends the X server; the demo must end within 5 s with CODE and say why.
lose_display() {
    kill "$xvfb_pid"
    ends_within 5
    [ $rc = "$1" ] || fail "exit code $rc, expected $1 (the display went away $2)"
    grep -q "The connection to the display was lost." "$out" || fail "no word of the lost display"
    echo "the display went away $2: exit code $1 at once"
    exit 0
}

# terminate CODE WHEN: SIGTERM; the demo must end within 5 s with CODE.
terminate() {
    kill -TERM "$program_pid"
    ends_within 5
    [ $rc = "$1" ] || fail "exit code $rc, expected $1 (SIGTERM $2)"
    echo "SIGTERM $2 ended the demo with exit code $1"
}

"$writer" "$work" || fail "could not write the content"
start_private_xvfb 1024x768x24 || fail "could not start Xvfb"
x() { DISPLAY=$display "$@"; }

# No sound hardware here: SDL's dummy driver plays the music, or a driver that is not there fails.
audio=dummy
[ "$mode" = nosound ] && audio=no-such-driver
(cd "$work" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=$display SDL_AUDIODRIVER=$audio \
    "$kavrios" >"$out" 2>&1) &
program_pid=$!

dialog=$(x timeout 20 xdotool search --sync --name '^VALDR!ON$' | head -1)
[ -n "$dialog" ] || fail "no setup dialog (a window named VALDR!ON) appeared"

case "$mode" in
lostdialog) lose_display 0 "during the dialog" ;;
sigterm-dialog)
    terminate 0 "in the dialog (as Exit)"
    [ ! -s "$out" ] || fail "the console is not empty"
    exit 0
    ;;
esac

# Start: 8, 62, 50 x 14 dialog units, in Tahoma 8's base units; pressed until the dialog goes.
for _ in $(seq 20); do
    x xdotool mousemove --window "$dialog" 49 112 click 1 2>/dev/null
    sleep 0.5
    grep -q "START DEMO" "$out" && break
    kill -0 $program_pid 2>/dev/null || break
done
if [ "$mode" = nosound ]; then
    ends_within 10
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

case "$mode" in
lostdisplay) lose_display 1 "while the demo played" ;;
sigterm-play)
    terminate 1 "while the demo played (its window closed)"
    exit 0
    ;;
sigterm-frozen)
    kill -STOP "$xvfb_pid"
    sleep 0.5
    kill -TERM "$program_pid"
    ends_within 6
    [ $rc = 143 ] || fail "exit code $rc, expected 143 (ended by SIGTERM)"
    echo "SIGTERM with the display server stopped ended the demo by the signal"
    exit 0
    ;;
esac

demo=$(x timeout 20 xdotool search --sync --name '^Kavrios$' | head -1)
[ -n "$demo" ] || fail "no demo window appeared after Start"
x xdotool windowfocus --sync "$demo" key Escape
ends_within 20
[ $rc = 1 ] || fail "exit code $rc, expected 1 (Escape in the demo window)"
head -c 400 "$out" | cat -v; echo
echo "the dialog's Start began the demo (START DEMO, status lines); Escape ended it with exit code 1"
