#!/usr/bin/env bash
# The headless player's transport on the demo tests' content, from its trace (one line per frame)
# and its pictures:
#   pause   two F12 pictures a second apart while paused (real time passing too) are identical (the
#           second finds the first's file holding its bytes), the pass and the music's position do
#           not move, and both go on after Space
#   music   a paused start puts the music exactly where the demo clock is
#   loop    with --loop A:B every frame over several laps lies within [A, B]; [ ] and L do the same
#   overlay H hides it: the frame presented is then the F12 picture itself
#   content --content DIR, F12's pictures in the folder it was started in (a folder in the way)
#   signals SIGINT, SIGTERM, SIGHUP end it with 128 + N at once
#   --paused, --from and the end of the demo (it stops on the last frame)
#   pause_loop.sh PLAYER-HEADLESS CONTENT-WRITER
set -u
. "$(dirname "$0")/lib.sh"
player=$1
writer=$2
"$writer" "$work" || fail "could not write the test content"

# play NAME OPTIONS...: runs the player in the content folder, trace in NAME.trace.
play() {
    local name=$1
    shift
    (cd "$work" && timeout 120 "$player" --size 160x90 --fps 60 --no-watch --trace "$work/$name.trace" "$@" \
        2>"$work/$name.log") || fail "$name: exit code $? ($*): $(cat "$work/$name.log")"
}
# field TRACE TICK NAME: the value after NAME on that tick's line.
field() {
    awk -v tick="$2" -v name="$3" '$2 == tick { for (i = 1; i < NF; i++) if ($i == name) print $(i + 1) }' "$1"
}

# --- pause ---
play pause --from 3000 --input 10:space,11:f12,40:sleep:400,71:f12,80:space,100:sleep:300,130:escape
t=$work/pause.trace
grep -q "^tick 5 .* playing " "$t" || fail "pause: not playing before Space"
grep -q "^tick 11 .* paused " "$t" || fail "pause: Space did not pause"
paused_pass=$(field "$t" 11 pass)
paused_music=$(field "$t" 11 music)
for tick in $(seq 11 79); do
    [ "$(field "$t" "$tick" pass)" = "$paused_pass" ] || fail "pause: the pass moved at tick $tick"
    [ "$(field "$t" "$tick" music)" = "$paused_music" ] || fail "pause: the music moved at tick $tick"
done
# The second picture is the first one's bytes: F12 says so and writes no second file.
pictures=$(cd "$work" && ls frame-*.png 2>/dev/null)
[ "$(echo "$pictures" | wc -w)" = 1 ] || fail "pause: one picture file expected, found: $pictures"
grep -q "^kavrios-player: $pictures written" "$work/pause.log" || fail "pause: $pictures was not written"
grep -q "^kavrios-player: $pictures holds this frame already" "$work/pause.log" ||
    fail "pause: the picture a second later differs from the first"
[ "$(field "$t" 129 pass)" -gt "$paused_pass" ] || fail "pause: the pass did not go on after Space"
[ "$(field "$t" 129 music)" != "$paused_music" ] || fail "pause: the music did not go on after Space"
rm -f "$work"/frame-*.png
echo "pause: pass, music and picture held for a second; both go on after Space"

# --- the music at a paused start: exactly the demo clock's position ---
play music --from 20 --paused --input 5:escape
pass=$(field "$work/music.trace" 0 pass)
ms=$(((pass + 1) * 1000 / 60 - 1000 / 60))
expected=$((ms * 44100 / 1000 * 4))
[ "$(field "$work/music.trace" 4 music)" = "$expected" ] ||
    fail "music: at pass $pass the music is at $(field "$work/music.trace" 4 music), not $expected"
grep -q "^tick 4 .* paused " "$work/music.trace" || fail "--paused did not start paused"
echo "music: a seek puts it at the demo clock's byte ($expected)"

# --- loop ---
play loop --loop 3000:3100 --input 700:escape
awk '{ f = $6 + 0; if (f < 3000 || f > 3100) { print "frame " f " at tick " $2; exit 1 } }' "$work/loop.trace" ||
    fail "loop: a frame outside 3000..3100"
laps=$(awk 'NR > 1 && $6 + 0 < last { n++ } { last = $6 + 0 } END { print n + 0 }' "$work/loop.trace")
[ "$laps" -ge 3 ] || fail "loop: $laps laps in 700 frames, expected 3"
grep -q " loop [0-9]* [0-9]* on " "$work/loop.trace" || fail "loop: the trace does not show the loop on"
# [ at tick 10 and ] at tick 100 mark the passes shown before them (ticks 9 and 99); L at tick 101
# loops them.
play keys --from 2000 --input "10:[,100:],101:l,500:escape"
low=$(field "$work/keys.trace" 9 pass)
high=$(field "$work/keys.trace" 99 pass)
[ "$(field "$work/keys.trace" 101 loop)" = "$low" ] || fail "loop keys: [ did not mark pass $low"
awk -v low="$low" -v high="$high" '$2 > 101 { p = $4 + 0; if (p < low || p > high || $12 != high) exit 1 }' \
    "$work/keys.trace" || fail "loop keys: a pass outside $low..$high"
laps=$(awk '$2 > 101 && $4 + 0 < last { n++ } { last = $4 + 0 } END { print n + 0 }' "$work/keys.trace")
[ "$laps" -ge 3 ] || fail "loop keys: $laps laps, expected 3"
echo "loop: every frame within the loop over $laps laps, by --loop and by [ ] L"

# --- overlay: H hides it ---
play overlay --from 5600 --paused --input 1:f12,2:h,3:escape --screens 1,2 --screens-dir "$work"
picture=$(cd "$work" && ls frame-5600*.png)
cmp -s "$work/screen-2.png" "$work/$picture" || fail "overlay: hidden, the frame presented is not the picture"
cmp -s "$work/screen-1.png" "$work/$picture" && fail "overlay: shown, it changes nothing on the frame"
rm -f "$work"/frame-*.png
echo "overlay: shown over the picture, and H hides it"

# --- the content folder: --content DIR plays it; F12 writes where the player was started, beside a
# folder of the picture's name rather than into it; a folder with no scene folder is refused ---
mkdir -p "$work/outside/frame-5600.png"
(cd "$work/outside" && timeout 120 "$player" --content .. --size 160x90 --no-watch --from 5600 --paused \
    --input 1:f12,2:escape 2>"$work/content.log") || fail "--content: exit code $?: $(cat "$work/content.log")"
[ -f "$work/outside/frame-5600-2.png" ] && [ -d "$work/outside/frame-5600.png" ] ||
    fail "--content: F12 did not write frame-5600-2.png beside the folder: $(ls "$work/outside")"
[ -z "$(cd "$work" && ls frame-*.png 2>/dev/null)" ] || fail "--content: F12 wrote into the content folder"
(cd "$work" && timeout 30 "$player" --content outside --no-watch --input 1:escape 2>"$work/content.log")
rc=$?
[ $rc = 2 ] && grep -q "outside: not a content folder" "$work/content.log" ||
    fail "--content outside: exit code $rc: $(cat "$work/content.log")"
echo "content: --content plays it, F12 writes beside a folder in the way where the player started"

# --- signals: each ends it with 128 + its number at the next frame, playing, paused or waiting for
# a change in the content (a bounded wait: a player that does not end fails here) ---
for case in INT:2:playing TERM:15:paused HUP:1:waiting; do
    IFS=: read -r sig number situation <<<"$case"
    input=100000:escape
    [ "$situation" = paused ] && input="1:space,$input"
    [ "$situation" = waiting ] && input="1:wait-change,$input"
    (cd "$work" && exec timeout 60 "$player" --size 160x90 --trace "$work/signal.trace" --input "$input" \
        2>"$work/signal.log") &
    pid=$!
    for _ in $(seq 200); do
        [ "$(wc -l <"$work/signal.trace" 2>/dev/null)" -ge 1 ] 2>/dev/null && break
        sleep 0.05
    done
    sleep 0.3
    kill -"$sig" $pid
    for _ in $(seq 100); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.05
    done
    kill -0 $pid 2>/dev/null && fail "SIG$sig while $situation: still running 5 s later"
    wait $pid
    rc=$?
    pid=""
    [ $rc = $((128 + number)) ] || fail "SIG$sig while $situation: exit code $rc, expected $((128 + number))"
done
echo "signals: SIGINT, SIGTERM and SIGHUP end it with 128 + N, playing, paused and waiting"

# --- the end: the player stops on the last frame ---
play end --from 7790 --input 200:escape
last=$(tail -1 "$work/end.trace")
case "$last" in *" paused "*) ;; *) fail "end: still playing after the last frame: $last" ;; esac
echo "end: stopped on the last frame ($(echo "$last" | awk '{ print $6 }'))"
