#!/usr/bin/env bash
# kavrios-player on the interactive back-end under a private Xvfb: its window opens, F12 (typed with
# xdotool) writes a picture that is not black, Space pauses and Escape ends it with exit code 0; a
# screenshot of the window with its overlay is kept in SHOTS-DIR (when ImageMagick's import is
# installed). With no display it says why and ends with exit code 1 at once.
#   xvfb.sh PLAYER CONTENT-WRITER PNG-LIT SHOTS-DIR
# Exit code 77 (skipped) when Xvfb or xdotool is not installed.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/../platform/xvfb.sh"
player=$1
writer=$2
pnglit=$3
shots=$4
require_tools Xvfb xdotool
cleanup_more() { stop_private_xvfb; }

"$writer" "$work" || fail "could not write the content"

# No display: the reason on standard error, exit code 1, at once.
err=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 "$player" 2>&1 >/dev/null)
rc=$?
[ $rc = 1 ] || fail "with no display: exit code $rc, expected 1"
case "$err" in *"Fail: CreateWindowEx()."*) ;; *) fail "with no display: unexpected message: $err" ;; esac
echo "no display: exit code 1, and: $(echo "$err" | tail -1)"

start_private_xvfb 1280x800x24 || fail "could not start Xvfb"
x() { DISPLAY=$display "$@"; }
(cd "$work" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=$display SDL_AUDIODRIVER=dummy \
    timeout 120 "$player" --size 640x360 --from 5600 2>"$work/log") &
pid=$!
window=$(x timeout 30 xdotool search --sync --name '^Kavrios$' | head -1)
[ -n "$window" ] || fail "no window named Kavrios appeared"
echo "the window opened"

x xdotool windowfocus --sync "$window" key space
x xdotool windowfocus --sync "$window" key F12
picture=""
for _ in $(seq 200); do
    picture=$(cd "$work" && ls frame-*.png 2>/dev/null | head -1)
    [ -n "$picture" ] && break
    kill -0 $pid 2>/dev/null || fail "the player ended before F12 wrote a picture"
    sleep 0.05
done
[ -n "$picture" ] || fail "F12 wrote no picture"
read -r width height lit < <("$pnglit" "$work/$picture") || fail "$picture cannot be read"
[ "$width" = 640 ] && [ "$height" = 360 ] || fail "$picture is ${width}x$height, not 640x360"
[ "$lit" -gt 10000 ] || fail "$picture is black ($lit pixels lit)"
echo "F12 wrote $picture, 640x360, $lit pixels lit"

# The window as the viewer sees it, overlay included, for looking at.
mkdir -p "$shots" && command -v import >/dev/null 2>&1 &&
    x import -window "$window" "$shots/player-window.png" 2>/dev/null && echo "screenshot: $shots/player-window.png"

x xdotool windowfocus --sync "$window" key Escape
wait $pid
rc=$?
pid=""
[ $rc = 0 ] || fail "Escape ended the player with exit code $rc, expected 0"
echo "Escape ended it with exit code 0"
