#!/usr/bin/env bash
# The whole demo recorded with the default settings at one size, on all processors or on a chosen
# few (taskset): the wall time as a ratio of the demo's 261.3 s, the processor seconds of every
# process (capture, segments, encoders), the floor they allow on that many processors (processor
# seconds / processors) and how close the wall time came to it, and the capture's own --benchmark
# figures (processes and threads, the shares of run-in, render, read-back, pipe and encode). A
# benchmark: it prints figures and checks nothing. Wall times mean something on a quiet machine only.
#   bash tools/capture/bench/whole.sh BUILD [SIZE] [CPU-LIST] [EXTRA OPTIONS...]
#   e.g. whole.sh build 1920x1080; whole.sh build 1280x720 0,1
set -u
build=$(cd "${1:?usage: whole.sh BUILD [SIZE] [CPU-LIST] [OPTIONS...]}" && pwd)
size=${2:-1920x1080}
cpus=${3:-}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
processors=$("${pin[@]}" nproc)

start=$(date +%s.%N)
(cd "$build/content" && TIMEFORMAT='%U %S' && { time "${pin[@]}" "$build/tools/kavrios-capture" --size "$size" \
    -o "$work/demo.mp4" --benchmark "$@" >"$work/figures.txt" 2>"$work/log.txt"; } 2>"$work/time.txt") ||
    { cat "$work/log.txt" >&2; exit 1; }
end=$(date +%s.%N)
read -r user system <"$work/time.txt"
echo "whole demo at $size on $processors processors${cpus:+ (taskset -c $cpus)}, $(uptime | sed 's/.*load/load/')"
grep -E "^kavrios-capture: (wrote|[0-9]+ segment)" "$work/log.txt" | sed 's/^kavrios-capture: /  /'
awk -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v user="$user" -v sys="$system" -v n="$processors" 'BEGIN {
    cpu = user + sys
    printf "  wall %.1f s = %.3fx real time (261.3 s); processor time %.0f s (user %.0f, system %.0f)\n", wall, wall / 261.3, cpu, user, sys
    printf "  floor on %d processors %.1f s = %.3fx real time; wall / floor %.3f\n", n, cpu / n, cpu / n / 261.3, wall / (cpu / n)
}'
sed -n '/^kavrios-capture recording/,$p' "$work/figures.txt" | sed 's/^/  /'
