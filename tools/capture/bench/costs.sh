#!/usr/bin/env bash
# The segment planner's cost tables: records the whole demo at 1280x720 and 1920x1080 (60 fps, the
# default encoder settings) in segment processes that log their processor time and their encoder's
# at every frame (KAVRIOS_CAPTURE_COSTS), and prints tools/capture/costtables.h: per size, a
# process's start, a pass without pixels, and a kept frame in each window of 100 demo frames
# (render, read-back and encoding together), in processor milliseconds. A benchmark: it measures
# and prints; copy its output over costtables.h when the content or the encoder changes.
#   bash tools/capture/bench/costs.sh BUILD [JOBS] > tools/capture/costtables.h
#   clang-format -i tools/capture/costtables.h
#   BUILD: a build folder with tools/kavrios-capture and content/; JOBS segment processes (default
#   one per core). KAVRIOS_COSTS_WORK keeps the logs in that folder (a size measured there already
#   is not measured again); KAVRIOS_COSTS_FPS records at another rate, the cost windows staying windows
#   of demo frames; the tables are measured at 60 fps, since at 20 fps a frame of the particle
#   fountain costs up to half as much again (the encoder sees more change from frame to frame).
set -u
build=$(cd "${1:?usage: costs.sh BUILD [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
capture=$build/tools/kavrios-capture
work=${KAVRIOS_COSTS_WORK:-$(mktemp -d)}
mkdir -p "$work"
[ -n "${KAVRIOS_COSTS_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
# The encoder hands a frame's cost over this many frames late (its look-ahead and frame threads).
lag=${KAVRIOS_COSTS_LAG:-12}
fps=${KAVRIOS_COSTS_FPS:-60}

for size in 1280x720 1920x1080; do
    [ -e "$work/done-$size" ] && continue
    rm -f "$work/costs-$size".*
    (cd "$build/content" && KAVRIOS_CAPTURE_COSTS="$work/costs-$size" \
        "$capture" --size "$size" --fps "$fps" --jobs "$jobs" -o "$work/demo-$size.mp4" 2>"$work/capture-$size.log") ||
        { cat "$work/capture-$size.log" >&2; exit 1; }
    rm -f "$work/demo-$size.mp4"
    echo "$fps" >"$work/done-$size"
done

echo "// The segment planner's measured cost tables, as tools/capture/bench/costs.sh prints them; included"
rates=""
for size in 1280x720 1920x1080; do rates="$rates${rates:+, }$size at $(cat "$work/done-$size") fps"; done
echo "// by plan.cpp only. Measured on the generated content ($rates),"
echo "// $jobs processes on $(nproc) processors, LP_NUM_THREADS $((($(nproc) + jobs - 1) / jobs)), the default encoder."
echo "#pragma once"
echo
echo '#include "tools/capture/plan.h"'
echo
echo "const CostTable MEASURED_COST_TABLES[2] = {"
for size in 1280x720 1920x1080; do
    # Per log: start (pass 0), first (the first kept pass), frame F after each kept frame, end with the
    # encoder's whole time. A frame's own cost is the process's time since the previous frame; the
    # encoder's time between two frames belongs to the frame `lag` earlier, and its last stretch to
    # the segment's last frames.
    rate=$(cat "$work/done-$size")
    for log in "$work/costs-$size".*; do
        awk -v lag="$lag" -v fps="$rate" '
            function window(f) { w = int(f * 1000 / fps / 33.5 / 100); return w > 77 ? 77 : w }
            $1 == "start" { start = $3; startEnc = $4 }
            $1 == "first" { first = $2; ownAt = $3; encAt = $4; print "start", start + startEnc; if (first > 0) print "skip", first, $3 - start }
            $1 == "frame" { f = $2; print "own", window(f), $3 - ownAt; ownAt = $3
                            g = f - lag < first ? first : f - lag; print "enc", window(g), $4 - encAt; encAt = $4; last = f }
            $1 == "end" { g = last - lag < first ? first : last - lag
                          print "encend", window(g), window(last), $4 - encAt, last - g + 1 }' "$log"
    done | awk -v size="$size" '
        $1 == "start" { start += $2; starts++ }
        $1 == "skip" { skipped += $2; skipMs += $3 }
        $1 == "own" || $1 == "enc" { ms[$2] += $3 }
        $1 == "own" { frames[$2]++ }
        $1 == "encend" { ms[$2] += $4 / 2; ms[$3] += $4 / 2 }
        END {
            split(size, wh, "x")
            printf "    {%d, %d, %.1f, %.3f, {", wh[1], wh[2], start / starts, (skipped > 0 ? skipMs / skipped : 0)
            for (w = 0; w < 78; w++) printf "%s%.1f,", (w % 10 == 0 ? "\n        " : " "), (frames[w] > 0 ? ms[w] / frames[w] : 0)
            printf "\n    }},\n"
        }'
done
echo "};"
