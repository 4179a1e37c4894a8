#!/usr/bin/env bash
# kavrios-player's passes a second: the headless player (the whole loop: the pass, the overlay, the
# swap) playing 600 passes from the start of each block at a size, in a content folder; prints, per
# block, the passes a second of wall time and the processor time a pass (user + system of the
# process, llvmpipe's threads included). Asserts nothing. LP_NUM_THREADS sets llvmpipe's threads.
#   player_rate.sh PLAYER-HEADLESS CONTENT [WxH]      (default 1280x720)
set -u
player=$1
content=$2
size=${3:-1280x720}
passes=600
export LIBGL_ALWAYS_SOFTWARE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "player_rate: $passes passes from each block's start at $size, llvmpipe threads: ${LP_NUM_THREADS:-all cores}"
for block in "first scene:0" "particle fountain:2000" "second scene:4000" "title overlays:300" "closing images:7100"; do
    name=${block%%:*} from=${block#*:}
    "$player" --content "$content" --size "$size" --no-watch --from "$from" --input "$passes:escape" \
        2>"$work/log" || { cat "$work/log"; exit 1; }
    line=$(grep "passes drawn" "$work/log")
    drawn=$(echo "$line" | sed 's/.* \([0-9]*\) passes drawn.*/\1/')
    rate=$(echo "$line" | sed 's/.*(\([0-9.]*\) passes a second).*/\1/')
    cpu=$(echo "$line" | sed 's/.*, \([0-9.]*\) s of processor time.*/\1/')
    awk -v n="$name" -v from="$from" -v r="$rate" -v c="$cpu" -v d="$drawn" \
        'BEGIN { printf "  %-18s from frame %4d: %6.1f passes/s, %5.1f ms of processor time a pass (start-up included)\n", n, from, r, 1000 * c / d }'
done
