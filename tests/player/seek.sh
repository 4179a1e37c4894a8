#!/usr/bin/env bash
# Seeks land on the frame a run from the start shows: the headless player started at a table of
# demo frames (one inside each block and window, the bounds of the particle fountain, the last
# frame), seeking with the keys in one run (the blocks' starts, Shift+Right, Home, Page Down,
# backwards and forwards), and pressing and dragging on the bar, writes each frame with F12;
# kavrios-capture runs the demo from its start at the same pass rate and size and saves the same
# frames; the PNG files must be equal byte for byte.
#   seek.sh PLAYER-HEADLESS CAPTURE CONTENT-WRITER [CONTENT]
# With CONTENT empty or missing, the demo tests' content is written and used.
set -u
. "$(dirname "$0")/lib.sh"
player=$1
capture=$2
writer=$3
content=${4:-}
fps=10
size=160x90


if [ -z "$content" ]; then
    "$writer" "$work" || fail "could not write the test content"
    content=$work
    echo "content: the demo tests' own"
elif [ ! -f "$content/scene/part1.ksf" ]; then
    echo "SKIP: no generated content in $content"
    exit 77
else
    echo "content: $content"
fi

# One player run in the content folder (a copy of its pictures goes to dir); the F12 pictures are
# named by their demo frames.
play() {
    local dir=$1
    shift
    mkdir -p "$work/$dir"
    (cd "$content" && timeout 120 "$player" --size $size --fps $fps --no-watch "$@" 2>"$work/$dir/log") ||
        fail "the player ended with exit code $? ($*): $(cat "$work/$dir/log")"
    # A picture equal to one the run wrote before names that one's file: both count.
    sed -n 's/^kavrios-player: \(frame-[0-9-]*\.png\) \(written\|holds this frame already\).*/\1/p' \
        "$work/$dir/log" >"$work/$dir/pictures"
    sort -u "$work/$dir/pictures" >"$work/$dir/names"
    while read -r name; do mv "$content/$name" "$work/$dir/" || fail "$name was reported but not written"; done \
        <"$work/$dir/names"
}

# Started at each target: frame 0's picture.
targets="50 1310 1700 2300 2611 3115 4700 5219 5600 6200 7150 7300 7800"
for target in $targets; do
    play "from-$target" --from "$target" --paused --input 0:f12,1:escape
done
# Seeks by key in one run: the fountain's start, 10 s on, the second scene, back to the start of
# the demo and on by Page Down to the fountain and the second scene, the closing images, a second
# back and Page Up. (No picture within the first demo frame: kavrios-capture shows the loading
# picture there.)
keys=0:2,1:f12,2:shift+right,3:f12,4:3,5:f12,6:home,7:pagedown,8:pagedown,9:f12,10:pagedown,11:f12
keys=$keys,12:5,13:f12,14:left,15:f12,16:pageup,17:f12,18:escape
play keys --paused --input $keys
# The bar (at 160x90: x 11 to 149, y 61 to 79): a press at its middle, a drag and a release at 80%.
play bar --paused --input 0:press:80:70,1:f12,2:drag:100:70,3:drag:121:70,4:release:121:70,5:f12,6:escape
bar=$(sed -e 's/^frame-//' -e 's/\(-[0-9]*\)\?\.png$//' "$work/bar/pictures" | paste -sd' ')
case "$bar" in 39[0-9][0-9]" "62[0-9][0-9]) ;; *) fail "the bar seeked to frames $bar, not about 3900 and 6220" ;; esac

# The frames the pictures show; the capture saves the first frame at or after each, which is the
# same pass (the player's frame lies past the whole frame before it).
shots=$(cat "$work"/*/names | sed -e 's/^frame-//' -e 's/\(-[0-9]*\)\?\.png$//' | sort -n -u | paste -sd,)
[ -n "$shots" ] || fail "the player wrote no picture"
mkdir -p "$work/capture"
(cd "$content" && timeout 400 "$capture" --size $size --fps $fps --shots "$shots" --shots-dir "$work/capture" \
    >/dev/null 2>"$work/capture.log")
[ $? = 1 ] || fail "kavrios-capture did not run the demo to its end: $(tail -3 "$work/capture.log")"

compared=0
for names in "$work"/*/names; do
    dir=$(dirname "$names")
    while read -r name; do
        frame=$(echo "$name" | sed -e 's/^frame-//' -e 's/\(-[0-9]*\)\?\.png$//')
        cmp -s "$dir/$name" "$work/capture/$frame.png" ||
            fail "$(basename "$dir")/$name differs from the frame kavrios-capture shows at $frame"
        compared=$((compared + 1))
    done <"$names"
done
pictures=$(cat "$work"/*/pictures | wc -l)
[ "$pictures" = 23 ] || fail "$pictures pictures taken, 23 asked for"
echo "$pictures frames after seeks ($compared different files) equal the frames of a run from the start," \
    "byte for byte"
