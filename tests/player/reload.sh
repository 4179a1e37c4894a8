#!/usr/bin/env bash
# Live reload in the headless player, paused at demo frame 5600 (the second scene, its overlay lines)
# on content written by player_fixtures. For a scene (its quad moved), a scene's texture, a single
# image and the music in turn: a changed file shows at once, a truncated one leaves the one loaded
# before in place (the picture stays, the error is reported), and the good file again recovers.
# Then a scene removed, and a FIFO moved in as a scene: reported, the old one stays, nothing hangs.
# Then the texture folder removed (the pictures stay) and made again at once with a changed
# texture in it (the change shows).
# Each change is made while the player waits for it (its input wait-change), so it is reloaded in
# the frame whose F12 picture is compared.
#   reload.sh PLAYER-HEADLESS PLAYER-FIXTURES
set -u
. "$(dirname "$0")/lib.sh"
player=$1
fixtures=$2
"$fixtures" "$work" || fail "could not write the fixtures"
content=$work/content
v=$work/variants
cp "$content/scene/part1.ksf" "$v/part1.ksf"
cp -r "$content/texture" "$v/texture"

# The script: tick T waits for a change, F12 at the same tick pictures the frame that reloaded it.
steps=18
input=1:f12
for tick in $(seq 2 $steps); do input="$input,$tick:wait-change,$tick:f12"; done
input="$input,$((steps + 1)):escape"
(cd "$content" && exec timeout 300 "$player" --size 320x180 --from 5600 --paused --input "$input" \
    2>"$work/log") &
pid=$!

# at TICK COMMAND...: once the player waits at TICK, changes the content.
at() {
    local tick=$1
    shift
    for _ in $(seq 400); do
        grep -q "(tick $tick)" "$work/log" && break
        kill -0 $pid 2>/dev/null || fail "the player ended before tick $tick"
        sleep 0.05
    done
    grep -q "(tick $tick)" "$work/log" || fail "the player did not wait at tick $tick"
    "$@" || fail "could not change the content at tick $tick: $*"
}
at 2 cp "$v/part4-moved.ksf" "$content/scene/part4.ksf"
at 3 cp "$v/part4-truncated.ksf" "$content/scene/part4.ksf"
at 4 cp "$v/part4.ksf" "$content/scene/part4.ksf"
at 5 cp "$v/wall-changed.tga" "$content/texture/wall.tga"
at 6 cp "$v/wall-truncated.tga" "$content/texture/wall.tga"
at 7 cp "$v/wall.tga" "$content/texture/wall.tga"
at 8 cp "$v/G1-changed.tga" "$content/texture/G1.tga"
at 9 cp "$v/G1-truncated.tga" "$content/texture/G1.tga"
at 10 cp "$v/G1.tga" "$content/texture/G1.tga"
at 11 cp "$v/music-changed.mp3" "$content/music/Farroad.mp3"
at 12 cp "$v/music-truncated.mp3" "$content/music/Farroad.mp3"
at 13 cp "$v/music.mp3" "$content/music/Farroad.mp3"
at 14 rm "$content/scene/part1.ksf"
at 15 cp "$v/part1.ksf" "$content/scene/part1.ksf"
at 16 sh -c "mkfifo '$work/fifo' && mv '$work/fifo' '$content/scene/part4.ksf'"
at 17 rm -r "$content/texture"
at 18 sh -c "mkdir '$content/texture' && cp '$v'/texture/* '$content/texture' && cp '$v/wall-changed.tga' '$content/texture/wall.tga'"
wait $pid
rc=$?
pid=""
[ $rc = 0 ] || fail "the player ended with exit code $rc"

# picture N: the F12 picture of step N (1 the original), as its line names it: a picture equal to
# an earlier one is that one's file.
sed -n 's/^kavrios-player: \(frame-[0-9-]*\.png\) \(written\|holds this frame already\).*/\1/p' \
    "$work/log" >"$work/pictures"
[ "$(wc -l <"$work/pictures")" = $steps ] || fail "$(wc -l <"$work/pictures") pictures for $steps steps"
picture() { echo "$content/$(sed -n "${1}p" "$work/pictures")"; }
same() { cmp -s "$(picture "$1")" "$(picture "$2")"; }
said() { grep -qF -- "$1" "$work/log" || fail "not reported: $1"; }
for n in $(seq 1 $steps); do [ -f "$(picture "$n")" ] || fail "no picture of step $n"; done

same 1 2 && fail "the moved quad does not show"
same 2 3 || fail "a truncated scene changed the picture"
said "scene/part4.ksf: Read past end of file; the scene loaded before stays"
same 1 4 || fail "the good scene again does not show as before"
echo "scene: a moved object shows at once, a truncated file keeps the old scene, the good one recovers"

same 4 5 && fail "the changed texture does not show"
same 5 6 || fail "a truncated texture changed the picture"
said "texture/wall.tga: "
said "; the texture loaded before stays"
same 1 7 || fail "the good texture again does not show as before"
echo "scene texture: changed shows, truncated keeps the old one, good recovers"

same 7 8 && fail "the changed image does not show"
same 8 9 || fail "a truncated image changed the picture"
said "; the picture loaded before stays"
same 1 10 || fail "the good image again does not show as before"
echo "single image: changed shows, truncated keeps the old one, good recovers"

[ "$(grep -c "music/Farroad.mp3 reloaded" "$work/log")" = 2 ] || fail "the music was not reloaded twice"
said "music/Farroad.mp3: holds no MP3 audio that can be played; the music loaded before plays on"
echo "music: changed and good files reloaded, a truncated one leaves the music playing"

said "scene/part1.ksf was removed; what was loaded from it stays"
same 1 14 || fail "a removed scene changed the picture"
said "scene/part4.ksf: not a regular file; the scene loaded before stays"
same 1 16 || fail "a FIFO in place of a scene changed the picture"
echo "a removed scene and a FIFO in its place: reported, the old scene stays, nothing hangs"

said "texture/wall.tga was removed; what was loaded from it stays"
same 1 17 || fail "a removed texture folder changed the picture"
same 5 18 || fail "the texture folder made again with a changed texture does not show it"
echo "the texture folder removed: the pictures stay; made again at once: its changed texture shows"
