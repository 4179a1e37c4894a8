#!/usr/bin/env bash
# packaged_programs_test.sh OUT
# Runs the programs that package_test.sh unpacked into OUT/root, away from the build tree, from a
# folder of their own: every program answers --help and --version; kavrios-capture records a
# short range of the unpacked content; ksf lists, follows and draws the unpacked scenes; the
# launcher refuses what it cannot play and starts the unpacked demo; kavrios-player plays the
# installed content and writes its F12 picture where it was started.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$1" && pwd) || exit 1
usr=$out/root/usr
content=$usr/share/kavrios
[ -d "$usr/bin" ] || { echo "FAIL: nothing unpacked in $out/root (package_test.sh first)"; exit 1; }

work=$(mktemp -d)
trap 'stop_private_xvfb 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
# Only the unpacked tree's programs are found by name.
export PATH=$usr/bin:/usr/bin:/bin
export SDL_AUDIODRIVER=dummy

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# mean_of PNG: the picture's mean brightness, 0 to 1 (ImageMagick).
mean_of() { identify -format '%[fx:mean]' "$1" 2>/dev/null; }
not_black() {
    local mean
    mean=$(mean_of "$1")
    [ -n "$mean" ] && awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }'
}

for program in "$usr"/bin/*; do
    name=${program##*/}
    help=$("$program" --help 2>&1)
    rc=$?
    [ $rc = 0 ] || fail "$name --help: exit code $rc"
    case "$help" in *"$name"*) ;; *) fail "$name --help does not name the program" ;; esac
    version=$("$program" --version 2>&1)
    [ "$version" = "$name 0.1.0" ] || fail "$name --version says '$version'"
done

# kavrios-capture: frames 0 to 60 of the unpacked content (--content), at a small size, as PNG
# shots and the console into paths relative to the folder it was started in; then from an empty
# folder without --content (the installed content); then a folder that holds no content.
mkdir empty
timeout 120 kavrios-capture --content "$content" --size 320x180 --fps 30 --shots 30,60 --shots-dir shots \
    --input 61:escape --console console.txt >capture.log 2>&1
rc=$?
[ $rc = 1 ] || fail "kavrios-capture --content: exit code $rc, expected the demo's 1 (ended with Escape)"
for shot in 30 60; do
    if [ ! -f "shots/$shot.png" ]; then
        fail "kavrios-capture wrote no shots/$shot.png: $(tail -3 capture.log)"
    elif ! not_black "shots/$shot.png"; then
        fail "kavrios-capture: frame $shot is black"
    fi
done
grep -q "START DEMO" console.txt 2>/dev/null || fail "kavrios-capture: the demo did not start"
(cd empty && timeout 120 kavrios-capture --size 160x90 --fps 30 --shots 30 --shots-dir ../installed \
    --input 31:escape) >capture.log 2>&1
[ -f installed/30.png ] && not_black installed/30.png ||
    fail "kavrios-capture from an empty folder did not play the installed content: $(tail -3 capture.log)"
err=$(timeout 30 kavrios-capture --content empty --shots 0 2>&1 >/dev/null)
rc=$?
[ $rc = 2 ] && [[ $err == *"empty: not a content folder"* ]] ||
    fail "kavrios-capture --content empty: exit code $rc, '$err'"

# ksf on the unpacked scenes.
ksf info "$content/scene/part1.ksf" >"$work/info.txt" || fail "ksf info: exit code $?"
grep -q "." "$work/info.txt" || fail "ksf info printed nothing"
ksf camera "$content/scene/part4.ksf" 0 100 >"$work/camera.txt" || fail "ksf camera: exit code $?"
[ "$(wc -l <"$work/camera.txt")" = 2 ] || fail "ksf camera: expected two lines"
if ksf render "$content/scene/part1.ksf" 400 -o frame.png --size 320x180 --textures "$content/texture"; then
    not_black frame.png || fail "ksf render drew a black frame"
else
    fail "ksf render: exit code $?"
fi

# The launcher: what it refuses, then the demo started in the installed content (with no
# display the demo's setup dialog cannot be made: its own message and exit code 0).
check_launcher() {
    local expected=$1 text=$2 rc err
    shift 2
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 kavrios "$@" 2>&1 >/dev/null)
    rc=$?
    [ $rc = "$expected" ] || fail "kavrios $*: exit code $rc, expected $expected ($err)"
    case "$err" in *"$text"*) ;; *) fail "kavrios $*: '$err' does not say '$text'" ;; esac
}
check_launcher 2 "not a content folder" --content empty
check_launcher 2 "unknown argument '--bogus'" --bogus
check_launcher 2 "--content needs a folder" --content
check_launcher 0 "Failed: CreateDialog()."
check_launcher 0 "Failed: CreateDialog()." --content "$content"

# Under a private Xvfb: the folder the launcher starts the demo in, seen while its setup dialog
# is open (the launcher execs the demo, so the process is the same): the installed content from
# an empty folder, the working directory when it has a scene folder. SIGTERM leaves the dialog.
. "$here/../platform/xvfb.sh"
if command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && start_private_xvfb 1024x768x24; then
    mkdir -p mydemo/scene
    for case in "empty:$content" "mydemo:$work/mydemo"; do
        folder=${case%%:*} expected=$(readlink -f "${case#*:}")
        (cd "$folder" && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" kavrios >/dev/null 2>&1) &
        pid=$!
        if DISPLAY=$display timeout 20 xdotool search --sync --name '^VALDR!ON$' >/dev/null; then
            started_in=$(readlink -f "/proc/$pid/cwd")
            [ "$started_in" = "$expected" ] || fail "kavrios from $folder/ played $started_in, expected $expected"
        else
            fail "kavrios from $folder/: no setup dialog appeared"
        fi
        kill -TERM $pid 2>/dev/null
        wait $pid
        rc=$?
        [ $rc = 0 ] || fail "kavrios from $folder/: SIGTERM in the dialog gave exit code $rc, expected 0"
    done
    # kavrios-player from an empty folder: the installed content in its window; F12's picture goes
    # to that folder (the installed content is not written to); Escape ends it with 0.
    if [ -x "$usr/bin/kavrios-player" ]; then
        mkdir -p playerrun
        (cd playerrun && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" timeout 60 \
            kavrios-player --size 320x180 --from 5600 --paused --no-watch 2>"$work/player.log") &
        pid=$!
        window=$(DISPLAY=$display timeout 20 xdotool search --sync --name '^Kavrios$' | head -1)
        if [ -n "$window" ]; then
            DISPLAY=$display xdotool windowfocus --sync "$window" key F12
            for _ in $(seq 100); do
                [ -n "$(ls playerrun/frame-*.png 2>/dev/null)" ] && break
                sleep 0.05
            done
            picture=$(ls playerrun/frame-*.png 2>/dev/null | head -1)
            [ -n "$picture" ] && not_black "$picture" ||
                fail "kavrios-player: F12 wrote no picture that is not black: $(cat "$work/player.log")"
            [ -z "$(ls "$content"/frame-*.png 2>/dev/null)" ] || fail "kavrios-player wrote into the installed content"
            DISPLAY=$display xdotool windowfocus --sync "$window" key Escape
        else
            fail "kavrios-player: no window appeared: $(cat "$work/player.log")"
            kill -TERM $pid 2>/dev/null
        fi
        wait $pid
        rc=$?
        [ $rc = 0 ] || fail "kavrios-player: Escape gave exit code $rc, expected 0"
    fi
    stop_private_xvfb
else
    echo "-- SKIP the launcher's folder under Xvfb: Xvfb or xdotool is missing or does not start"
fi

if [ $failures != 0 ]; then
    echo "$failures checks of the unpacked programs failed"
    exit 1
fi
echo "the unpacked programs run without the build tree"
